// Circuits: children, relay of notifications, pin addresses, connect, own pins.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/CircuitContainer.h"
#include "tests/model/EngineParts.h"

using namespace engine_test;

namespace {

// The first line connect writes for an address that does not resolve. A line naming both addresses
// follows it.
const char kMissing[] = "Eine Komponente oder ein Anschluss ist nicht vorhanden.\n";

// Tests here change CircuitChild statics such as simtyp, timeoutDelta and the queue, so they are
// reset before and after each test.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { resetStatics(); }
  void TearDown() override { resetStatics(); }

  // Runs connect and returns what it wrote to the error stream.
  std::string connect(const std::string& from, const std::string& to) {
    // Captures std::cerr only while connect runs.
    StreamCapture cap(std::cerr);
    c.connect(from, to);
    return cap.text();
  }

  CircuitContainer c{"c", nullptr, true};
};

// A new circuit has two properties and no children. addComponent(nullptr) returns nullptr and adds
// nothing.
TEST_F(ContainerTest, NewCircuitIsEmpty) {
  EXPECT_EQ("", c.type);
  EXPECT_EQ("", c.fileName);
  EXPECT_FALSE(c.hasChildren());
  EXPECT_TRUE(c.inputs.empty());
  EXPECT_EQ(2u, c.properties.size());
  EXPECT_EQ(nullptr, c.addComponent(nullptr));
  EXPECT_FALSE(c.hasChildren());
}

// The second identical connect is ignored without an error, because the gate input already has a
// source, so a->targets holds it only once.
TEST_F(ContainerTest, ConnectOwnInputToAChildOnlyOnce) {
  CircuitInput* a = c.addIn("a", 1, "", 0);
  Gate* g = add<Gate>(c, "g", Gate::AND);
  EXPECT_EQ("", connect("in.a", "g.a"));
  EXPECT_EQ(a, g->inputs[0]->source);
  EXPECT_EQ(1u, a->targets.size());
  // The gate's input has a source now.
  EXPECT_EQ("", connect("in.a", "g.a"));
  EXPECT_EQ(1u, a->targets.size());

  // Connections keep the order in which they were made.
  EXPECT_EQ("", connect("in.a", "g.b"));
  CircuitOutput* y = c.addOut("y", 1, "");
  EXPECT_EQ("", connect("in.a", "out.y"));
  EXPECT_EQ((std::list<CircuitIO*>{g->inputs[0], g->inputs[1], y}), a->targets);
  EXPECT_EQ(a, y->source);
  // No value passes and nothing runs.
  EXPECT_TRUE(CircuitChild::getDeque().empty());
}

// Connecting a 1-bit output to a 4-bit input makes no link and writes no error.
TEST_F(ContainerTest, WidthMismatchIsSilentlyDropped) {
  add<Source>(c, "sw", 1);
  Probe* p = add<Probe>(c, "p", 4);
  EXPECT_EQ("", connect("sw.x", "p.a"));
  EXPECT_EQ(nullptr, p->inputs[0]->source);
}

