// The example circuits of the data folder: how they are made (a disabled test writes them
// anew), and that they load, simulate correctly and save back unchanged.
//   build/tests/model_examples_test --gtest_also_run_disabled_tests --gtest_filter=*Write*
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "model/ClockComponent.h"
#include "model/Components.h"
#include "model/DisplayComponents.h"
#include "model/RAMComponent.h"
#include "model/ToplevelCircuit.h"
#include "tests/model/FileTestSupport.h"

using filetest::CerrCapture;

namespace {

// Examples are read from and written to the source tree itself, so running the disabled writer
// replaces the very files the other tests load and compare against.
std::string dataFolder() { return std::string(LUMOX_SOURCE_DIR) + "/data"; }
std::string cirFolder() { return dataFolder() + "/cir"; }

// Segments top, middle, bottom, upper left, lower left, upper right, lower right (the inputs
// 0 to 6 of a seven-segment display) for the hexadecimal digits 0 to F.
const char* const kSegments[16] = {"1011111", "0000011", "1110110", "1110011", "0101011", "1111001",
                                   "1111101", "1000011", "1111111", "1111011", "1101111", "0111101",
                                   "1011100", "0110111", "1111100", "1101100"};

// The classic locale keeps k free of any digit grouping the global locale might add, so pin and
// stage names always come out like "stufe3" or "bits.i3".
std::string withNumber(const std::string& base, int k) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << base << k;
  return os.str();
}

// on_propertyChanged makes the new size take effect before callers connect pins up to index
// size-1, as makeCounter does with bits.i3 after size 4.
void setSize(CircuitChild* e, int size) {
  e->properties.set_int("size", size);
  e->on_propertyChanged();
}

// --- How the examples are made -----------------------------------------------------------

void makeHalfAdder(ToplevelCircuit& c) {
  // The root's name is written to the file but not restored on loading, which is why the
  // round-trip test sets it again by hand.
  c.name = "halbaddierer";
  c.properties.set_string("description",
                          "Halbaddierer: s = a XOR b ist die Summe, c = a UND b der Übertrag.");
  c.addIn("a", 1, "", 0);
  c.addIn("b", 1, "", 0);
  c.addOut("s", 1, "");
  c.addOut("c", 1, "");
  c.addComponent("xor", "summe", 120, 40);
  c.addComponent("and", "uebertrag", 120, 140);
  // "in.x" and "out.x" address the circuit's own inputs and outputs, any other prefix a child by
  // name; the gates here take pins a and b and give x.
  c.connect("in.a", "summe.a");
  c.connect("in.b", "summe.b");
  c.connect("in.a", "uebertrag.a");
  c.connect("in.b", "uebertrag.b");
  c.connect("summe.x", "out.s");
  c.connect("uebertrag.x", "out.c");
}

// Needs the half adder in App::cir_path.
void makeFullAdder(ToplevelCircuit& c) {
  c.name = "volladdierer";
  c.properties.set_string("description",
                          "Volladdierer aus zwei Halbaddierern: s = a + b + cin, cout ist der "
                          "Übertrag.");
  c.addIn("a", 1, "", 0);
  c.addIn("b", 1, "", 0);
  c.addIn("cin", 1, "", 0);
  c.addOut("s", 1, "");
  c.addOut("cout", 1, "");
  // A saved circuit is used as a component kind here. It resolves through App::cir_path, which
  // SetUp points at cirFolder(), and WriteExamples writes halbaddierer before this one because of
  // its place in kExamples.
  c.addComponent("halbaddierer", "ha1", 100, 40);
  c.addComponent("halbaddierer", "ha2", 260, 100);
  c.addComponent("or", "oder", 420, 180);
  c.connect("in.a", "ha1.a");
  c.connect("in.b", "ha1.b");
  c.connect("ha1.s", "ha2.a");
  c.connect("in.cin", "ha2.b");
  c.connect("ha2.s", "out.s");
  // OR is enough for the carry because both half adders never carry at once: ha1.c = 1 needs a = b
  // = 1, which makes ha1.s = 0 and so ha2.c = 0.
  c.connect("ha1.c", "oder.a");
  c.connect("ha2.c", "oder.b");
  c.connect("oder.x", "out.cout");
}

