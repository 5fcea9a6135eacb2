// The simulation engine: normal runs, the queue, the time limit, step mode, corner nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "model/CircuitContainer.h"
#include "tests/model/EngineParts.h"

using namespace engine_test;

namespace {

// Runs small circuits through the simulation engine and checks what reaches pins, the queue and
// the notification signal. Elements are evaluated through one static queue reached via
// CircuitChild::getDeque. That queue is governed by the static timeoutDelta for normal runs and
// simtyp for step mode, so every test calls resetStatics before and after. Notes records each
// notification a circuit emits, while queued and queueNames inspect the queue, and evalLog and the
// gates' evaluations counters show which elements ran and in what order. Tests cover settling, the
// time limit, leftovers carried into later runs, queue deduplication, corner nodes, step mode,
// error handling and stack depth across many nested circuits.
typedef std::vector<std::string> Names;

struct Notes {
  // Code, text and data of each notification go into three parallel vectors, one entry per
  // emission.
  explicit Notes(CircuitChild& e) {
    e.signal_notification.connect([this](int code, const std::string& text, void* data) {
      codes.push_back(code);
      texts.push_back(text);
      datas.push_back(data);
    });
  }
  std::vector<int> codes;
  Names texts;
  std::vector<void*> datas;
};

// A linear search, so true means e has at least one entry in the queue.
bool queued(const CircuitChild* e) {
  const std::deque<CircuitChild*>& q = CircuitChild::getDeque();
  return std::find(q.begin(), q.end(), e) != q.end();
}

Names queueNames() {
  Names n;
  for (const CircuitChild* e : CircuitChild::getDeque()) n.push_back(e->name);
  return n;
}

class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override { resetStatics(); }
  void TearDown() override {
    silence(top);
    resetStatics();
  }

  // Sets the source's bit as a click does and runs its circuit.
  void click(Source* s, unsigned short bit, CircuitContainer& c) {
    s->bit = bit;
    s->outputs[0]->setValue(bit);
    c.update();
  }

  // Declared before the circuit: listeners may still hear it while it is destroyed.
  Names reports;
  CircuitContainer top{"top", nullptr, true};
};

TEST_F(SimulationTest, SwitchNotIndicatorSettles) {
  Source* s = add<Source>(top, "s");
  Gate* g = add<Gate>(top, "g", Gate::NOT);
  Probe* p = add<Probe>(top, "p");
  link(s->outputs[0], g->inputs[0]);
  link(g->outputs[0], p->inputs[0]);
  Notes notes(top);
  p->signal_input_changed.connect([this](const std::string& n, unsigned short) {
    reports.push_back(n);
  });

  // With the switch at 1 the NOT output stays 0, equal to p's starting value, so p reports
  // nothing. The second click turns it to 1 and gives the single report.
  click(s, 1, top);
  EXPECT_EQ(0, p->inputs[0]->value);
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  click(s, 0, top);
  EXPECT_EQ(1, p->inputs[0]->value);
  EXPECT_TRUE(notes.codes.empty());
  EXPECT_EQ(Names{"a"}, reports);
  // g is evaluated once per run, twice in all.
  EXPECT_EQ(2, g->evaluations);
}

TEST_F(SimulationTest, OscillationEndsWithTheTimeLimit) {
  CircuitChild::timeoutDelta = 20000;  // 20 ms of processor time
  Source* s = add<Source>(top, "s");
  Gate* x = add<Gate>(top, "x", Gate::XOR);
  link(s->outputs[0], x->inputs[0]);
  // The XOR feeds its output back to its own second input, so with input a at 1 the output flips
  // on every evaluation and the run never settles.
  link(x->outputs[0], x->inputs[1]);
  Notes notes(top);
  click(s, 1, top);
  // The limit ends the run with exactly one error notification on the circuit, carrying no data.
  ASSERT_EQ(1u, notes.codes.size());
  EXPECT_EQ(NOTIFY_ERROR, notes.codes[0]);
  EXPECT_EQ("Zeitlimit überschritten", notes.texts[0]);
  EXPECT_EQ(nullptr, notes.datas[0]);
  EXPECT_GT(x->evaluations, 100);
  EXPECT_EQ(1, x->inputs[0]->value);
}