// The source address is looked up among outputs and the target among inputs. For example, "p.a"
// fails as a source because p only has an input a, and "out.a" fails because a is an input of c.
TEST_F(ContainerTest, AddressesThatDoNotResolve) {
  add<Source>(c, "sw");
  add<Probe>(c, "p");
  c.addIn("a", 1, "", 0);
  const char* bad[][2] = {
      {"nothing.x", "p.a"},  // no such element
      {"sw.x", "p.zz"},      // no such pin
      {"sw", "p.a"},         // no pin part
      {"in", "p.a"},
      {"p.a", "sw.x"},  // the kinds decide: p has no output a, sw no input x
      {"out.a", "p.a"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(std::string(b[0]) + " -> " + b[1]);
    EXPECT_EQ(std::string(kMissing) + "Verbindung zwischen " + b[0] + " und " + b[1] +
                  " konnte nicht hergestellt werden.\n",
              connect(b[0], b[1]));
  }
  // No failed address left a half-made link on c's input a.
  EXPECT_TRUE(c.getInput("a")->targets.empty());
}

// Only the first two dot parts are used, so extra parts are ignored. When the element is found but
// has no pin of the asked kind, r.element is set and r.pin is nullptr. An unknown element leaves
// r.element as nullptr.
TEST_F(ContainerTest, ParseIOThing) {
  Source* sw = add<Source>(c, "sw");
  Probe* p = add<Probe>(c, "p");
  CircuitInput* a = c.addIn("a", 1, "", 0);
  CircuitOutput* y = c.addOut("y", 1, "");
  _IOThing r;
  EXPECT_TRUE(c.parseIOThingFromString("sw.x.extra.parts", &r, IO_OUTPUT));
  EXPECT_EQ(sw, r.element);
  EXPECT_EQ(sw->outputs[0], r.pin);
  EXPECT_TRUE(c.parseIOThingFromString("p.a", &r, IO_INPUT));
  EXPECT_EQ(p->inputs[0], r.pin);
  EXPECT_FALSE(c.parseIOThingFromString("p.a", &r, IO_OUTPUT));
  EXPECT_EQ(p, r.element);
  EXPECT_EQ(nullptr, r.pin);
  // For "in" and "out" the kind plays no part.
  EXPECT_TRUE(c.parseIOThingFromString("in.a", &r, IO_OUTPUT));
  EXPECT_EQ(&c, r.element);
  EXPECT_EQ(a, r.pin);
  EXPECT_TRUE(c.parseIOThingFromString("out.y", &r, IO_INPUT));
  EXPECT_EQ(y, r.pin);
  EXPECT_FALSE(c.parseIOThingFromString("ghost.a", &r, IO_INPUT));
  EXPECT_EQ(nullptr, r.element);
  EXPECT_FALSE(c.parseIOThingFromString("", &r, IO_INPUT));
  EXPECT_FALSE(c.parseIOThingFromString(".", &r, IO_INPUT));

  // A child named "in" cannot be addressed.
  add<Probe>(c, "in");
  // "in" always means the circuit itself, so a child named "in" can never be reached.
  EXPECT_TRUE(c.parseIOThingFromString("in.a", &r, IO_INPUT));
  EXPECT_EQ(&c, r.element);
}

// With two children named "p", the first one added is found. The lookup is case-sensitive, and an
// empty name finds nothing.
TEST_F(ContainerTest, FindChildByName) {
  Probe* p1 = add<Probe>(c, "p");
  add<Probe>(c, "p");
  EXPECT_EQ(p1, c.findChildByName("p"));
  EXPECT_EQ(nullptr, c.findChildByName("P"));
  EXPECT_EQ(nullptr, c.findChildByName(""));
}

// With no name, a pin gets its prefix plus the lowest index free among pins of the same kind: i0
// and i2 exist, so the next two are i1 and i3. Width 0 becomes 1, and the default prefixes are "i"
// and "o".
TEST_F(ContainerTest, AutomaticPinNames) {
  c.addIn("i0", 1, "", 0);
  c.addIn("i2", 1, "", 0);
  CircuitInput* i1 = c.addIn("", 1, "", 0);
  EXPECT_EQ("i1", i1->name);
  EXPECT_EQ("i3", c.addIn("", 1, "", 0)->name);
  CircuitInput* x0 = c.addIn("", 0, "x", 0);
  EXPECT_EQ("x0", x0->name);
  EXPECT_EQ(1, x0->width);
  EXPECT_EQ("x1", c.addIn("", 1, "x", 0)->name);
  // Own outputs are not consulted for inputs, and the other way round.
  CircuitOutput* o0 = c.addOut("", 8, "");
  EXPECT_EQ("o0", o0->name);
  EXPECT_EQ(8, o0->width);
  // Output names are counted apart from input names, so an output may be "i0" too.
  EXPECT_EQ("i0", c.addOut("", 1, "i")->name);
  // A given name is taken as it is, also twice.
  EXPECT_EQ("i0", c.addIn("i0", 1, "", 0)->name);
  EXPECT_EQ(IO_INPUT, i1->ioType);
  EXPECT_EQ(IO_OUTPUT, o0->ioType);
  EXPECT_EQ(&c, i1->owner);
  // A new pin belongs to the circuit and is not yet valid.
  EXPECT_FALSE(i1->valid);
}

// Only a circuit without a parent uses the initial value: 5 given to a 1-bit input reads 1. Inside
// a sub-circuit the value is ignored and reads 0.
TEST_F(ContainerTest, InitialValueOnlyWithoutParent) {
  CircuitInput* top = c.addIn("a", 1, "", 5);
  EXPECT_EQ(1, top->value);
  EXPECT_EQ(0, c.addIn("b", 1, "", 0)->value);
  CircuitContainer* sub = add<CircuitContainer>(c, "sub", true);
  EXPECT_EQ(0, sub->addIn("a", 1, "", 5)->value);
}

// Only addIn fires signal_inputs_changed. The slot is cleared at the end because it captures a
// local.
TEST_F(ContainerTest, OnlyAddInReportsTheInputList) {
  int heard = 0;
  c.signal_inputs_changed.connect([&] { ++heard; });
  c.addIn("", 1, "", 0);
  EXPECT_EQ(1, heard);
  c.addIn("a", 1, "", 0);
  EXPECT_EQ(2, heard);
  c.addOut("", 1, "");
  EXPECT_EQ(2, heard);
  c.signal_inputs_changed.clear();
}

// A notification from a grandchild reaches the top's slot with the same code, text and data
// pointer.
TEST_F(ContainerTest, NotificationsClimbTheTree) {
  CircuitContainer* mid = add<CircuitContainer>(c, "mid", true);
  Source* clock = add<Source>(*mid, "clock");
  std::vector<std::pair<int, std::string>> heard;
  void* data = nullptr;
  c.signal_notification.connect([&](int code, const std::string& text, void* d) {
    heard.push_back({code, text});
    data = d;
  });
  int marker = 0;
  clock->signal_notification.emit(NOTIFY_CHANGED, "", &marker);
  ASSERT_EQ(1u, heard.size());
  EXPECT_EQ(NOTIFY_CHANGED, heard[0].first);
  EXPECT_EQ("", heard[0].second);
  EXPECT_EQ(&marker, data);

  // A time-limit error of an inner run reaches the top as well.
  CircuitChild::timeoutDelta = 0;
  mid->update();
  ASSERT_EQ(2u, heard.size());
  EXPECT_EQ(NOTIFY_ERROR, heard[1].first);
  EXPECT_EQ("Zeitlimit überschritten", heard[1].second);
}

// Reports its destruction.
class Counted : public Probe {
 public:
  Counted(const std::string& n, CircuitContainer* p, std::vector<std::string>* log)
      : Probe(n, p), m_log(log) {}
  ~Counted() override { m_log->push_back(name); }

 private:
  std::vector<std::string>* m_log;
};

// clear destroys the children in list order, removes c's own pins and drops c from the queue. It
// empties signal_input_changed but keeps signal_notification, and it keeps the name, fileName and
// both properties.
TEST_F(ContainerTest, ClearDestroysChildrenInListOrder) {
  std::vector<std::string> gone;
  for (const char* n : {"a", "b", "c"}) add<Counted>(c, n, &gone);
  c.addIn("i", 1, "", 0);
  c.addOut("o", 1, "");
  int heard = 0;
  c.signal_input_changed.connect([&](const std::string&, unsigned short) { ++heard; });
  c.signal_notification.connect([&](int, const std::string&, void*) { ++heard; });
  c.name = "kept";
  c.fileName = "kept.cir";
  CircuitChild::list_push(&c);
  c.clear();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), gone);
  EXPECT_FALSE(c.hasChildren());
  EXPECT_TRUE(c.inputs.empty());
  EXPECT_TRUE(c.outputs.empty());
  EXPECT_TRUE(c.signal_input_changed.empty());
  EXPECT_FALSE(c.signal_notification.empty());
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  EXPECT_EQ("kept", c.name);
  EXPECT_EQ("kept.cir", c.fileName);
  EXPECT_EQ(2u, c.properties.size());
  // The kept slot refers to locals, so it is removed here.
  c.signal_notification.clear();
}