// A toggle flip-flop: two gated D latches of four NAND gates each (master and slave); q
// toggles on each rising edge of t.
void makeToggleFlipFlop(EditableCircuit& f) {
  f.properties.set_string("description", "T-Flipflop: q wechselt bei jeder steigenden Flanke von t.");
  f.addIn("t", 1, "", 0);
  f.addOut("q", 1, "");
  f.addOut("nq", 1, "");
  f.addComponent("not", "nt", 60, 20);
  const char* const names[] = {"m1", "m2", "mq", "mnq", "s1", "s2", "q", "nq"};
  // k / 4 picks the master or slave column 240 apart, k % 4 / 2 sets a latch's output pair 100
  // right of its input pair, and k % 2 picks the row. For example k = 5 (s2) lands at x = 380, y =
  // 100.
  for (int k = 0; k < 8; ++k) f.addComponent("nand", names[k], 140 + (k / 4) * 240 + (k % 4 / 2) * 100, 20 + (k % 2) * 80);
  f.connect("in.t", "nt.a");
  f.connect("nq.x", "m1.a");  // the latch takes the inverted output
  // The master latch stores nq while nt is high, that is while t is low. The slave (s1 to nq)
  // copies mq while t is high, so at each rising edge of t, q takes the old nq and toggles.
  f.connect("nt.x", "m1.b");
  f.connect("m1.x", "m2.a");
  f.connect("nt.x", "m2.b");
  f.connect("m1.x", "mq.a");
  f.connect("mnq.x", "mq.b");
  f.connect("m2.x", "mnq.a");
  f.connect("mq.x", "mnq.b");
  f.connect("mq.x", "s1.a");
  f.connect("in.t", "s1.b");
  f.connect("s1.x", "s2.a");
  f.connect("in.t", "s2.b");
  f.connect("s1.x", "q.a");
  f.connect("nq.x", "q.b");
  f.connect("s2.x", "nq.a");
  f.connect("q.x", "nq.b");
  f.connect("q.x", "out.q");
  f.connect("nq.x", "out.nq");
}

void makeCounter(ToplevelCircuit& c) {
  c.name = "zaehler4bit";
  c.properties.set_string("description",
                          "4-Bit-Zähler: vier T-Flipflops (eingebettete Schaltungen) hinter einem "
                          "Taktgeber; jede Stufe schaltet die nächste weiter.");
  CircuitChild* clock = c.addComponent("clock", "takt", 20, 120);
  clock->properties.set_int("interval", 500);
  clock->properties.set_bool("run", true);
  CircuitChild* first = c.addComponent("container", "stufe0", 120, 100);
  // The cast relies on the "container" kind being an EditableCircuit. The first stage is filled
  // before cloning so that every copy carries the whole flip-flop.
  makeToggleFlipFlop(*static_cast<EditableCircuit*>(first));
  for (int k = 1; k < 4; ++k) {
    CircuitChild* copy = first->clone(&c);
    c.addComponent(copy);
    // connect finds stages by name, so each copy gets its own number; copies sit 120 apart at x =
    // 240, 360 and 480.
    copy->name = withNumber("stufe", k);
    copy->posX = 120 + k * 120;
    copy->posY = 100;
  }
  CircuitChild* lamps = c.addComponent("indicator", "bits", 300, 260);
  setSize(lamps, 4);
  c.addComponent("digit", "anzeige", 620, 80);
  c.connect("takt.o", "stufe0.t");
  for (int k = 0; k < 4; ++k) {
    std::string stage = withNumber("stufe", k);
    // Stage k+1 toggles on a rising edge of nq, a falling edge of q, which makes a ripple counter
    // that counts up. For example, q0 falling from 1 to 0 flips stage 1 and takes the count from 1
    // to 2.
    if (k < 3) c.connect(stage + ".nq", withNumber("stufe", k + 1) + ".t");
    // Stage k drives bit k of both displays, so stufe0 is the lowest bit.
    c.connect(stage + ".q", withNumber("anzeige.", k));
    c.connect(stage + ".q", withNumber("bits.i", k));
  }
  // Shown running; the tests tick it by hand.
  clock->on_propertyChanged();
}

