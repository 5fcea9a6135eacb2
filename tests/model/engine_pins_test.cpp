// Elements and pins: values, packing, lookup, names, cutting connections, destruction.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "model/CircuitContainer.h"
#include "tests/model/EngineParts.h"

using namespace engine_test;

namespace {

// Exercises single elements and their pins outside any circuit run. It covers how a pin masks
// stored values to its width and when a change is reported, and how pin values are packed into one
// word and unpacked again. It also covers lookup by name, recursive names, and how deleting
// elements or pins and the disconnect and clear calls cut links on both sides. Listener attaches
// to an element's input and output signals and records each report as a name and value pair, so
// the tests can count and compare reports. Every test calls resetStatics before and after, since
// the queue reached through CircuitChild::getDeque belongs to no single element.
typedef std::vector<std::pair<std::string, unsigned short>> Reports;

// Records the value signals of an element.
struct Listener {
  explicit Listener(CircuitChild& e) {
    // The lambdas capture this, so a Listener must stay alive as long as the element can still
    // emit.
    e.signal_input_changed.connect(
        [this](const std::string& n, unsigned short v) { ins.push_back({n, v}); });
    e.signal_output_changed.connect(
        [this](const std::string& n, unsigned short v) { outs.push_back({n, v}); });
  }
  Reports ins;
  Reports outs;
};

class PinsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetStatics(); }
  void TearDown() override { resetStatics(); }
};

TEST_F(PinsTest, WidthZeroBecomesOneAndStoresAreMasked) {
  Probe p("p", nullptr, 0);
  CircuitInput* a = p.inputs[0];
  EXPECT_EQ(1, a->width);
  // A one-bit pin keeps only the low bit of 3, so the stored value is 1.
  a->setValue(3);
  EXPECT_EQ(1, a->value);

  // A width set to 0 afterwards keeps no bit; 16 and more keep all 16.
  a->width = 0;
  a->setValue(7);
  EXPECT_EQ(0, a->value);
  a->width = 40;
  a->setValue(0xFFFF);
  EXPECT_EQ(0xFFFF, a->value);
}

TEST_F(PinsTest, SetValueReportsTheUnmaskedValueOnlyOnChange) {
  Probe p("p", nullptr, 2);
  Listener l(p);
  CircuitInput* a = p.inputs[0];
  // Width 2 masks 5 to 1, yet the report carries the 5 that was passed in.
  a->setValue(5);
  EXPECT_EQ(1, a->value);
  ASSERT_EQ(1u, l.ins.size());
  EXPECT_EQ(Reports::value_type("a", 5), l.ins[0]);

  // 5 again: the value before (1) differs from the unmasked 5, so it is reported again.
  a->setValue(5);
  EXPECT_EQ(2u, l.ins.size());
  // Setting 1 matches the stored 1, so no further report is made.
  a->setValue(1);
  EXPECT_EQ(2u, l.ins.size());

  Source s("s", nullptr);
  Listener ls(s);
  // The output already holds 0, so setting 0 reports nothing.
  s.outputs[0]->setValue(0);
  EXPECT_TRUE(ls.outs.empty());
  // setValueB(true) stores and reports 1 under the pin name x.
  s.outputs[0]->setValueB(true);
  ASSERT_EQ(1u, ls.outs.size());
  EXPECT_EQ(Reports::value_type("x", 1), ls.outs[0]);
  // No propagation and no validity outside a run.
  EXPECT_FALSE(s.outputs[0]->valid);
  EXPECT_TRUE(CircuitChild::getDeque().empty());
}

TEST_F(PinsTest, NameEx) {
  Probe one("p", nullptr, 1);
  Probe eight("q", nullptr, 8);
  eight.inputs[0]->name = "d";
  // A one-bit pin gives its bare name; a wider pin appends its width in parentheses.
  EXPECT_EQ("a", one.inputs[0]->getNameEx());
  EXPECT_EQ("d(8)", eight.inputs[0]->getNameEx());
}