TEST_F(SimulationTest, LeftoversOfACutOffRunComeFirstInTheNextRun) {
  CircuitChild::timeoutDelta = 20000;
  Source* s = add<Source>(top, "s");
  Gate* x1 = add<Gate>(top, "x1", Gate::XOR);
  Gate* x2 = add<Gate>(top, "x2", Gate::XOR);
  link(s->outputs[0], x1->inputs[0]);
  link(s->outputs[0], x2->inputs[0]);
  link(x1->outputs[0], x1->inputs[1]);
  link(x2->outputs[0], x2->inputs[1]);
  click(s, 1, top);
  // The cut-off run leaves at least one oscillator in the queue.
  ASSERT_FALSE(CircuitChild::getDeque().empty());
  EXPECT_TRUE(queued(x1) || queued(x2));

  // Another circuit, as in another tab.
  CircuitContainer other("other", nullptr, true);
  Source* s2 = add<Source>(other, "s2");
  Gate* n2 = add<Gate>(other, "n2", Gate::NOT);
  link(s2->outputs[0], n2->inputs[0]);
  Notes notes(other);
  evalLog().clear();
  // Running another circuit evaluates its first child s2, then a leftover from the earlier run
  // before n2. Because the leftovers still oscillate, this run also ends at the limit, and other
  // receives the error.
  other.update();
  ASSERT_GE(evalLog().size(), 2u);
  EXPECT_EQ("s2", evalLog()[0]);
  EXPECT_TRUE(evalLog()[1] == "x1" || evalLog()[1] == "x2");
  Names::iterator n2At = std::find(evalLog().begin(), evalLog().end(), "n2");
  EXPECT_TRUE(n2At == evalLog().end() || n2At - evalLog().begin() > 1);
  ASSERT_EQ(1u, notes.codes.size());
  EXPECT_EQ(NOTIFY_ERROR, notes.codes[0]);
}

TEST_F(SimulationTest, AGateIsQueuedOnceForTwoNewInputs) {
  Source* s1 = add<Source>(top, "s1");
  Source* s2 = add<Source>(top, "s2");
  Gate* g = add<Gate>(top, "g", Gate::AND);
  link(s1->outputs[0], g->inputs[0]);
  link(s2->outputs[0], g->inputs[1]);
  s1->bit = 1;
  s2->bit = 1;
  // Both inputs change in one run, yet g is evaluated once and sees each input change once, in pin
  // order.
  top.update();
  EXPECT_EQ(1, g->evaluations);
  EXPECT_EQ(1, g->outputs[0]->value);
  EXPECT_EQ((Names{"a", "b"}), g->inputHooks);

  // Pushing an element that is already queued adds no second entry.
  CircuitChild::list_push(g);
  CircuitChild::list_push(g);
  EXPECT_EQ(Names{"g"}, queueNames());
}

TEST_F(SimulationTest, CornerNodePassesValuesOnWithoutQueueing) {
  Source* s = add<Source>(top, "s");
  Node* n = add<Node>(top, "n");
  Probe* p1 = add<Probe>(top, "p1");
  Probe* p2 = add<Probe>(top, "p2");
  link(s->outputs[0], n->inputs[0]);
  link(n->outputs[0], p1->inputs[0]);
  link(n->outputs[0], p2->inputs[0]);
  int nodeReports = 0;
  bool nodeSeenQueued = false;
  // The node reports its output once with value 1 and is never found in the queue, neither while
  // reporting nor when p1 hears the value.
  n->signal_output_changed.connect([&](const std::string& pin, unsigned short v) {
    EXPECT_EQ("o", pin);
    EXPECT_EQ(1, v);
    ++nodeReports;
    nodeSeenQueued = nodeSeenQueued || queued(n);
  });
  p1->signal_input_changed.connect(
      [&](const std::string&, unsigned short) { nodeSeenQueued = nodeSeenQueued || queued(n); });
  click(s, 1, top);
  EXPECT_EQ(1, p1->inputs[0]->value);
  EXPECT_EQ(1, p2->inputs[0]->value);
  EXPECT_EQ(1, nodeReports);
  EXPECT_FALSE(nodeSeenQueued);
}

TEST_F(SimulationTest, ARingOfCornerNodesEnds) {
  Node* n1 = add<Node>(top, "n1");
  Node* n2 = add<Node>(top, "n2");
  Node* n3 = add<Node>(top, "n3");
  Probe* p = add<Probe>(top, "p");
  link(n1->outputs[0], n2->inputs[0]);
  link(n2->outputs[0], n3->inputs[0]);
  link(n3->outputs[0], n1->inputs[0]);
  link(n2->outputs[0], p->inputs[0]);
  // The three nodes feed each other in a ring, yet a value set at n1 travels round and the update
  // ends.
  n1->inputs[0]->setValue(1);
  n1->update();
  EXPECT_EQ(1, p->inputs[0]->value);
  EXPECT_EQ(1, n3->outputs[0]->value);

  // Step mode reaches the ring through the queue; every node is evaluated once per tick.
  CircuitChild::simtyp = 1;
  top.update();
  // Three ticks are enough to empty the queue.
  for (int i = 0; i < 3; ++i) CircuitChild::step();
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  EXPECT_EQ(1, p->inputs[0]->value);
}