// A term in x0 (lowest bit) to x3 that is true for the digits whose bit in segment is set.
std::string segmentTerm(int segment) {
  std::vector<int> on, off;
  // A row of kSegments belongs to a digit and its character at segment belongs to that segment, so
  // each digit lands in the set it is lit or dark for.
  for (int v = 0; v < 16; ++v) (kSegments[v][segment] == '1' ? on : off).push_back(v);
  // Listing the smaller set keeps the term short: when more digits light the segment, the dark
  // ones are listed and the whole term is negated. On a tie the lit ones are listed.
  bool negate = off.size() < on.size();
  const std::vector<int>& picked = negate ? off : on;
  std::string term;
  for (int v : picked) {
    if (!term.empty()) term += "|";
    term += "(";
    // Each picked digit becomes a product of all four literals from x3 down to x0, with "!" where
    // its bit is 0. For example v = 5 gives "(!x3&x2&!x1&x0)".
    for (int bit = 3; bit >= 0; --bit) {
      if (bit != 3) term += "&";
      if (!(v >> bit & 1)) term += "!";
      term += withNumber("x", bit);
    }
    term += ")";
  }
  return negate ? "!(" + term + ")" : term;
}

void makeSevenSegment(ToplevelCircuit& c) {
  c.name = "siebensegment";
  c.properties.set_string("description",
                          "Siebensegment-Decoder: sieben Funktionen (je eine Schaltfunktion pro "
                          "Segment) zeigen die Zahl des 4-Bit-Schalters als Hexadezimalziffer.");
  CircuitChild* input = c.addComponent("switch", "zahl", 20, 290);
  setSize(input, 4);
  const char* const names[] = {"oben", "mitte", "unten", "links_oben", "links_unten",
                               "rechts_oben", "rechts_unten"};
  for (int s = 0; s < 7; ++s) {
    CircuitChild* f = c.addComponent("function", std::string("seg_") + names[s], 200, 20 + s * 90);
    setSize(f, 4);
    // The term is set after setSize and applied by the following on_propertyChanged, so it is read
    // against four inputs x0 to x3.
    f->properties.set_string("term", segmentTerm(s));
    f->on_propertyChanged();
  }
  c.addComponent("digit2", "segmente", 420, 230);
  // "vergleich" shows the switch value straight from its bits, so the decoded "segmente" can be
  // checked against it in the test.
  c.addComponent("digit", "vergleich", 420, 410);
  for (int s = 0; s < 7; ++s) {
    std::string f = std::string("seg_") + names[s];
    // Switch bit k feeds input x_k of every function, matching segmentTerm's choice of x0 as the
    // lowest bit.
    for (int bit = 0; bit < 4; ++bit) c.connect(withNumber("zahl.o", bit), withNumber(f + ".x", bit));
    // Output y of segment s goes to input s of the display, in the order of the names array and of
    // the kSegments columns.
    c.connect(f + ".y", withNumber("segmente.", s));
  }
  for (int bit = 0; bit < 4; ++bit) c.connect(withNumber("zahl.o", bit), withNumber("vergleich.", bit));
}

void makeRamDemo(ToplevelCircuit& c) {
  c.name = "ram_demo";
  c.properties.set_string("description",
                          "RAM mit 16 Wörtern zu 4 Bit: Adresse einstellen und lesen; zum Schreiben "
                          "Daten einstellen und \"schreiben\" ein- und wieder ausschalten.");
  CircuitChild* address = c.addComponent("switch", "adresse", 20, 40);
  setSize(address, 4);
  CircuitChild* data = c.addComponent("switch", "daten", 20, 200);
  setSize(data, 4);
  c.addComponent("switch", "schreiben", 20, 360);
  CircuitChild* ram = c.addComponent("ram", "speicher", 200, 120);
  // The content puts 15 - a at address a, which RamDemoReadsAndWrites checks for every address.
  ram->properties.set_string("content", "f e d c b a 9 8 7 6 5 4 3 2 1 0 ");
  ram->on_propertyChanged();
  CircuitChild* lamps = c.addComponent("indicator", "ausgabe", 400, 120);
  setSize(lamps, 4);
  c.addComponent("digit", "wert", 400, 260);
  for (int k = 0; k < 4; ++k) {
    c.connect(withNumber("adresse.o", k), withNumber("speicher.A", k));
    c.connect(withNumber("daten.o", k), withNumber("speicher.in", k));
    c.connect(withNumber("speicher.out", k), withNumber("ausgabe.i", k));
    c.connect(withNumber("speicher.out", k), withNumber("wert.", k));
  }
  // The test below shows that writing happens when this switch goes from 1 back to 0.
  c.connect("schreiben.o0", "speicher.S");
}