// An element with inputs of the given widths.
class Multi : public CircuitChild {
 public:
  // Each width yields one input named i<k> and one output named o<k> of that width, so input and
  // output packing are checked against the same table.
  explicit Multi(const std::vector<unsigned short>& widths) : CircuitChild("m", nullptr, "m", true) {
    int i = 0;
    for (unsigned short w : widths) {
      inputs.push_back(new CircuitInput(this, "i" + std::to_string(i), w));
      outputs.push_back(new CircuitOutput(this, "o" + std::to_string(i), w));
      ++i;
    }
  }
};

TEST_F(PinsTest, PackingTable) {
  struct Case {
    std::vector<unsigned short> widths;
    std::vector<unsigned short> values;
    unsigned int packed;
  };
  // packed is the word expected from both getInputValue and getOutputValue. Pins are laid in order
  // from bit 0, each shifted by the summed widths before it. For example, widths {4, 1} with
  // values {5, 1} give 5 | 1 << 4 = 21, and {1, 32} with {1, 0xFFFF} give 1 | 0xFFFF << 1 =
  // 0x1FFFF.
  const Case cases[] = {
      {{1, 1}, {1, 0}, 1u},
      {{4, 1}, {5, 1}, 21u},
      {{}, {}, 0u},
      {{16, 16}, {0xABCD, 0x1234}, 0x1234ABCDu},
      // Bits beyond the 32nd are lost.
      {{16, 16, 1}, {0xABCD, 0x1234, 1}, 0x1234ABCDu},
      // A pin as wide as the word or wider shifts the pins after it out.
      {{1, 32}, {1, 0xFFFF}, 0x1FFFFu},
      {{32, 1}, {0xFFFF, 1}, 0xFFFFu},
      {{8, 40}, {0x12, 0x3456}, (0x3456u << 8) | 0x12u},
      {{40, 8}, {0x3456, 0x12}, 0x3456u},
  };
  for (const Case& c : cases) {
    Multi m(c.widths);
    // Inputs and outputs get the same values, so one expected word serves both getters.
    for (size_t i = 0; i < c.values.size(); ++i) {
      m.inputs[i]->value = c.values[i];
      m.outputs[i]->value = c.values[i];
    }
    SCOPED_TRACE(::testing::PrintToString(c.widths));
    // The pin count is the sum of widths, not the number of pins, even past 32 as for {16, 16, 1},
    // where packing drops the last pin.
    int sum = 0;
    for (unsigned short w : c.widths) sum += w;
    EXPECT_EQ(sum, m.getInputPinCount());
    EXPECT_EQ(sum, m.getOutputPinCount());
    EXPECT_EQ(c.packed, m.getInputValue());
    EXPECT_EQ(c.packed, m.getOutputValue());
  }
}

TEST_F(PinsTest, SetInputValueIsTheInverseAndDoesNotPropagate) {
  Multi m({4, 1});
  Probe target("t", nullptr);
  // target is fed from the second input, to show that unpacking a word does not pass values on to
  // linked pins.
  link(m.inputs[1], target.inputs[0]);
  // 21 splits as 21 & 0xF = 5 for the 4-bit pin and 21 >> 4 = 1 for the next one.
  m.setInputValue(21);
  EXPECT_EQ(5, m.inputs[0]->value);
  EXPECT_EQ(1, m.inputs[1]->value);
  EXPECT_EQ(0, target.inputs[0]->value);
  EXPECT_EQ(21u, m.getInputValue());

  // Wide pins take the whole rest and leave nothing for the pins after them.
  Multi wide({40, 1});
  wide.setInputValue(0x1FFFFu);
  EXPECT_EQ(0xFFFF, wide.inputs[0]->value);
  EXPECT_EQ(0, wide.inputs[1]->value);
  m.setInput("i0", 3);
  // setInput ignores an unknown name, and both getters read such a name back as 0.
  m.setInput("nothing", 3);
  EXPECT_EQ(3, m.getInputValue("i0"));
  EXPECT_EQ(0, m.getInputValue("nothing"));
  EXPECT_EQ(0, m.getOutputValue("nothing"));
}