// Deleting a circuit destroys its children in list order, each with its own subtree, so "deep"
// goes with inner before "flat". Queued descendants leave the queue, and a pin outside that the
// circuit drove loses its source.
TEST_F(ContainerTest, DestroyingACircuitDestroysItsSubtree) {
  std::vector<std::string> gone;
  auto* outer = new CircuitContainer("outer", nullptr, true);
  CircuitContainer* inner = add<CircuitContainer>(*outer, "inner", true);
  add<Counted>(*inner, "deep", &gone);
  add<Counted>(*outer, "flat", &gone);
  // A queued element inside leaves the queue with it.
  CircuitChild::list_push(inner->children.front());
  // A pin outside the circuit that the circuit's own output drove is left unlinked.
  CircuitOutput* out = outer->addOut("o", 1, "");
  Probe outside("outside", nullptr);
  link(out, outside.inputs[0]);
  delete outer;
  EXPECT_EQ((std::vector<std::string>{"deep", "flat"}), gone);
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  EXPECT_EQ(nullptr, outside.inputs[0]->source);
}

// reset clears the valid flag on the circuit's own pins, on a sub-circuit's pins and on the pins
// of elements inside it.
TEST_F(ContainerTest, ResetReachesEveryDescendant) {
  CircuitContainer* sub = add<CircuitContainer>(c, "sub", true);
  Probe* p = add<Probe>(*sub, "p");
  CircuitInput* in = c.addIn("a", 1, "", 0);
  in->valid = true;
  sub->addOut("o", 1, "")->valid = true;
  p->inputs[0]->valid = true;
  c.reset();
  EXPECT_FALSE(in->valid);
  EXPECT_FALSE(sub->outputs[0]->valid);
  EXPECT_FALSE(p->inputs[0]->valid);
}