struct Example {
  const char* folder;  // "cir" or "tutorials"
  const char* name;
  void (*make)(ToplevelCircuit&);
};

// The order matters: halbaddierer must come before volladdierer, which embeds it, so that
// WriteExamples has saved it before the full adder is built.
const Example kExamples[] = {{"cir", "halbaddierer", &makeHalfAdder},
                             {"cir", "volladdierer", &makeFullAdder},
                             {"tutorials", "zaehler4bit", &makeCounter},
                             {"tutorials", "siebensegment", &makeSevenSegment},
                             {"tutorials", "ram_demo", &makeRamDemo}};

std::string examplePath(const Example& e) {
  return dataFolder() + "/" + e.folder + "/" + e.name + ".cir";
}

class ExamplesTest : public ::testing::Test {
 protected:
  // After the fixture circuits are set up, App::cir_path is pointed at the shipped cir folder so
  // that saved circuits used as kinds, such as halbaddierer, are found there. TearDown restores
  // the fixture state.
  void SetUp() override {
    filetest::useFixtureCircuits();
    App::cir_path = cirFolder();
  }
  void TearDown() override { filetest::useFixtureCircuits(); }

  // Loads an example without a single error line.
  void load(ToplevelCircuit& c, const char* folder, const char* name) {
    CerrCapture err;
    // A failing ASSERT here leaves only this helper. The calling test goes on, so it has to cope
    // with a circuit that did not load.
    ASSERT_TRUE(c.loadFile(dataFolder() + "/" + folder + "/" + name + ".cir"));
    ASSERT_EQ("", err.text());
    // The update brings the outputs in line with the loaded inputs before the tests read them.
    c.update();
  }
};

TEST_F(ExamplesTest, DISABLED_WriteExamples) {
  for (const Example& e : kExamples) {
    ToplevelCircuit c;
    CerrCapture err;
    e.make(c);
    // Building an example must print nothing on standard error. Saving failed examples is still
    // attempted, but a failed save stops the loop.
    EXPECT_EQ("", err.text()) << e.name;
    ASSERT_TRUE(c.saveFile(examplePath(e))) << e.name;
  }
}

TEST_F(ExamplesTest, EveryExampleSavesBackUnchanged) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.name);
    ToplevelCircuit c;
    load(c, e.folder, e.name);
    // A fresh temporary folder is made for each example, so no copy is left over from the one
    // before.
    std::string copy = testsupport::makeTempDir("ex") + "/copy.cir";
    ToplevelCircuit fresh;
    // The second load is saved with no update between loading and saving. The copy made by load()
    // above only proves that the file loads without error lines.
    ASSERT_TRUE(fresh.loadFile(examplePath(e)));
    fresh.name = e.name;  // the root's name is written, never read: the tab names the circuit
    ASSERT_TRUE(fresh.saveFile(copy));
    std::istringstream committed(testsupport::readFile(examplePath(e)));
    std::istringstream written(testsupport::readFile(copy));
    std::string want, got;
    for (int line = 1; std::getline(committed, want); ++line) {
      ASSERT_TRUE(std::getline(written, got)) << "line " << line;
      ASSERT_EQ(want, got) << "line " << line;
    }
    // The written file must not have more lines than the committed one. The loop above only checks
    // the lines they share.
    EXPECT_FALSE(std::getline(written, got));
  }
}

TEST_F(ExamplesTest, AddersAdd) {
  ToplevelCircuit half;
  load(half, "cir", "halbaddierer");
  ToplevelCircuit full;
  load(full, "cir", "volladdierer");
  ASSERT_EQ(2u, full.children.size() - 1);
  for (unsigned v = 0; v < 8; ++v) {
    SCOPED_TRACE(v);
    // v holds a in bit 0, b in bit 1 and cin in bit 2. For example v = 6 gives a = 0, b = 1, cin =
    // 1 and a sum of 2, so s = 0 and cout = 1.
    unsigned a = v & 1, b = v >> 1 & 1, cin = v >> 2 & 1;
    // The half adder has no carry input, so only v below 4 (cin = 0) is used, which covers each
    // pair of a and b once.
    if (v < 4) {
      half.setInput("a", a);
      half.setInput("b", b);
      half.update();
      EXPECT_EQ(a ^ b, half.getOutputValue("s"));
      EXPECT_EQ(a & b, half.getOutputValue("c"));
    }
    full.setInput("a", a);
    full.setInput("b", b);
    full.setInput("cin", cin);
    full.update();
    unsigned sum = a + b + cin;
    EXPECT_EQ(sum & 1, full.getOutputValue("s"));
    EXPECT_EQ(sum >> 1, full.getOutputValue("cout"));
  }
}