TEST_F(PinsTest, LookupTakesTheFirstExactMatch) {
  Multi m({1, 1});
  // After the rename two inputs share the name i0, and lookup returns the first of them.
  m.inputs[1]->name = "i0";
  EXPECT_EQ(m.inputs[0], m.getInput("i0"));
  // Matching is exact, so a different letter case finds nothing.
  EXPECT_EQ(nullptr, m.getInput("I0"));
  EXPECT_EQ(m.outputs[1], m.getOutput("o1"));
  EXPECT_EQ(m.inputs.begin(), m.getInputIterator("i0"));
  EXPECT_EQ(m.inputs.end(), m.getInputIterator("x"));
  EXPECT_EQ(m.outputs.begin() + 1, m.getOutputIterator("o1"));
}

TEST_F(PinsTest, BaseProperties) {
  Probe p("p", nullptr);
  // A bare element has exactly two properties, markedVisible false and description empty, and sits
  // at the origin.
  EXPECT_FALSE(p.properties.get_bool("markedVisible"));
  EXPECT_EQ("", p.properties.get_string("description"));
  EXPECT_EQ(2u, p.properties.size());
  EXPECT_EQ(0, p.posX);
  EXPECT_EQ(0, p.posY);
  UiTextMap map;
  // provideUiText overwrites an existing entry and adds markedVisible, leaving two entries in all.
  map["/description"] = {"old", "old"};
  p.provideUiText(map);
  EXPECT_EQ("Beschreibung", map["/description"].first);
  EXPECT_EQ("Zum Beispiel: Welche Aufgabe hat diese Komponente?", map["/description"].second);
  EXPECT_EQ("Bleibt sichtbar", map["/markedVisible"].first);
  EXPECT_EQ(2u, map.size());
  // getInfo is empty and calculateOutputValue answers 0 even for an unknown pin name.
  EXPECT_EQ("", p.getInfo());
  EXPECT_EQ(0, p.calculateOutputValue("x"));
}

TEST_F(PinsTest, NamesAndAncestors) {
  CircuitContainer top("- unbenannt -", nullptr, true);
  CircuitContainer* sub = add<CircuitContainer>(top, "sub", true);
  Probe* sw = add<Probe>(top, "sw_0");
  Probe* g = add<Probe>(*sub, "and_0");
  // Without the flag the outermost container's name is left out; with it, names are joined by >
  // from the top down, so the top name's final dash runs into the separator.
  EXPECT_EQ("", top.getNameRecursive(false));
  EXPECT_EQ("- unbenannt -", top.getNameRecursive(true));
  EXPECT_EQ("sw_0", sw->getNameRecursive(false));
  EXPECT_EQ("- unbenannt ->sw_0", sw->getNameRecursive(true));
  EXPECT_EQ("sub>and_0", g->getNameRecursive(false));
  EXPECT_EQ("- unbenannt ->sub>and_0", g->getNameRecursive(true));
  // getParentRecursive returns the outermost container, and nullptr for that container itself.
  EXPECT_EQ(nullptr, top.getParentRecursive());
  EXPECT_EQ(&top, sw->getParentRecursive());
  EXPECT_EQ(&top, g->getParentRecursive());
}

TEST_F(PinsTest, DeletingAnElementZeroesAndUnlinksWhatItDrove) {
  CircuitContainer c("c", nullptr, true);
  Source* s = add<Source>(c, "s");
  Probe* p1 = add<Probe>(c, "p1");
  Probe* p2 = add<Probe>(c, "p2");
  link(s->outputs[0], p1->inputs[0]);
  link(s->outputs[0], p2->inputs[0]);
  // Only p1 holds a 1, so only p1 can see a change when its input is zeroed.
  p1->inputs[0]->value = 1;
  Listener l1(*p1), l2(*p2);
  c.children.remove(s);
  delete s;
  EXPECT_EQ(nullptr, p1->inputs[0]->source);
  EXPECT_EQ(nullptr, p2->inputs[0]->source);
  EXPECT_EQ(0, p1->inputs[0]->value);
  // p1 reports exactly once, its drop to 0; p2 was already 0 and reports nothing.
  EXPECT_EQ(1u, l1.ins.size());
  EXPECT_TRUE(l2.ins.empty());
}

