/*
 * Tests a clock component and a RAM component. The clock tests put a clock and a NOT gate in one
 * container and wire the clock's output to the gate's input. They run the GLib main loop so the
 * clock's timeout fires, and record each change notification the container sends, along with the
 * probe's input value at that moment. The RAM tests set pins with setInput and then call
 * on_input_changed, as the engine does. Properties are changed by setting them and calling
 * on_propertyChanged, and a parameterized table checks how content text is parsed and written
 * back.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glibmm/init.h>
#include <glibmm/main.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/CircuitContainer.h"
#include "model/ClockComponent.h"
#include "model/Components.h"
#include "model/RAMComponent.h"
#include "tests/common/TestSupport.h"

namespace {

// In ms: what has to come comes within this on a loaded machine too.
const int kPatience = testsupport::kPatienceSeconds * 1000;

// Runs the default main loop for about ms milliseconds, or until stop() answers true.
void runLoop(int ms, const std::function<bool()>& stop = nullptr) {
  // A fresh loop on the default context, so timeouts attached to that context, including the poll
  // below, are dispatched while it runs.
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
  // Deadline in microseconds, the unit g_get_monotonic_time counts in; ms = 80 gives 80000 µs past
  // now.
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  // Polls every 2 ms. Calling quit from inside a callback makes loop->run() return, and returning
  // true keeps the poll armed until the disconnect below.
  sigc::connection poll = Glib::signal_timeout().connect(
      [&]() {
        if (g_get_monotonic_time() >= end || (stop && stop())) loop->quit();
        return true;
      },
      2);
  loop->run();
  // The lambda captures the local loop and end by reference, so it must never fire after this
  // function returns.
  poll.disconnect();
}

class ClockTest : public ::testing::Test {
 protected:
  ClockTest() : top("top", nullptr, true) {
    // Initialises glibmm before any component that may use its signals or timers is built.
    Glib::init();
    clock = new ClockComponent("clock_0", &top);
    probe = new GateComponent("probe", &top, GATE_NOT, 1);
    top.addComponent(clock);
    top.addComponent(probe);
    // Wires the clock output to the NOT gate's only input, so the probe's input shows what the
    // container's run delivered.
    top.connect("clock_0.o", "probe.a");
    // Each notification must be a plain change with empty text and null data. The handler records
    // its time and the probe's input value.
    top.signal_notification.connect([this](int code, const std::string& text, void* data) {
      EXPECT_EQ(code, NOTIFY_CHANGED);
      EXPECT_EQ(text, "");
      EXPECT_EQ(data, nullptr);
      notes.push_back(g_get_monotonic_time());
      seen.push_back(probe->inputs[0]->value);
    });
  }

  // Sets both properties and then calls on_propertyChanged, as a confirmed dialog would. The clock
  // decides from the new values whether to start, stop or restart its timer.
  void setRun(bool run, int interval) {
    clock->properties.set_bool("run", run);
    clock->properties.set_int("interval", interval);
    clock->on_propertyChanged();
  }

  CircuitContainer top;
  ClockComponent* clock;
  GateComponent* probe;
  std::vector<gint64> notes;           // time of each notification
  std::vector<unsigned short> seen;    // the probe's input at each notification
};

}  // namespace

TEST_F(ClockTest, Defaults) {
  EXPECT_EQ(clock->type, "clock");
  ASSERT_EQ(clock->outputs.size(), 1u);
  EXPECT_EQ(clock->outputs[0]->name, "o");
  EXPECT_TRUE(clock->inputs.empty());
  EXPECT_EQ(clock->properties.get_int("interval"), 500);
  EXPECT_FALSE(clock->properties.get_bool("run"));
  EXPECT_FALSE(clock->timerConnection.connected());
  EXPECT_EQ(clock->calculateOutputValue("o"), 0);
  UiTextMap m;
  clock->provideUiText(m);
  EXPECT_EQ(m["/interval"], std::make_pair(std::string("Intervall (ms)"),
                                           std::string("Intervall in Millisekunden.")));
  EXPECT_EQ(m["/run"], std::make_pair(std::string("Aktiv"), std::string("Taktgeber aktivieren.")));
}

// An interval of 5 is raised to 20, both in the stored property and in the member the timer uses.
TEST_F(ClockTest, ShortIntervalIsRaisedAndTicksSimulateTheParent) {
  setRun(true, 5);
  EXPECT_EQ(clock->properties.get_int("interval"), 20);
  EXPECT_EQ(clock->interval, 20);
  EXPECT_TRUE(clock->timerConnection.connected());
  EXPECT_TRUE(notes.empty());  // stopping a clock that did not run reports nothing

  // Waits for four ticks or for the patience limit, whichever comes first. This lets a slow
  // machine still pass without making a fast one wait.
  runLoop(kPatience, [this]() { return notes.size() >= 4; });
  ASSERT_GE(notes.size(), 4u);
  // Each tick inverts the output, first to 1, and the parent's run carries it to the probe.
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], (k % 2 == 0) ? 1 : 0) << k;
}

TEST_F(ClockTest, StopResetsOutputAndSimulatesOnce) {
  setRun(true, 20);
  runLoop(kPatience, [this]() { return !notes.empty(); });
  // After the first tick the output bit has been inverted from 0 to 1.
  ASSERT_EQ(clock->outputBit, true);
  notes.clear();
  seen.clear();

  // Stopping clears the bit and triggers exactly one run, so the probe sees 0 once.
  setRun(false, 20);
  EXPECT_FALSE(clock->timerConnection.connected());
  EXPECT_FALSE(clock->outputBit);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(seen[0], 0);

  // 80 ms is four 20 ms intervals, so a timer that survived the stop would have added
  // notifications.
  runLoop(80);
  EXPECT_EQ(notes.size(), 1u);  // no further ticks

  seen.clear();
  // A restart begins from output 0 again, so the first tick delivers 1.
  setRun(true, 20);
  runLoop(kPatience, [this]() { return !seen.empty(); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], 1);
}

TEST_F(ClockTest, UnchangedPropertiesNeitherRestartNorReset) {
  setRun(true, 20);
  runLoop(kPatience, [this]() { return !notes.empty(); });
  // A copy of the connection stays valid to query after the clock's own member may have been
  // replaced.
  sigc::connection before = clock->timerConnection;
  std::size_t count = notes.size();
  bool bit = clock->outputBit;
  // Run and interval are unchanged here, so this call must not restart the timer, reset the bit or
  // simulate.
  clock->on_propertyChanged();
  EXPECT_EQ(notes.size(), count);
  EXPECT_EQ(clock->outputBit, bit);
  EXPECT_TRUE(before.connected());
}

TEST_F(ClockTest, IntervalChangeRestartsWithOutputZero) {
  setRun(true, 20);
  runLoop(kPatience, [this]() { return !notes.empty(); });
  ASSERT_TRUE(clock->outputBit);
  // Copied before the change, so the test can tell the old timer was disconnected rather than
  // reused.
  sigc::connection before = clock->timerConnection;
  setRun(true, 30);
  EXPECT_FALSE(before.connected());
  EXPECT_TRUE(clock->timerConnection.connected());
  EXPECT_FALSE(clock->outputBit);
  EXPECT_EQ(clock->interval, 30);
}

TEST_F(ClockTest, DestroyDisconnectsTheTimer) {
  setRun(true, 20);
  sigc::connection timer = clock->timerConnection;
  ASSERT_TRUE(timer.connected());
  std::size_t count = notes.size();
  // The clock is taken out of the container's child list before it is freed, so the container no
  // longer holds its pointer.
  top.children.remove(clock);
  delete clock;
  EXPECT_FALSE(timer.connected());
  EXPECT_EQ(notes.size(), count);  // no re-simulation on destroy
  runLoop(80);                     // a dangling timeout would touch freed memory here
  EXPECT_EQ(notes.size(), count);
}

// ---------------------------------------------------------------------------------------------
// RAM

namespace {

// Drives A0 up to A(addrBits−1) from the bits of a, with bit 0 on A0; a = 10 with four bits sets
// A1 and A3.
void setAddress(RAMComponent& ram, unsigned int a) {
  for (unsigned int k = 0; k < ram.addrBits; ++k)
    ram.setInput("A" + std::to_string(k), (a >> k) & 1u);
}
// Same as setAddress for the data pins in0 up to in(itemBits−1).
void setData(RAMComponent& ram, unsigned int d) {
  for (unsigned int k = 0; k < ram.itemBits; ++k)
    ram.setInput("in" + std::to_string(k), (d >> k) & 1u);
}
// The engine calls on_input_changed after a pin took its value.
void strobe(RAMComponent& ram, unsigned short s) {
  ram.setInput("S", s);
  ram.on_input_changed("S");
}
// The A0 notification makes the RAM take the new address before the strobe. The rising then
// falling strobe performs the write, because only the falling edge stores.
void writeWord(RAMComponent& ram, unsigned int a, unsigned int d) {
  setAddress(ram, a);
  setData(ram, d);
  ram.on_input_changed("A0");
  strobe(ram, 1);
  strobe(ram, 0);
}
// Rebuilds a word from the out pins, out0 being bit 0.
unsigned int outputs(RAMComponent& ram) {
  unsigned int v = 0;
  for (unsigned int k = 0; k < ram.itemBits; ++k)
    v |= static_cast<unsigned int>(ram.calculateOutputValue("out" + std::to_string(k))) << k;
  return v;
}

// The content text for n zero words, each followed by a space, as the RAM writes it.
std::string zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "0 ";
  return s;
}

class ErrCapture {
 public:
  // buf is declared before old, so it is already built when old's initializer gives its buffer to
  // std::cerr. The destructor puts the previous buffer back.
  ErrCapture() : old(std::cerr.rdbuf(buf.rdbuf())) {}
  ~ErrCapture() { std::cerr.rdbuf(old); }
  std::string text() const { return buf.str(); }

 private:
  std::ostringstream buf;
  std::streambuf* old;
};

}  // namespace

TEST(RAM, FactoryDefaults) {
  RAMComponent ram("ram_0", nullptr, 4, 4);
  EXPECT_EQ(ram.type, "ram");
  // Four address bits give 2^4 = 16 words.
  EXPECT_EQ(ram.wordCount, 16u);
  EXPECT_EQ(ram.properties.get_string("content"), zeros(16));
  std::vector<std::string> in, out;
  for (CircuitInput* p : ram.inputs) in.push_back(p->name);
  for (CircuitOutput* p : ram.outputs) out.push_back(p->name);
  // Pin order is address bits, then data bits, then the strobe.
  EXPECT_EQ(in, (std::vector<std::string>{"A0", "A1", "A2", "A3", "in0", "in1", "in2", "in3", "S"}));
  EXPECT_EQ(out, (std::vector<std::string>{"out0", "out1", "out2", "out3"}));
  EXPECT_EQ(ram.properties.get_int("addr-bits"), 4);
  EXPECT_EQ(ram.properties.get_int("item-bits"), 4);
  EXPECT_FALSE(ram.properties.get_bool("writeback"));
  EXPECT_FALSE(ram.properties.get_bool("multipin"));
  UiTextMap m;
  ram.provideUiText(m);
  EXPECT_EQ(m["/content"].second, "Speicher-Inhalt: Hexadezimal, Leerzeichengetrennt.");
  EXPECT_EQ(m["/writeback"].first, "Zurückschreiben");
  EXPECT_EQ(m["/item-bits"].first, "Inhalt-Bits");
}

struct ContentCase {
  unsigned int addrBits;
  std::string start;  // content applied first
  std::string text;   // content applied then
  // The memory expected after both texts are applied.
  std::vector<uint32_t> words;
  // The content text expected after the RAM re-renders its memory.
  std::string written;
};

class RAMContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(RAMContent, ReadAndWriteBack) {
  const ContentCase& c = GetParam();
  RAMComponent ram("ram", nullptr, c.addrBits, 8);
  // The optional start content lets a case check which words a shorter second text leaves
  // untouched.
  if (!c.start.empty()) {
    ram.properties.set_string("content", c.start);
    ram.on_propertyChanged();
  }
  ram.properties.set_string("content", c.text);
  ram.on_propertyChanged();
  EXPECT_EQ(ram.memory, c.words) << c.text;
  EXPECT_EQ(ram.properties.get_string("content"), c.written);
  EXPECT_EQ(ram.contentText, c.written);
}

// The rows show the parsing rules. Hex is read without regard to case, with any whitespace between
// words and an optional 0x prefix. A text that ends after a space stores 0 in the next word only.
// A bad token zeroes it and every later word. Nine hex digits saturate at ffffffff. Words beyond
// wordCount are ignored. Output is lowercase, without leading zeros and with a space after each
// word.
INSTANTIATE_TEST_SUITE_P(
    Texts, RAMContent,
    ::testing::Values(
        ContentCase{2, "", "ff 10 zz 3 ", {255, 16, 0, 0}, "ff 10 0 0 "},
        ContentCase{2, "", "1 2 3 4 ", {1, 2, 3, 4}, "1 2 3 4 "},
        ContentCase{2, "", "A\tB\nc  D", {10, 11, 12, 13}, "a b c d "},
        // The attempt that meets the end stores 0; the words after it keep their values.
        ContentCase{2, "9 9 9 9 ", "1 ", {1, 0, 9, 9}, "1 0 9 9 "},
        ContentCase{2, "9 9 9 9 ", "1", {1, 9, 9, 9}, "1 9 9 9 "},
        ContentCase{2, "9 9 9 9 ", "", {0, 9, 9, 9}, "0 9 9 9 "},
        ContentCase{2, "9 9 9 9 ", "1 x 5 6 ", {1, 0, 0, 0}, "1 0 0 0 "},
        ContentCase{2, "", "1ff 0x1F 00 12345678 ", {0x1ff, 0x1f, 0, 0x12345678},
                    "1ff 1f 0 12345678 "},
        ContentCase{2, "", "123456789 1 ", {0xffffffffu, 1, 0, 0}, "ffffffff 1 0 0 "},
        ContentCase{2, "", "1 2 3 4 5 6 ", {1, 2, 3, 4}, "1 2 3 4 "},
        ContentCase{1, "", "7 8 ", {7, 8}, "7 8 "}));

TEST(RAM, AddressBitsReadAWord) {
  RAMComponent ram("ram", nullptr, 4, 4);
  ram.properties.set_string("content", "0 1 2 3 4 5 6 7 8 9 a b c d e f ");
  ram.on_propertyChanged();
  ram.setInput("A3", 1);
  ram.setInput("A2", 0);
  ram.setInput("A1", 1);
  ram.setInput("A0", 0);
  // Any address pin name triggers a re-read. A3..A0 = 1010 selects word 10, whose text is "a".
  ram.on_input_changed("A1");
  EXPECT_EQ(ram.dataWord, 10u);
  EXPECT_EQ(outputs(ram), 10u);
}

TEST(RAM, WriteOnFallingEdgeOnly) {
  RAMComponent ram("ram", nullptr, 4, 4);
  setAddress(ram, 3);
  setData(ram, 0xd);
  ram.on_input_changed("A0");
  strobe(ram, 1);
  EXPECT_EQ(ram.memory[3], 0u);  // rising edge and holding write nothing
  strobe(ram, 1);
  EXPECT_EQ(ram.memory[3], 0u);
  strobe(ram, 0);
  EXPECT_EQ(ram.memory[3], 0xdu);
  EXPECT_EQ(outputs(ram), 0xdu);
  EXPECT_EQ(ram.properties.get_string("content"), zeros(16));  // writeback off

  // Only A2 is set, so the address is 0100 = 4, a word never written.
  setAddress(ram, 4);
  ram.on_input_changed("A2");
  EXPECT_EQ(outputs(ram), 0u);  // the outputs follow the address at once
}

TEST(RAM, WritebackUpdatesContent) {
  RAMComponent ram("ram", nullptr, 2, 4);
  // With writeback on, each stored word is also put back into the content property.
  ram.properties.set_bool("writeback", true);
  ram.on_propertyChanged();
  writeWord(ram, 1, 7);
  EXPECT_EQ(ram.properties.get_string("content"), "0 7 0 0 ");
}

TEST(RAM, ItemBitsChangeKeepsMemoryAndCutsWires) {
  CircuitContainer top("top", nullptr, true);
  RAMComponent* ram = new RAMComponent("ram", &top, 4, 4);
  GateComponent* g = new GateComponent("g", &top, GATE_NOT, 1);
  top.addComponent(ram);
  top.addComponent(g);
  // Connects one input pin and one output pin, so the test can show that an item-bits change cuts
  // wires on both sides.
  top.connect("g.x", "ram.A0");
  top.connect("ram.out0", "g.a");
  writeWord(*ram, 2, 5);

  ram->properties.set_int("item-bits", 8);
  ram->on_propertyChanged();
  EXPECT_TRUE(g->outputs[0]->targets.empty());
  EXPECT_EQ(g->inputs[0]->source, nullptr);
  EXPECT_EQ(ram->memory[2], 5u);
  EXPECT_EQ(ram->outputs.size(), 8u);
  // Four address pins, eight data pins and one strobe.
  EXPECT_EQ(ram->inputs.size(), 4u + 8u + 1u);
}

TEST(RAM, AddressBitsChangeRereadsContent) {
  RAMComponent ram("ram", nullptr, 4, 4);
  ram.properties.set_string("content", "1 2 3 4 5 6 7 8 9 a b c d e f f ");
  ram.on_propertyChanged();
  // Growing from 4 to 5 address bits doubles the memory to 32 words. The content text is read
  // again, so the first 16 words keep their values and the new ones are 0.
  ram.properties.set_int("addr-bits", 5);
  ram.on_propertyChanged();
  ASSERT_EQ(ram.memory.size(), 32u);
  EXPECT_EQ(ram.memory[15], 15u);
  for (int k = 16; k < 32; ++k) EXPECT_EQ(ram.memory[k], 0u);
  EXPECT_EQ(ram.properties.get_string("content"), "1 2 3 4 5 6 7 8 9 a b c d e f f " + zeros(16));
}

TEST(RAM, ZeroAddressBitsNeverReadsNorWrites) {
  RAMComponent ram("ram", nullptr, 4, 4);
  writeWord(ram, 0, 6);
  // With zero address bits there is a single word, 2^0 = 1.
  ram.properties.set_int("addr-bits", 0);
  ram.on_propertyChanged();
  EXPECT_EQ(ram.wordCount, 1u);
  setData(ram, 9);
  strobe(ram, 1);
  strobe(ram, 0);
  // The strobe with data 9 leaves the word at 6, which was stored while the RAM still had four
  // address bits.
  EXPECT_EQ(ram.dataWord, 6u);
  EXPECT_EQ(outputs(ram), 6u);
}

TEST(RAM, WideWordStaysWholeOutputsCutIt) {
  RAMComponent ram("ram", nullptr, 2, 8);
  ram.properties.set_string("content", "1ff 0 0 0 ");
  ram.on_propertyChanged();
  ram.on_input_changed("A0");
  EXPECT_EQ(ram.memory[0], 0x1ffu);
  EXPECT_EQ(ram.properties.get_string("content"), "1ff 0 0 0 ");
  // The word keeps its ninth bit in memory and in the text, but the eight out pins show only its
  // low byte, 0x1ff & 0xff = 0xff.
  EXPECT_EQ(outputs(ram), 0xffu);
}

TEST(RAM, Multipin) {
  RAMComponent ram("ram", nullptr, 4, 8);
  // Multipin replaces the separate address and data pins with one wide pin each, plus the one-bit
  // strobe.
  ram.properties.set_bool("multipin", true);
  ram.on_propertyChanged();
  std::vector<std::string> in;
  for (CircuitInput* p : ram.inputs) in.push_back(p->name + ":" + std::to_string(p->width));
  EXPECT_EQ(in, (std::vector<std::string>{"Adr:4", "in:8", "S:1"}));
  ASSERT_EQ(ram.outputs.size(), 1u);
  EXPECT_EQ(ram.outputs[0]->width, 8);

  ram.setInput("Adr", 9);
  ram.setInput("in", 0xab);
  strobe(ram, 1);
  strobe(ram, 0);
  EXPECT_EQ(ram.memory[9], 0xabu);
  EXPECT_EQ(ram.calculateOutputValue("out"), 0xab);

  ram.properties.set_int("item-bits", 0);
  ram.on_propertyChanged();
  // An item-bits value of 0 still yields a one-bit output pin.
  EXPECT_EQ(ram.outputs[0]->width, 1);  // a width of 0 becomes 1
}

TEST(RAM, BoundsAreRefused) {
  RAMComponent ram("ram", nullptr, 4, 4);
  ErrCapture err;
  // Each refused value leaves the address bits, the stored property and the memory as they were. A
  // message naming the property goes to std::cerr.
  for (int a : {RAMComponent::maxAddrBits + 1, 31, 32, 1000000, -1}) {
    ram.properties.set_int("addr-bits", a);
    ram.on_propertyChanged();
    EXPECT_EQ(ram.addrBits, 4u) << a;
    EXPECT_EQ(ram.properties.get_int("addr-bits"), 4);
    EXPECT_EQ(ram.memory.size(), 16u);
  }
  for (int i : {RAMComponent::maxItemBits + 1, -7}) {
    ram.properties.set_int("item-bits", i);
    ram.on_propertyChanged();
    EXPECT_EQ(ram.itemBits, 4u) << i;
    EXPECT_EQ(ram.properties.get_int("item-bits"), 4);
  }
  EXPECT_NE(err.text().find("Adressbits"), std::string::npos);
  EXPECT_NE(err.text().find("Inhalt-Bits"), std::string::npos);

  ram.properties.set_int("addr-bits", RAMComponent::maxAddrBits);
  ram.properties.set_int("item-bits", RAMComponent::maxItemBits);
  ram.on_propertyChanged();
  // The maximum address width gives 65536 words, so maxAddrBits is 16.
  EXPECT_EQ(ram.memory.size(), 65536u);
  writeWord(ram, 0xffff, 0x80000001u);
  EXPECT_EQ(ram.memory[0xffff], 0x80000001u);
  // 0x80000001 has bits 0 and 31 set.
  EXPECT_EQ(ram.calculateOutputValue("out31"), 1);
  EXPECT_EQ(ram.calculateOutputValue("out63"), 1);  // bit number taken modulo 32

  // The constructor clamps widths above the maximums instead of refusing them.
  RAMComponent big("big", nullptr, 40, 100);
  EXPECT_EQ(big.addrBits, static_cast<uint32_t>(RAMComponent::maxAddrBits));
  EXPECT_EQ(big.itemBits, static_cast<uint32_t>(RAMComponent::maxItemBits));
}