TEST_F(ExamplesTest, CounterCountsRisingClockEdges) {
  ToplevelCircuit c;
  load(c, "tutorials", "zaehler4bit");
  ClockComponent* clock = dynamic_cast<ClockComponent*>(c.findChildByName("takt"));
  ASSERT_NE(nullptr, clock);
  EXPECT_TRUE(clock->running);
  // Stopped, the clock only changes on the hand-made timer_callback calls below.
  clock->stop();
  CircuitChild* shown = c.findChildByName("anzeige");
  CircuitChild* bits = c.findChildByName("bits");
  ASSERT_NE(nullptr, shown);
  ASSERT_NE(nullptr, bits);
  unsigned count = shown->getInputValue();
  for (int tick = 0; tick < 40; ++tick) {
    SCOPED_TRACE(tick);
    // The edge is judged before the callback flips the output: a tick that starts from a low
    // output is rising. Forty ticks give 20 rising edges, so the count wraps past 15 to 0 once.
    bool rising = !clock->outputBit;
    clock->timer_callback();
    if (rising) count = (count + 1) & 15;
    EXPECT_EQ(count, shown->getInputValue());
    EXPECT_EQ(count, bits->getInputValue());
  }
}

TEST_F(ExamplesTest, SevenSegmentDecoderLightsTheHexDigits) {
  ToplevelCircuit c;
  load(c, "tutorials", "siebensegment");
  Switch* number = dynamic_cast<Switch*>(c.findChildByName("zahl"));
  CircuitChild* segments = c.findChildByName("segmente");
  CircuitChild* digit = c.findChildByName("vergleich");
  ASSERT_NE(nullptr, number);
  for (unsigned v = 0; v < 16; ++v) {
    SCOPED_TRACE(v);
    for (int bit = 0; bit < 4; ++bit)
      if ((number->getValue(bit) != 0) != ((v >> bit & 1) != 0)) number->toogleValue(bit);
    c.update();
    EXPECT_EQ(v, digit->getInputValue());
    std::string lit;
    // The display's inputs are named "0" to "6", and withNumber with an empty base gives exactly
    // these names.
    for (int s = 0; s < 7; ++s) lit += segments->getInputValue(withNumber("", s)) ? '1' : '0';
    EXPECT_EQ(kSegments[v], lit);
  }
}

TEST_F(ExamplesTest, RamDemoReadsAndWrites) {
  ToplevelCircuit c;
  load(c, "tutorials", "ram_demo");
  Switch* address = dynamic_cast<Switch*>(c.findChildByName("adresse"));
  Switch* data = dynamic_cast<Switch*>(c.findChildByName("daten"));
  Switch* write = dynamic_cast<Switch*>(c.findChildByName("schreiben"));
  CircuitChild* shown = c.findChildByName("wert");
  ASSERT_TRUE(address && data && write && shown);
  // The switch is set bit by bit over its own size, and the circuit is updated so that the RAM's
  // output reaches the display.
  auto setSwitch = [&c](Switch* s, unsigned v) {
    for (int bit = 0; bit < s->size; ++bit)
      if ((s->getValue(bit) != 0) != ((v >> bit & 1) != 0)) s->toogleValue(bit);
    c.update();
  };
  for (unsigned a = 0; a < 16; ++a) {
    setSwitch(address, a);
    EXPECT_EQ(15 - a, shown->getInputValue()) << a;
  }
  setSwitch(address, 3);
  setSwitch(data, 9);
  // Setting the data alone writes nothing: address 3 still shows its initial 12.
  EXPECT_EQ(12u, shown->getInputValue());
  setSwitch(write, 1);
  setSwitch(write, 0);  // the falling edge writes
  EXPECT_EQ(9u, shown->getInputValue());
  setSwitch(address, 4);
  // The write touched only address 3; address 4 still holds its initial 11.
  EXPECT_EQ(11u, shown->getInputValue());
  setSwitch(address, 3);
  EXPECT_EQ(9u, shown->getInputValue());
}

}  // namespace