TEST_F(PinsTest, DisconnectCutsOutputsBeforeInputs) {
  Source up("up", nullptr);
  Gate g("g", nullptr, Gate::NOT);
  Probe down("down", nullptr);
  link(up.outputs[0], g.inputs[0]);
  link(g.outputs[0], down.inputs[0]);
  // Both inputs start at 1 so that each zeroing is reported and the order of the reports can be
  // seen.
  g.inputs[0]->value = 1;
  down.inputs[0]->value = 1;
  std::vector<std::string> order;
  g.signal_input_changed.connect([&](const std::string&, unsigned short) { order.push_back("in"); });
  down.signal_input_changed.connect(
      [&](const std::string&, unsigned short) { order.push_back("target"); });
  g.disconnect(true, true);
  // Targets of the element's outputs are zeroed before the element's own inputs.
  EXPECT_EQ((std::vector<std::string>{"target", "in"}), order);
  EXPECT_TRUE(up.outputs[0]->targets.empty());
  EXPECT_TRUE(g.outputs[0]->targets.empty());
  EXPECT_EQ(nullptr, g.inputs[0]->source);
  EXPECT_EQ(nullptr, down.inputs[0]->source);

  // Cutting what does not exist does nothing.
  g.disconnect(true, true);
  g.inputs[0]->disconnect(true, true, true);
}

TEST_F(PinsTest, ClearingOwnPinsOfACircuitCutsBothSides) {
  CircuitContainer c("c", nullptr, true);
  // The circuit's own input a drives the inner gate, and its own output y is driven by that gate
  // and drives a probe outside.
  CircuitInput* in = c.addIn("a", 1, "", 0);
  CircuitOutput* out = c.addOut("y", 1, "");
  Gate* g = add<Gate>(c, "g", Gate::NOT);
  link(in, g->inputs[0]);
  link(g->outputs[0], out);
  Probe outside("outside", nullptr);
  link(out, outside.inputs[0]);

  // clearInputs removes the circuit's inputs and also cuts the inner link that went out from them.
  c.clearInputs();
  EXPECT_TRUE(c.inputs.empty());
  EXPECT_EQ(nullptr, g->inputs[0]->source);

  // clearOutputs cuts both the inner driver and the outer target of the removed output.
  c.clearOutputs();
  EXPECT_TRUE(c.outputs.empty());
  EXPECT_TRUE(g->outputs[0]->targets.empty());
  EXPECT_EQ(nullptr, outside.inputs[0]->source);
}

TEST_F(PinsTest, DeletingAPinUnlinksBothSides) {
  Source s("s", nullptr);
  Probe p("p", nullptr);
  Probe q("q", nullptr);
  link(s.outputs[0], p.inputs[0]);
  // An input can drive another input, so p's input is both a target of s and the source of q.
  link(p.inputs[0], q.inputs[0]);
  CircuitInput* mid = p.inputs[0];
  // The pin is taken out of the list before delete, so p keeps no dangling pointer.
  p.inputs.clear();
  delete mid;
  EXPECT_TRUE(s.outputs[0]->targets.empty());
  EXPECT_EQ(nullptr, q.inputs[0]->source);
}

TEST_F(PinsTest, TargetsKeepConnectionOrderThroughCutsAndGrowth) {
  // One target is kept in place, more in a block that grows; cuts anywhere keep the order.
  for (int n : {1, 2, 3, 17, 1000}) {
    SCOPED_TRACE(n);
    Source s("s", nullptr);
    s.outputs[0]->value = 1;
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<CircuitIO*> expected;
    for (int k = 0; k < n; ++k) {
      probes.emplace_back(new Probe("p" + std::to_string(k), nullptr));
      link(s.outputs[0], probes.back()->inputs[0]);
      probes.back()->inputs[0]->value = 1;
      expected.push_back(probes.back()->inputs[0]);
    }
    // The cut is at index n / 2, e.g. 8 of 17, or index 0 when n is 1, which empties the list
    // before it is linked again.
    CircuitIO* middle = expected[n / 2];
    // This disconnect of the input removes it from s's targets and clears its source.
    middle->disconnect(false, true, false);
    expected.erase(expected.begin() + n / 2);
    EXPECT_EQ(expected, std::vector<CircuitIO*>(s.outputs[0]->targets.begin(), s.outputs[0]->targets.end()));
    EXPECT_EQ(nullptr, middle->source);
    // Linked again, it goes to the end.
    link(s.outputs[0], middle);
    expected.push_back(middle);
    EXPECT_EQ(expected, std::vector<CircuitIO*>(s.outputs[0]->targets.begin(), s.outputs[0]->targets.end()));
    // Cutting every target zeroes them first to last, each while it is still the first.
    std::vector<CircuitIO*> zeroed;
    for (CircuitIO* t : expected)
      t->owner->signal_input_changed.connect([&zeroed, t, &s](const std::string&, unsigned short) {
        EXPECT_EQ(t, s.outputs[0]->targets.front());
        zeroed.push_back(t);
      });
    s.outputs[0]->disconnect(true, false, true);
    EXPECT_EQ(expected, zeroed);
    EXPECT_TRUE(s.outputs[0]->targets.empty());
    // After the list is emptied, a new link works again with a single target.
    link(s.outputs[0], expected[0]);
    EXPECT_EQ(1u, s.outputs[0]->targets.size());
  }
}