// Each row sets every flag, runs one reset and lists which flags stay set. reset clears an
// element's own pins and, for a circuit, everything below it. ioReset clears only the circuit's
// own pins, and nothing above or beside the target is touched.
TEST_F(ContainerTest, AResetReachesNothingAboveOrBesideIt) {
  CircuitInput* in = c.addIn("a", 1, "", 0);
  CircuitContainer* sub = add<CircuitContainer>(c, "sub", true);
  CircuitInput* subIn = sub->addIn("i", 1, "", 0);
  Probe* p = add<Probe>(*sub, "p");
  Probe* q = add<Probe>(*sub, "q");
  Probe* beside = add<Probe>(c, "beside");
  std::vector<CircuitIO*> all = {in, subIn, p->inputs[0], q->inputs[0], beside->inputs[0]};
  struct Case {
    std::function<void()> reset;
    std::vector<bool> validAfter;  // in the order of all
  };
  const std::vector<Case> cases = {
      {[&] { p->reset(); }, {true, true, false, true, true}},
      {[&] { sub->reset(); }, {true, false, false, false, true}},
      {[&] { sub->ioReset(); }, {true, false, true, true, true}},
      {[&] { c.ioReset(); }, {false, true, true, true, true}},
      {[&] { c.reset(); }, {false, false, false, false, false}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    for (CircuitIO* pin : all) pin->valid = true;
    cases[k].reset();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(cases[k].validAfter[i], bool(all[i]->valid)) << i;
  }
  // A flag set after a reset of an enclosing circuit counts again.
  c.reset();
  // Setting p's flag after the reset leaves q's flag cleared.
  p->inputs[0]->valid = true;
  EXPECT_TRUE(p->inputs[0]->valid);
  EXPECT_FALSE(q->inputs[0]->valid);
}

// With simtyp 0, processChildren runs the children at once: only s appears in the evaluation log,
// and p receives its 1.
TEST_F(ContainerTest, ProcessChildrenByMode) {
  Source* s = add<Source>(c, "s");
  Probe* p = add<Probe>(c, "p");
  CircuitContainer* sub = add<CircuitContainer>(c, "sub", true);
  link(s->outputs[0], p->inputs[0]);
  s->bit = 1;
  c.processChildren();
  EXPECT_EQ(std::vector<std::string>{"s"}, evalLog());
  EXPECT_EQ(1, p->inputs[0]->value);
  CircuitChild::clear_list(p);

  // In step mode nothing runs at once. All three children are queued in list order, with s first
  // and sub last.
  CircuitChild::simtyp = 1;
  c.processChildren();
  ASSERT_EQ(3u, CircuitChild::getDeque().size());
  EXPECT_EQ(s, CircuitChild::getDeque()[0]);
  EXPECT_EQ(sub, CircuitChild::getDeque()[2]);
}

}  // namespace