TEST_F(SimulationTest, AnUnchangedOutputStillFeedsResetInputs) {
  Source* s = add<Source>(top, "s");
  Gate* g = add<Gate>(top, "g", Gate::NOT);
  link(s->outputs[0], g->inputs[0]);
  // A second run with the source unchanged still evaluates g and feeds its input a again, so
  // inputHooks holds a twice.
  top.update();
  top.update();
  EXPECT_EQ(2, g->evaluations);
  EXPECT_EQ((Names{"a", "a"}), g->inputHooks);
}

TEST_F(SimulationTest, OwnOutputsAreComputedOnlyByCircuitsWithoutChildren) {
  CircuitContainer empty("empty", nullptr, true);
  // empty has no children, so its update computes its own output, here 0 over the 1 set by hand,
  // and marks it valid.
  CircuitOutput* y = empty.addOut("y", 1, "");
  y->setValue(1);
  empty.update();
  EXPECT_EQ(0, y->value);
  EXPECT_TRUE(y->valid);

  // top has a child, so its own output z keeps the value set by hand.
  CircuitOutput* z = top.addOut("z", 1, "");
  add<Probe>(top, "p");
  z->setValue(1);
  top.update();
  EXPECT_EQ(1, z->value);
}

TEST_F(SimulationTest, SimulateFlagOnlyStopsUpdate) {
  Source* s = add<Source>(top, "s");
  Gate* g = add<Gate>(top, "g", Gate::NOT);
  link(s->outputs[0], g->inputs[0]);
  // With simulate off, g's own update does nothing in either mode and queues nothing.
  g->simulate = false;
  g->update();
  CircuitChild::simtyp = 1;
  g->update();
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  CircuitChild::simtyp = 0;
  EXPECT_EQ(0, g->evaluations);
  // A run of the parent still evaluates g, so the flag only blocks g's own update.
  top.update();
  EXPECT_EQ(1, g->evaluations);

  // With top's flag off, its update evaluates nothing.
  top.simulate = false;
  top.update();
  EXPECT_EQ(1, g->evaluations);
}

TEST_F(SimulationTest, StepModeAdvancesOneGenerationPerTick) {
  CircuitChild::timeoutDelta = 0;  // no time limit in step mode
  Source* s = add<Source>(top, "s");
  Gate* g = add<Gate>(top, "g", Gate::NOT);
  Probe* p = add<Probe>(top, "p");
  link(s->outputs[0], g->inputs[0]);
  link(g->outputs[0], p->inputs[0]);
  Notes notes(top);
  CircuitChild::simtyp = 1;
  s->bit = 1;
  // In step mode update only queues the circuit itself.
  top.update();
  EXPECT_EQ(Names{"top"}, queueNames());
  // The first tick replaces the circuit by its children without evaluating any of them.
  CircuitChild::step();
  EXPECT_EQ((Names{"s", "g", "p"}), queueNames());
  EXPECT_TRUE(evalLog().empty());
  // Each later tick evaluates what the previous tick queued; the queue goes from top to s, g, p,
  // then to g, p, then to empty.
  CircuitChild::step();
  EXPECT_EQ((Names{"s", "g"}), evalLog());
  EXPECT_EQ((Names{"g", "p"}), queueNames());
  EXPECT_EQ(0, p->inputs[0]->value);
  CircuitChild::step();
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  CircuitChild::step();  // an empty queue: nothing
  EXPECT_EQ(0, p->inputs[0]->value);
  EXPECT_EQ(2, g->evaluations);

  // An oscillator keeps the queue busy, without the time-limit notification.
  Gate* x = add<Gate>(top, "x", Gate::XOR);
  link(x->outputs[0], x->inputs[1]);
  // The XOR with a at 1 feeds itself and is queued by hand, so it is still queued after 50 ticks.
  x->inputs[0]->setValue(1);
  CircuitChild::list_push(x);
  for (int i = 0; i < 50; ++i) CircuitChild::step();
  EXPECT_TRUE(queued(x));
  EXPECT_TRUE(notes.codes.empty());

  // Switching back leaves the queue; the next normal run drains it and hits the limit.
  CircuitChild::simtyp = 0;
  CircuitChild::timeoutDelta = 20000;
  top.update();
  ASSERT_EQ(1u, notes.codes.size());
  EXPECT_EQ(NOTIFY_ERROR, notes.codes[0]);
}