TEST_F(PinsTest, TargetsKeepTheirOrderWhenCutFromAnyPlace) {
  // Cuts from the front, the back and near either end, new links between them.
  Source s("s", nullptr);
  std::vector<std::unique_ptr<Probe>> probes;
  std::vector<CircuitIO*> expected;
  auto add = [&] {
    probes.emplace_back(new Probe("p" + std::to_string(probes.size()), nullptr));
    link(s.outputs[0], probes.back()->inputs[0]);
    expected.push_back(probes.back()->inputs[0]);
  };
  for (int k = 0; k < 64; ++k) add();
  // Nonnegative places count from the front and negative ones from the back, e.g. -6 means
  // expected.size() - 6.
  const int places[] = {0, -1, 1, -2, 0, 5, -6, 0, 0, -1};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    int place = places[round % 10];
    std::size_t at = place >= 0 ? static_cast<std::size_t>(place) : expected.size() + place;
    CircuitIO* cut = expected[at];
    cut->disconnect(false, true, false);
    expected.erase(expected.begin() + at);
    EXPECT_EQ(nullptr, cut->source);
    // Every third round, starting with round 0, links a new probe at the end, 14 in all, so 38 of
    // the 64 targets remain after 40 cuts.
    if (round % 3 == 0) add();
    ASSERT_EQ(expected, std::vector<CircuitIO*>(s.outputs[0]->targets.begin(),
                                                s.outputs[0]->targets.end()));
  }
  // Drain from the front until no target is left.
  while (!expected.empty()) {
    expected.front()->disconnect(false, true, false);
    expected.erase(expected.begin());
  }
  EXPECT_TRUE(s.outputs[0]->targets.empty());
  // A probe linked after the list is empty becomes its sole and first target.
  add();
  EXPECT_EQ(expected.front(), s.outputs[0]->targets.front());
}

TEST_F(PinsTest, ClearRemovesTheElementFromTheQueueAndItsListeners) {
  Gate g("g", nullptr, Gate::AND);
  int heard = 0;
  int notes = 0;
  g.signal_input_changed.connect([&](const std::string&, unsigned short) { ++heard; });
  g.signal_inputs_changed.connect([&] { ++heard; });
  g.signal_notification.connect([&](int, const std::string&, void*) { ++notes; });
  CircuitChild::list_push(&g);
  ASSERT_EQ(1u, CircuitChild::getDeque().size());
  // clear takes g off the queue, empties its pins and drops its input listeners, but keeps its
  // notification listeners.
  g.clear();
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  EXPECT_TRUE(g.inputs.empty());
  EXPECT_TRUE(g.outputs.empty());
  EXPECT_TRUE(g.signal_input_changed.empty());
  EXPECT_TRUE(g.signal_inputs_changed.empty());
  EXPECT_FALSE(g.signal_notification.empty());
  // It can be filled and queued again.
  g.inputs.push_back(new CircuitInput(&g, "a"));
  CircuitChild::list_push(&g);
  EXPECT_EQ(1u, CircuitChild::getDeque().size());
  // heard stays 0, so clear emits none of the input signals it drops.
  EXPECT_EQ(0, heard);
}

}  // namespace
