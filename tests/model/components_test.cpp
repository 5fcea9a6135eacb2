/*
 * Unit tests for the gate, function, node, adapter, switch, indicator and constant components.
 * Components are either built alone with no parent and wired by hand through link, or added to the
 * Circuit fixture and driven through its container's connect and update. Properties are always
 * changed by setting a value and then calling on_propertyChanged. Refused values are detected by
 * counting the lines ErrCapture collects from std::cerr, and parameterized tables cover gate truth
 * tables and function terms.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/CircuitContainer.h"
#include "model/Components.h"

namespace {

// Two overloads, because input and output pin lists have different element types.
std::vector<std::string> names(const std::vector<CircuitInput*>& pins) {
  std::vector<std::string> out;
  for (CircuitIO* p : pins) out.push_back(p->name);
  return out;
}
std::vector<std::string> names(const std::vector<CircuitOutput*>& pins) {
  std::vector<std::string> out;
  for (CircuitIO* p : pins) out.push_back(p->name);
  return out;
}

// Sets both ends of a connection, the target list and the source, so components can be wired
// without a container.
void link(CircuitIO* from, CircuitIO* to) {
  from->targets.push_back(to);
  to->source = from;
}

// Collects what goes to the standard error stream while it lives.
class ErrCapture {
 public:
  ErrCapture() : old(std::cerr.rdbuf(buf.rdbuf())) {}
  ~ErrCapture() { std::cerr.rdbuf(old); }
  std::string text() const { return buf.str(); }
  // Counts newline characters, so each report that ends in a newline counts as one line.
  int lines() const {
    std::string t = buf.str();
    int n = 0;
    for (char c : t)
      if (c == '\n') ++n;
    return n;
  }

 private:
  // Declared before old, so it is built before old's initializer hands its buffer to std::cerr.
  std::ostringstream buf;
  std::streambuf* old;
};

// A circuit without parent that owns what it holds.
class Circuit : public ::testing::Test {
 protected:
  Circuit() : top("top", nullptr, true) {}
  template <typename T, typename... Args>
  T* add(const std::string& name, Args&&... args) {
    T* e = new T(name, &top, std::forward<Args>(args)...);
    top.addComponent(e);
    return e;
  }
  CircuitContainer top;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Gates

struct GateCase {
  GATE_TYPE type;
  unsigned int inputs;
  // Must have as many values as the gate has inputs after clamping, which the ASSERT in the test
  // checks.
  std::vector<unsigned short> values;
  unsigned short expected;
};

class GateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTable, Output) {
  const GateCase& c = GetParam();
  GateComponent g("g", nullptr, c.type, c.inputs);
  ASSERT_EQ(g.inputs.size(), c.values.size());
  for (std::size_t k = 0; k < c.values.size(); ++k) g.inputs[k]->setValue(c.values[k]);
  EXPECT_EQ(g.calculateOutputValue("x"), c.expected);
}

// Multi-input XOR is odd parity: three ones give 1 and four give 0. A NOT gate gets one input
// whatever count is asked for, and counts below two for other gates become two.
INSTANTIATE_TEST_SUITE_P(
    Gates, GateTable,
    ::testing::Values(
        GateCase{GATE_AND, 2, {0, 0}, 0}, GateCase{GATE_AND, 2, {1, 0}, 0},
        GateCase{GATE_AND, 2, {0, 1}, 0}, GateCase{GATE_AND, 2, {1, 1}, 1},
        GateCase{GATE_OR, 2, {0, 0}, 0}, GateCase{GATE_OR, 2, {1, 0}, 1},
        GateCase{GATE_OR, 2, {0, 1}, 1}, GateCase{GATE_OR, 2, {1, 1}, 1},
        GateCase{GATE_NAND, 2, {0, 0}, 1}, GateCase{GATE_NAND, 2, {1, 0}, 1},
        GateCase{GATE_NAND, 2, {1, 1}, 0}, GateCase{GATE_NOR, 2, {0, 0}, 1},
        GateCase{GATE_NOR, 2, {0, 1}, 0}, GateCase{GATE_NOR, 2, {1, 1}, 0},
        GateCase{GATE_XOR, 2, {0, 0}, 0}, GateCase{GATE_XOR, 2, {1, 0}, 1},
        GateCase{GATE_XOR, 2, {0, 1}, 1}, GateCase{GATE_XOR, 2, {1, 1}, 0},
        GateCase{GATE_NOT, 2, {0}, 1}, GateCase{GATE_NOT, 2, {1}, 0},
        GateCase{GATE_AND, 3, {1, 1, 1}, 1}, GateCase{GATE_AND, 3, {1, 0, 1}, 0},
        GateCase{GATE_OR, 3, {0, 0, 0}, 0}, GateCase{GATE_OR, 3, {0, 0, 1}, 1},
        GateCase{GATE_NAND, 3, {1, 1, 1}, 0}, GateCase{GATE_NAND, 3, {0, 1, 1}, 1},
        GateCase{GATE_NOR, 3, {0, 0, 0}, 1}, GateCase{GATE_NOR, 3, {0, 1, 0}, 0},
        GateCase{GATE_XOR, 3, {1, 1, 1}, 1}, GateCase{GATE_XOR, 3, {1, 1, 0}, 0},
        GateCase{GATE_XOR, 4, {1, 1, 1, 0}, 1}, GateCase{GATE_XOR, 4, {1, 1, 1, 1}, 0},
        GateCase{GATE_AND, 1, {1, 1}, 1},  // fewer than two inputs become two
        GateCase{GATE_AND, 0, {0, 1}, 0}));

TEST(Gate, PinsAndSize) {
  GateComponent g("and_0", nullptr, GATE_AND, 2);
  EXPECT_EQ(g.type, "and");
  EXPECT_EQ(names(g.inputs), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(g.outputs), (std::vector<std::string>{"x"}));
  EXPECT_EQ(g.properties.get_int("size"), 2);

  GateComponent n("not_0", nullptr, GATE_NOT, 2);
  EXPECT_EQ(n.type, "not");
  EXPECT_EQ(names(n.inputs), (std::vector<std::string>{"a"}));
  // A NOT gate has no size property at all.
  EXPECT_EQ(n.properties.count("size"), 0u);
  n.on_propertyChanged();  // a NOT gate ignores its properties
  EXPECT_EQ(n.inputs.size(), 1u);

  for (GATE_TYPE t : {GATE_OR, GATE_NAND, GATE_NOR, GATE_XOR})
    EXPECT_EQ(GateComponent("g", nullptr, t, 2).type, GateComponent::typeName(t));
}

TEST(Gate, SizeChangeRebuildsInputsAndKeepsOutputLinks) {
  GateComponent src("src", nullptr, GATE_NOT, 1);
  GateComponent g("g", nullptr, GATE_AND, 2);
  GateComponent sink("sink", nullptr, GATE_NOT, 1);
  link(src.outputs[0], g.inputs[0]);
  link(g.outputs[0], sink.inputs[0]);

  // A size change rebuilds the inputs, so links into the old inputs are cut, but the output object
  // and its links stay.
  g.properties.set_int("size", 4);
  g.on_propertyChanged();
  EXPECT_EQ(names(g.inputs), (std::vector<std::string>{"i0", "i1", "i2", "i3"}));
  EXPECT_TRUE(src.outputs[0]->targets.empty());
  EXPECT_EQ(sink.inputs[0]->source, g.outputs[0]);

  // Two-input gates name their pins a and b, wider gates i0, i1 and so on.
  g.properties.set_int("size", 2);
  g.on_propertyChanged();
  EXPECT_EQ(names(g.inputs), (std::vector<std::string>{"a", "b"}));
}

TEST(Gate, SizeBelowTwoKeepsTwoInputsAndConnections) {
  GateComponent src("src", nullptr, GATE_NOT, 1);
  GateComponent g("g", nullptr, GATE_OR, 2);
  link(src.outputs[0], g.inputs[1]);
  // Each size is applied twice to show that repeating the call also keeps the pins and their
  // connections.
  for (int s : {1, 0, -5}) {
    g.properties.set_int("size", s);
    g.on_propertyChanged();
    g.on_propertyChanged();
    EXPECT_EQ(names(g.inputs), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(g.inputs[1]->source, src.outputs[0]);
    EXPECT_EQ(g.properties.get_int("size"), s);  // the entered value stays
  }
}

TEST(Gate, SizeAboveBoundIsRefused) {
  GateComponent g("g", nullptr, GATE_AND, 3);
  ErrCapture err;
  // Each refused value writes one line and puts the property back to the current width of 3.
  for (int s : {ComponentBounds::maxGateInputs + 1, 2000000000}) {
    g.properties.set_int("size", s);
    g.on_propertyChanged();
    EXPECT_EQ(g.inputs.size(), 3u);
    EXPECT_EQ(g.properties.get_int("size"), 3);
  }
  EXPECT_EQ(err.lines(), 2);
  EXPECT_NE(err.text().find("Breite"), std::string::npos);

  g.properties.set_int("size", ComponentBounds::maxGateInputs);
  g.on_propertyChanged();
  EXPECT_EQ(g.inputs.size(), static_cast<std::size_t>(ComponentBounds::maxGateInputs));

  // The constructor clamps an oversized input count to the maximum instead of refusing it.
  GateComponent big("big", nullptr, GATE_OR, 100000);
  EXPECT_EQ(big.inputs.size(), static_cast<std::size_t>(ComponentBounds::maxGateInputs));
}

TEST(Gate, UiTexts) {
  GateComponent g("g", nullptr, GATE_XOR, 2);
  UiTextMap m;
  g.provideUiText(m);
  EXPECT_EQ(m["/size"].first, "Breite");
  EXPECT_EQ(m["/size"].second, "Anzahl der Ein- bzw. Ausgänge.");
  EXPECT_EQ(m.count("/description"), 1u);
  EXPECT_EQ(m.count("/markedVisible"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Function

struct FunctionCase {
  const char* term;
  int size;
  // For example, 2 sets x1 = 1 and x0 = 0.
  unsigned int inputs;  // bit k is input xk
  unsigned short expected;
};

class FunctionTable : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(FunctionTable, Output) {
  const FunctionCase& c = GetParam();
  FunctionComponent f("f", nullptr, c.size, c.term);
  for (int k = 0; k < c.size; ++k) f.inputs[k]->setValue((c.inputs >> k) & 1u);
  EXPECT_EQ(f.calculateOutputValue("y"), c.expected) << c.term << " " << c.inputs;
}

// A variable with no matching pin reads as 0, as x2 does at size 2 and x0 does at size 0. An empty
// term gives 0.
INSTANTIATE_TEST_SUITE_P(
    Terms, FunctionTable,
    ::testing::Values(FunctionCase{"x0&x1", 2, 0, 0}, FunctionCase{"x0&x1", 2, 1, 0},
                      FunctionCase{"x0&x1", 2, 2, 0}, FunctionCase{"x0&x1", 2, 3, 1},
                      FunctionCase{"x0|x2", 2, 0, 0}, FunctionCase{"x0|x2", 2, 1, 1},
                      FunctionCase{"x0|x2", 2, 2, 0},  // x2 names no pin
                      FunctionCase{"!x0^x1", 2, 0, 1}, FunctionCase{"x0|x1&x2", 3, 1, 1},
                      FunctionCase{"x0|x1&x2", 3, 2, 0}, FunctionCase{"", 2, 3, 0},
                      FunctionCase{"!x0", 0, 0, 1}));

TEST(Function, PinsInfoAndTexts) {
  FunctionComponent f("function_0", nullptr, 2, "");
  EXPECT_EQ(f.type, "function");
  EXPECT_EQ(names(f.inputs), (std::vector<std::string>{"x0", "x1"}));
  EXPECT_EQ(names(f.outputs), (std::vector<std::string>{"y"}));
  EXPECT_EQ(f.properties.get_int("size"), 2);
  EXPECT_EQ(f.properties.get_string("term"), "");
  FunctionComponent g("g", nullptr, 2, "x0|x2");
  EXPECT_EQ(g.getInfo(), "y = x0|x2");
  UiTextMap m;
  g.provideUiText(m);
  EXPECT_EQ(m["/size"].first, "Eingangsbreite");
  EXPECT_EQ(m["/term"].first, "Funktionsterm");
  EXPECT_EQ(m["/term"].second, "Logischer Funktionsterm (Variablen x0, x1 ...).");
}

TEST_F(Circuit, FunctionTermChangeRecomputesAtOnceSizeChangeDoesNot) {
  // Term x0|x1 with both inputs low gives output 0 after the run.
  FunctionComponent* f = add<FunctionComponent>("f", 2, std::string("x0|x1"));
  GateComponent* sink = add<GateComponent>("n", GATE_NOT, 1);
  link(f->outputs[0], sink->inputs[0]);
  top.update();
  EXPECT_EQ(f->outputs[0]->value, 0);

  // The size change adds pin x2, but with the term unchanged the output is not recomputed.
  f->properties.set_int("size", 3);
  f->properties.set_string("term", "x0|x1");
  f->on_propertyChanged();
  EXPECT_EQ(names(f->inputs), (std::vector<std::string>{"x0", "x1", "x2"}));
  EXPECT_EQ(f->outputs[0]->value, 0);

  // A new term is evaluated at once and passed to the connected NOT gate without calling update.
  f->properties.set_string("term", "!x0");
  f->on_propertyChanged();
  EXPECT_EQ(f->outputs[0]->value, 1);
  EXPECT_EQ(sink->inputs[0]->value, 1);
  EXPECT_EQ(f->getInfo(), "y = !x0");
}

TEST(Function, UnparsableTermIsReportedOncePerChange) {
  ErrCapture err;
  // The bad term is reported once, when the component is built, and each evaluation returns 0
  // without parsing again.
  FunctionComponent f("f", nullptr, 2, "x0&(x1");
  EXPECT_EQ(err.lines(), 1);
  EXPECT_NE(err.text().find("x0&(x1"), std::string::npos);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.calculateOutputValue("y"), 0);
  EXPECT_EQ(err.lines(), 1);  // parsed once, not at every evaluation

  f.properties.set_string("term", "x0&x1");
  f.on_propertyChanged();
  f.inputs[0]->setValue(1);
  f.inputs[1]->setValue(1);
  EXPECT_EQ(f.calculateOutputValue("y"), 1);
  EXPECT_EQ(err.lines(), 1);

  f.on_propertyChanged();  // unchanged term: no new parse, no line
  // A term of only spaces is treated as empty, so it is not reported as an error.
  FunctionComponent empty("e", nullptr, 2, "   ");
  EXPECT_EQ(err.lines(), 1);  // a blank term is no error
}

TEST(Function, SizeBounds) {
  FunctionComponent f("f", nullptr, 2, "x0");
  // Sizes of 0 or below give no input pins, and no error is reported.
  f.properties.set_int("size", 0);
  f.on_propertyChanged();
  EXPECT_TRUE(f.inputs.empty());
  f.properties.set_int("size", -3);
  f.on_propertyChanged();
  EXPECT_TRUE(f.inputs.empty());

  ErrCapture err;
  f.properties.set_int("size", ComponentBounds::maxFunctionInputs + 1);
  f.on_propertyChanged();
  EXPECT_EQ(err.lines(), 1);
  // The refused value leaves the last accepted size, −3 here, in both the member and the property.
  EXPECT_EQ(f.size, -3);
  EXPECT_EQ(f.properties.get_int("size"), -3);
  EXPECT_TRUE(f.inputs.empty());
}

// ---------------------------------------------------------------------------------------------
// Node

TEST_F(Circuit, NodePassesValueWithinTheRun) {
  NodeComponent* node = add<NodeComponent>("node_0", static_cast<unsigned short>(4));
  Switch* sw = add<Switch>("sw", 1);
  // A four-bit multipin switch feeds the node, whose output goes to two four-bit multipin
  // indicators.
  sw->properties.set_int("size", 4);
  sw->properties.set_bool("multipin", true);
  sw->on_propertyChanged();
  Indicator* a = add<Indicator>("a", 1);
  Indicator* b = add<Indicator>("b", 1);
  for (Indicator* ind : {a, b}) {
    ind->properties.set_int("size", 4);
    ind->properties.set_bool("multipin", true);
    ind->on_propertyChanged();
  }
  top.connect("sw.out", "node_0.i");
  top.connect("node_0.o", "a.in");
  top.connect("node_0.o", "b.in");
  // Toggling bits 0 and 3 gives 1 + 8 = 9.
  sw->toogleValue(0);
  sw->toogleValue(3);
  top.update();
  EXPECT_EQ(a->inputs[0]->value, 9);
  EXPECT_EQ(b->inputs[0]->value, 9);
  EXPECT_EQ(node->calculateOutputValue("o"), 9);
  // The shared deque is drained by the end of the run.
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  EXPECT_EQ(node->getPinCount(), 4);
}

TEST_F(Circuit, NodeDialogCutsItsConnections) {
  NodeComponent* node = add<NodeComponent>("node_0", static_cast<unsigned short>(1));
  Switch* sw = add<Switch>("sw", 1);
  GateComponent* g = add<GateComponent>("g", GATE_NOT, 1);
  top.connect("sw.o0", "node_0.i");
  top.connect("node_0.o", "g.a");
  // Confirming the node's dialog cuts its outside connections but keeps the internal link from its
  // input to its output.
  node->on_propertyChanged();
  EXPECT_EQ(node->input->source, nullptr);
  EXPECT_EQ(g->inputs[0]->source, nullptr);
  EXPECT_TRUE(sw->outputs[0]->targets.empty());
  ASSERT_EQ(node->input->targets.size(), 1u);
  EXPECT_EQ(node->input->targets.front(), node->output);
  EXPECT_EQ(node->output->source, node->input);

  // Only the low 16 bits of the size are used, and the property is rewritten to that value, 0.
  node->properties.set_int("size", 0x10000);  // low 16 bits: 0
  node->on_propertyChanged();
  EXPECT_EQ(node->getPinCount(), 0);
  EXPECT_EQ(node->properties.get_int("size"), 0);
  UiTextMap m;
  node->provideUiText(m);
  EXPECT_EQ(m["/size"].first, "Leitungen");
}

// ---------------------------------------------------------------------------------------------
// Adapter

TEST(Adapter, BundleAndUnbundle) {
  AdapterComponent bundle("adapter_0", nullptr, 3, AdapterComponent::DIR_BUNDLE);
  EXPECT_EQ(names(bundle.inputs), (std::vector<std::string>{"in0", "in1", "in2"}));
  ASSERT_EQ(bundle.outputs.size(), 1u);
  EXPECT_EQ(bundle.outputs[0]->name, "out");
  EXPECT_EQ(bundle.outputs[0]->width, 3);
  EXPECT_EQ(bundle.properties.get_selection("direction")->value, "bundle");
  bundle.inputs[0]->setValue(1);
  bundle.inputs[2]->setValue(1);
  // Bundling inputs in0 and in2 gives 1 + 4 = 5.
  EXPECT_EQ(bundle.calculateOutputValue("out"), 5);

  AdapterComponent un("u", nullptr, 3, AdapterComponent::DIR_UNBUNDLE);
  EXPECT_EQ(names(un.outputs), (std::vector<std::string>{"out0", "out1", "out2"}));
  EXPECT_EQ(un.properties.get_selection("direction")->value, "unbundle");
  // 6 is binary 110, so out1 and out2 are 1 and out0 is 0.
  un.inputs[0]->setValue(6);
  EXPECT_EQ(un.calculateOutputValue("out0"), 0);
  EXPECT_EQ(un.calculateOutputValue("out1"), 1);
  EXPECT_EQ(un.calculateOutputValue("out2"), 1);
  EXPECT_EQ(un.calculateOutputValue("out99999999999"), 0);  // no shift past the word
}

TEST(Adapter, SizeAndDirection) {
  AdapterComponent a("a", nullptr, 3, AdapterComponent::DIR_BUNDLE);
  // Out-of-range sizes give width 1, while the property keeps the entered value.
  for (int s : {0, 40, 0x10000, -1}) {
    a.properties.set_int("size", s);
    a.on_propertyChanged();
    EXPECT_EQ(a.width, 1) << s;
    EXPECT_EQ(a.inputs.size(), 1u);
    EXPECT_EQ(a.properties.get_int("size"), s);
  }
  a.properties.set_int("size", 5);
  a.properties.get_selection("direction")->value = "unbundle";
  a.on_propertyChanged();
  EXPECT_EQ(a.direction, AdapterComponent::DIR_UNBUNDLE);
  ASSERT_EQ(a.inputs.size(), 1u);
  EXPECT_EQ(a.inputs[0]->width, 5);
  EXPECT_EQ(a.outputs.size(), 5u);

  // 32 outputs exist, but 0xFFFF sets only bits 0 to 15, so out16 and out31 read 0.
  a.properties.set_int("size", 32);
  a.on_propertyChanged();
  EXPECT_EQ(a.outputs.size(), 32u);
  a.inputs[0]->setValue(0xFFFF);
  EXPECT_EQ(a.calculateOutputValue("out15"), 1);
  EXPECT_EQ(a.calculateOutputValue("out16"), 0);
  EXPECT_EQ(a.calculateOutputValue("out31"), 0);

  a.properties.get_selection("direction")->value = "bundle";
  a.on_propertyChanged();
  for (CircuitInput* in : a.inputs) in->setValue(1);
  // Bundling 32 ones yields 0xFFFF, so only the low 16 bits reach the output value.
  EXPECT_EQ(a.calculateOutputValue("out"), 0xFFFF);

  UiTextMap m;
  a.provideUiText(m);
  EXPECT_EQ(m["/direction"].first, "Richtung");
  EXPECT_EQ(m["/direction"].second, "Bündeln oder entbündeln.");
}

// ---------------------------------------------------------------------------------------------
// Switches and indicators

TEST(SwitchIndicator, DefaultPins) {
  Switch one("switch_0", nullptr, 1);
  EXPECT_EQ(one.type, "switch");
  EXPECT_EQ(names(one.outputs), (std::vector<std::string>{"o0"}));
  EXPECT_EQ(one.properties.get_int("size"), 1);
  EXPECT_FALSE(one.properties.get_bool("vertical"));
  EXPECT_FALSE(one.properties.get_bool("multipin"));

  Switch eight("s8", nullptr, 8);
  EXPECT_EQ(eight.type, "switch");
  EXPECT_EQ(eight.outputs.size(), 8u);
  EXPECT_EQ(eight.outputs[7]->name, "o7");
  EXPECT_TRUE(eight.inputs.empty());

  Indicator ind("i8", nullptr, 8);
  EXPECT_EQ(ind.type, "indicator");
  EXPECT_EQ(ind.inputs.size(), 8u);
  EXPECT_EQ(ind.inputs[0]->name, "i0");
  EXPECT_TRUE(ind.outputs.empty());
  EXPECT_EQ(ind.calculateOutputValue("x"), 0);

  UiTextMap m;
  ind.provideUiText(m);
  EXPECT_EQ(m["/size"].first, "Breite");
  EXPECT_EQ(m["/vertical"], std::make_pair(std::string("Vertikale Anzeige"), std::string()));
  EXPECT_EQ(m["/multipin"].first, "Multipin");
}

TEST_F(Circuit, SwitchMultipinToggle) {
  Switch* sw = add<Switch>("sw", 8);
  Indicator* ind = add<Indicator>("ind", 1);
  ind->properties.set_int("size", 8);
  ind->properties.set_bool("multipin", true);
  ind->on_propertyChanged();

  // Multipin turns the eight single outputs into one eight-bit output named out.
  sw->properties.set_bool("multipin", true);
  sw->on_propertyChanged();
  ASSERT_EQ(names(sw->outputs), (std::vector<std::string>{"out"}));
  EXPECT_EQ(sw->outputs[0]->width, 8);
  top.connect("sw.out", "ind.in");

  // Toggling bit 3 sets the switch's own output to 8 at once. The connected input gets it only
  // from the container's run.
  sw->toogleValue(3);
  EXPECT_EQ(sw->outputs[0]->value, 8);
  EXPECT_EQ(sw->getValue(3), 1);
  EXPECT_EQ(ind->inputs[0]->value, 0);  // not passed on before the run
  top.update();
  EXPECT_EQ(ind->inputs[0]->value, 8);
  EXPECT_EQ(ind->getValue(3), 1);
  EXPECT_EQ(sw->getValue(20), 0);

  // Leaving multipin rebuilds eight single outputs, all 0, and cuts the link into the indicator.
  sw->properties.set_bool("multipin", false);
  sw->on_propertyChanged();
  EXPECT_EQ(sw->outputs.size(), 8u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(sw->getValue(k), 0);
  EXPECT_EQ(ind->inputs[0]->source, nullptr);
  EXPECT_EQ(ind->inputs[0]->value, 0);
}

TEST_F(Circuit, SwitchToggleOneBitAndUnchangedDialogKeepsPins) {
  Switch* sw = add<Switch>("sw", 2);
  GateComponent* g = add<GateComponent>("g", GATE_NOT, 1);
  top.connect("sw.o1", "g.a");
  sw->toogleValue(1);
  EXPECT_EQ(sw->getValue(1), 1);
  EXPECT_EQ(g->inputs[0]->value, 0);
  top.update();
  EXPECT_EQ(g->inputs[0]->value, 1);
  EXPECT_EQ(g->outputs[0]->value, 0);

  CircuitOutput* before = sw->outputs[1];
  // A change of vertical alone keeps the output objects, their values and their links.
  sw->properties.set_bool("vertical", true);
  sw->on_propertyChanged();
  EXPECT_EQ(sw->outputs[1], before);
  EXPECT_EQ(sw->getValue(1), 1);
  EXPECT_EQ(g->inputs[0]->source, before);

  sw->toogleValue(1);
  EXPECT_EQ(sw->getValue(1), 0);
  EXPECT_EQ(sw->calculateOutputValue("o1"), 0);
  EXPECT_EQ(sw->calculateOutputValue("nope"), 0);
}

TEST(SwitchIndicator, SizeRules) {
  Indicator ind("ind", nullptr, 1);
  ind.properties.set_int("size", 3);
  ind.properties.set_bool("multipin", true);
  ind.on_propertyChanged();
  ASSERT_EQ(ind.inputs.size(), 1u);
  EXPECT_EQ(ind.inputs[0]->width, 3);
  // 5 is binary 101, so bits 0 and 2 read 1.
  ind.inputs[0]->setValue(5);
  EXPECT_EQ(ind.getValue(0), 1);
  EXPECT_EQ(ind.getValue(1), 0);
  EXPECT_EQ(ind.getValue(2), 1);

  Switch sw("sw", nullptr, 4);
  // A switch of size 0 has no outputs, and with multipin on it still gets one pin of width 1.
  sw.properties.set_int("size", 0);
  sw.on_propertyChanged();
  EXPECT_TRUE(sw.outputs.empty());
  sw.properties.set_bool("multipin", true);
  sw.on_propertyChanged();
  ASSERT_EQ(sw.outputs.size(), 1u);
  EXPECT_EQ(sw.outputs[0]->width, 1);

  ErrCapture err;
  // The refused size writes one line and keeps the previous size, 0.
  sw.properties.set_int("size", ComponentBounds::maxIOBits + 1);
  sw.on_propertyChanged();
  EXPECT_EQ(err.lines(), 1);
  EXPECT_EQ(sw.size, 0);
  EXPECT_EQ(sw.properties.get_int("size"), 0);

  Indicator big("big", nullptr, 1);
  big.properties.set_int("size", 1 << 30);
  big.on_propertyChanged();
  EXPECT_EQ(big.inputs.size(), 1u);
  EXPECT_EQ(err.lines(), 2);

  big.properties.set_int("size", ComponentBounds::maxIOBits);
  big.on_propertyChanged();
  EXPECT_EQ(big.inputs.size(), static_cast<std::size_t>(ComponentBounds::maxIOBits));
}

// ---------------------------------------------------------------------------------------------
// Constants

TEST_F(Circuit, OneAndZeroAfterARun) {
  One* one = add<One>("one_0");
  Zero* zero = add<Zero>("zero_0");
  EXPECT_EQ(one->type, "one");
  EXPECT_EQ(zero->type, "zero");
  // The constants show their values on their outputs only after a run, and calculateOutputValue
  // gives a One's 1 for any pin name.
  top.update();
  EXPECT_EQ(one->getOutputValue("o"), 1);
  EXPECT_EQ(zero->getOutputValue("o"), 0);
  EXPECT_EQ(one->calculateOutputValue("anything"), 1);
}