TEST_F(SimulationTest, StepOutsideStepModeHasNoTimeLimit) {
  CircuitChild::timeoutDelta = 0;
  Gate* g = add<Gate>(top, "g", Gate::NOT);
  Probe* p = add<Probe>(top, "p");
  link(g->outputs[0], p->inputs[0]);
  // step runs in normal mode with a zero limit, which would stop a normal run at once, yet it
  // evaluates g, and p gets NOT 0 = 1.
  CircuitChild::list_push(g);
  EXPECT_NO_THROW(CircuitChild::step());
  EXPECT_EQ(1, p->inputs[0]->value);
}

TEST_F(SimulationTest, UpdateOfAComponentLeavesItsFolloversQueued) {
  Gate* g1 = add<Gate>(top, "g1", Gate::NOT);
  Gate* g2 = add<Gate>(top, "g2", Gate::NOT);
  link(g1->outputs[0], g2->inputs[0]);
  // g1's input is set to 1 and its output forced to 1, so its update changes the output to 0 and
  // queues g2.
  g1->setInput("a", 1);
  g1->outputs[0]->value = 1;
  // Updating a single element evaluates only that element; its followers stay in the queue.
  g1->update();
  EXPECT_EQ(0, g1->outputs[0]->value);
  EXPECT_EQ(Names{"g2"}, queueNames());
  EXPECT_EQ(0, g2->evaluations);

  CircuitContainer other("other", nullptr, true);
  add<Probe>(other, "p");
  // The next run of any circuit, here one that does not contain g2, drains the queue and evaluates
  // g2.
  other.update();
  EXPECT_EQ(1, g2->evaluations);
  EXPECT_TRUE(CircuitChild::getDeque().empty());
}

TEST_F(SimulationTest, ADeletedElementLeavesTheQueue) {
  Gate* g1 = add<Gate>(top, "g1", Gate::NOT);
  Gate* g2 = add<Gate>(top, "g2", Gate::NOT);
  CircuitChild::list_push(g1);
  CircuitChild::list_push(g2);
  top.children.remove(g1);
  // Deleting g1 takes it out of the queue, so the next run evaluates only g2.
  delete g1;
  EXPECT_EQ(Names{"g2"}, queueNames());
  CircuitContainer other("other", nullptr, true);
  add<Probe>(other, "p");
  other.update();
  EXPECT_EQ(Names{"g2"}, evalLog());
}

TEST_F(SimulationTest, ClearListWithNullEmptiesTheQueue) {
  Gate* g = add<Gate>(top, "g", Gate::NOT);
  CircuitChild::list_push(g);
  CircuitChild::list_push(&top);
  std::string out;
  {
    StreamCapture cap(std::cout);
    // clear_list with nullptr prints a message to std::cout and empties the whole queue; the text
    // is captured for the check.
    CircuitChild::clear_list(nullptr);
    out = cap.text();
  }
  EXPECT_EQ("clear_list(NULL) [sollte nicht sein.]\n", out);
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  // The queue works normally afterwards.
  CircuitChild::list_push(g);
  EXPECT_EQ(Names{"g"}, queueNames());
}

TEST_F(SimulationTest, ATimeLimitOfZeroStopsBeforeAnything) {
  Source* s = add<Source>(top, "s");
  Probe* p = add<Probe>(top, "p");
  link(s->outputs[0], p->inputs[0]);
  Notes notes(top);
  // A limit of 0 or below stops each run before anything is evaluated, so s's output never rises
  // and each run sends one error.
  for (long delta : {0L, -5L}) {
    CircuitChild::timeoutDelta = delta;
    s->bit = 1;
    top.update();
    EXPECT_TRUE(evalLog().empty());
    EXPECT_EQ(0, s->outputs[0]->value);
    EXPECT_EQ(0, p->inputs[0]->value);
  }
  EXPECT_EQ((std::vector<int>{NOTIFY_ERROR, NOTIFY_ERROR}), notes.codes);
}

TEST_F(SimulationTest, StringExceptionsBecomeNotificationsOthersPassOn) {
  Source* s = add<Source>(top, "s");
  Gate* g = add<Gate>(top, "g", Gate::NOT);
  link(s->outputs[0], g->inputs[0]);
  Notes notes(top);
  // A std::string thrown during evaluation ends the run and becomes a notification with that text.
  g->hook = [] { throw std::string("Property(value) 'x' nicht vorhanden."); };
  top.update();
  ASSERT_EQ(1u, notes.texts.size());
  EXPECT_EQ("Property(value) 'x' nicht vorhanden.", notes.texts[0]);

  // Any other exception type passes out of update to the caller.
  g->hook = [] { throw std::runtime_error("other"); };
  EXPECT_THROW(top.update(), std::runtime_error);
}

TEST_F(SimulationTest, NestedCircuitsKeepOneFirstInFirstOutOrder) {
  // s drives the circuits A and B, each a chain of two NOT gates.
  Source* s = add<Source>(top, "s");
  for (const char* n : {"A", "B"}) {
    CircuitContainer* c = add<CircuitContainer>(top, n, true);
    CircuitInput* in = c->addIn("i", 1, "", 0);
    // n[0] + 32 turns 'A' or 'B' into its lowercase letter, naming the gates a1, a2, b1 and b2.
    Gate* g1 = add<Gate>(*c, std::string(1, static_cast<char>(n[0] + 32)) + "1", Gate::NOT);
    Gate* g2 = add<Gate>(*c, std::string(1, static_cast<char>(n[0] + 32)) + "2", Gate::NOT);
    link(s->outputs[0], in);
    link(in, g1->inputs[0]);
    link(g1->outputs[0], g2->inputs[0]);
  }
  top.update();
  // Order is first in, first out across both circuits: both first gates run before either second
  // gate.
  EXPECT_EQ((Names{"s", "a1", "b1", "a2", "b2"}), evalLog());

  // A circuit without inputs inside a queued circuit starts its own drain at once.
  CircuitContainer top2("top2", nullptr, true);
  Source* t = add<Source>(top2, "t");
  CircuitContainer* a = add<CircuitContainer>(top2, "A", true);
  CircuitInput* ain = a->addIn("i", 1, "", 0);
  Gate* a1 = add<Gate>(*a, "a1", Gate::NOT);
  // C has no inputs and its own source cs.
  CircuitContainer* c = add<CircuitContainer>(*a, "C", true);
  Source* cs = add<Source>(*c, "cs");
  Gate* c1 = add<Gate>(*c, "c1", Gate::NOT);
  link(t->outputs[0], ain);
  link(ain, a1->inputs[0]);
  link(cs->outputs[0], c1->inputs[0]);
  evalLog().clear();
  top2.update();
  // cs comes right after t, ahead of a1, and c1 follows a1.
  EXPECT_EQ((Names{"t", "cs", "a1", "c1"}), evalLog());
}

TEST_F(SimulationTest, ChainOfSubCircuitsDoesNotDeepenTheStack) {
  const int kCircuits = 2000;
  Source* s = add<Source>(top, "s");
  CircuitIO* prev = s->outputs[0];
  std::uintptr_t firstFrame = 0;
  std::uintptr_t lastFrame = 0;
  Gate* last = nullptr;
  for (int i = 0; i < kCircuits; ++i) {
    CircuitContainer* c = add<CircuitContainer>(top, "c" + std::to_string(i), true);
    CircuitInput* in = c->addIn("i", 1, "", 0);
    CircuitOutput* out = c->addOut("o", 1, "");
    Gate* g = add<Gate>(*c, "g", Gate::NOT);
    link(prev, in);
    link(in, g->inputs[0]);
    link(g->outputs[0], out);
    prev = out;
    // Only the first and last gates get a hook, which stores the address of the frame it runs in.
    std::uintptr_t* slot = i == 0 ? &firstFrame : i == kCircuits - 1 ? &lastFrame : nullptr;
    if (slot)
      g->hook = [slot] { *slot = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); };
    last = g;
  }
  click(s, 1, top);
  // 2000 NOT gates in series turn the 1 back into 1, because the count is even.
  EXPECT_EQ(kCircuits % 2 ? 0 : 1, last->outputs[0]->value);
  ASSERT_NE(0u, firstFrame);
  ASSERT_NE(0u, lastFrame);
  // The two frames lie less than 16 KiB apart, so evaluation does not add a stack frame for each
  // circuit in the chain.
  std::uintptr_t depth = firstFrame > lastFrame ? firstFrame - lastFrame : lastFrame - firstFrame;
  EXPECT_LT(depth, 16u * 1024u);
}

}  // namespace
