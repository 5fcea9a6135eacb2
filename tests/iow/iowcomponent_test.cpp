// The "iow" element against the stand-in board: modes, writer slot, pins, input reports through
// the main loop into the circuit, output reports, unplugging, circuit files.
#include "iow/IOWComponent.h"

#include "core/App.h"
#include "core/Complex2.h"
#include "iow/IOWFactory.h"
#include "iow/IOWarrior.h"
#include "model/ComponentFactory.h"
#include "model/Components.h"
#include "model/ToplevelCircuit.h"
#include "tests/common/TestSupport.h"

#include "StandInBoard.h"

#include <memory>
#include <regex>

using standin::Board;
using standin::Bytes;
using standin::StdoutCapture;

namespace {

// Each message is compared verbatim with what reaches std::cerr. notAvailable follows an element
// whose shared device did not open. noHardware follows an element that got no device at all, and
// also a mode change on such an element. secondWriter follows a second element asking to write.
const char* const noHardware = "Es steht keine Hardware für die IOW-Komponente zur Verfügung!\n";
const char* const notAvailable = "IOW-Hardware nicht verfügbar.\n";
const char* const secondWriter =
    "Mehr als eine schreibende IOW-Komponente ist nicht erlaubt: Es wird auf 'Nur Lesen' "
    "gestellt.\n";

// Collects what the main thread writes to the error stream.
class CerrCapture {
 public:
  // The string stream is declared before old, so it already exists when its buffer replaces
  // std::cerr's here. The destructor restores the saved buffer, so nothing written later lands in
  // a dead stream.
  CerrCapture() : old(std::cerr.rdbuf(text.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old); }
  // What was written since the last call.
  std::string take() {
    // Emptying the stream after reading means each call returns only the lines written since the
    // previous one, so a test can check messages step by step.
    std::string s = text.str();
    text.str("");
    return s;
  }

 private:
  std::ostringstream text;
  std::streambuf* old;
};

// Outputs are listed before inputs, so "Lesen & Schreiben" gives out0 to out7 followed by in0 to
// in7, the order the tests expect.
std::vector<std::string> pinNames(const CircuitChild& e) {
  std::vector<std::string> names;
  for (const CircuitOutput* p : e.outputs) names.push_back(p->name);
  for (const CircuitInput* p : e.inputs) names.push_back(p->name);
  return names;
}

std::vector<std::string> numbered(const std::string& base) {
  std::vector<std::string> v;
  for (int k = 0; k < 8; ++k) v.push_back(base + std::to_string(k));
  return v;
}

// Taking a by value leaves both arguments unchanged, so numbered("out") + numbered("in") builds
// the expected sixteen names.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class IOWComponentTest : public ::testing::Test {
 protected:
  // The "iow" type is registered anew for every test and unregistered in TearDown. The thread
  // count taken here is what TearDown expects to see again once every reader has ended.
  void SetUp() override {
    Glib::init();
    baseThreads = standin::threadCount();
    IOWComponent::registerType();
    CircuitChild::simtyp = 0;
  }
  void TearDown() override {
    // The circuits are destroyed first, which hands their devices back to the factory. Only then
    // can the registry be empty and the reader threads be gone.
    top.reset();
    other.reset();
    EXPECT_TRUE(IOWFactory::m_IOWs.empty());
    EXPECT_TRUE(standin::threadsBackTo(baseThreads));
    ComponentFactory::unregisterType("iow");
  }

  IOWComponent* addIOW(ToplevelCircuit& c, const std::string& name = "") {
    // The element is placed at 0,0. The cast gives nullptr if the factory made no element of this
    // class.
    return dynamic_cast<IOWComponent*>(c.addComponent("iow", name, 0, 0));
  }

  // Sets the mode text and applies it, as the property dialog does.
  static void setMode(IOWComponent* e, const std::string& text) {
    e->mode->value = text;
    e->on_propertyChanged();
  }

  Board board;  // outlives the circuits
  StdoutCapture out;
  CerrCapture err;
  std::unique_ptr<ToplevelCircuit> top{new ToplevelCircuit()};
  std::unique_ptr<ToplevelCircuit> other{new ToplevelCircuit()};
  int baseThreads = 0;
};

TEST_F(IOWComponentTest, FactoryMakesTheElementWithReadOnlyDefault) {
  IOWComponent* e = addIOW(*top);
  ASSERT_NE(nullptr, e);
  // An empty name is replaced by the type followed by a number.
  EXPECT_EQ("iow_0", e->name);
  EXPECT_EQ("iow", e->type);
  EXPECT_EQ(top.get(), e->parent);
  EXPECT_EQ("", err.take());
  EXPECT_EQ(e->mode, e->properties.get_selection("mode"));
  EXPECT_TRUE(e->mode->byIndex);
  EXPECT_EQ((std::vector<std::string>{" - ", "Lesen & Schreiben", "Nur Lesen", "Nur Schreiben"}),
            e->mode->options);
  // The default, index 2, is read-only, so there are eight outputs and no inputs. The device is
  // opened and its reader started as soon as the element exists.
  EXPECT_EQ("Nur Lesen", e->mode->value);
  EXPECT_EQ(2, e->modeIndex);
  EXPECT_FALSE(e->isWriter);
  EXPECT_EQ(numbered("out"), pinNames(*e));
  ASSERT_NE(nullptr, e->device);
  EXPECT_TRUE(e->device->isOpen());
  EXPECT_TRUE(e->device->isRunning());

  UiTextMap map;
  e->provideUiText(map);
  // The mode property carries the label "Modus" and an empty second text.
  EXPECT_EQ(std::make_pair(std::string("Modus"), std::string()), map["/mode"]);
  EXPECT_EQ(1u, map.count("/description"));
}

TEST_F(IOWComponentTest, WithoutHardwareTheElementStillWorks) {
  board.present = false;
  IOWComponent* a = addIOW(*top);
  // The device is registered although it did not open, so this element still holds a pointer to
  // it.
  EXPECT_EQ(notAvailable, err.take());
  ASSERT_NE(nullptr, a->device);  // given, but not open
  EXPECT_EQ(numbered("out"), pinNames(*a));

  // Device 0 belongs to the first circuit: the second gets none.
  IOWComponent* b = addIOW(*other);
  EXPECT_EQ(std::string(notAvailable) + noHardware, err.take());
  EXPECT_EQ(nullptr, b->device);
  EXPECT_EQ(numbered("out"), pinNames(*b));
  // With no input report and no device, update leaves every output at 0.
  top->update();
  other->update();
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(0, a->outputs[k]->value);
    EXPECT_EQ(0, b->outputs[k]->value);
  }
  // Without a device every mode but " - " says so.
  struct Case {
    const char* mode;
    std::string line;
  } cases[] = {{"Lesen & Schreiben", noHardware}, {"Nur Schreiben", noHardware},
               {" - ", ""},                        {"Nur Lesen", noHardware},
               {"gibt es nicht", noHardware},       {"auch nicht", ""}};
  for (const Case& c : cases) {
    setMode(b, c.mode);
    EXPECT_EQ(c.line, err.take()) << c.mode;
  }
  EXPECT_TRUE(pinNames(*b).empty());
  EXPECT_EQ(-1, b->modeIndex);
  EXPECT_FALSE(b->isWriter);
}

TEST_F(IOWComponentTest, ModesSetPinsAndTheSingleWriterSlot) {
  IOWComponent* a = addIOW(*top);
  IOWComponent* b = addIOW(*top);
  // Both elements belong to one circuit and so share one device, counted twice.
  EXPECT_EQ(a->device, b->device);
  EXPECT_EQ(2, a->device->refCount);
  IOWarrior* dev = a->device;
  Switch* sw = dynamic_cast<Switch*>(top->addComponent("switch", "sw", 0, 0));
  ASSERT_NE(nullptr, sw);
  err.take();

  setMode(a, "Lesen & Schreiben");
  EXPECT_EQ(numbered("out") + numbered("in"), pinNames(*a));
  EXPECT_TRUE(a->isWriter);
  EXPECT_EQ(a, dev->writer);

  setMode(b, "Lesen & Schreiben");
  // The refused element is not left in its requested mode. Its mode text and index fall back to
  // read-only and it keeps only its eight outputs.
  EXPECT_EQ(secondWriter, err.take());
  EXPECT_EQ("Nur Lesen", b->mode->value);
  EXPECT_EQ(2, b->modeIndex);
  EXPECT_FALSE(b->isWriter);
  EXPECT_EQ(numbered("out"), pinNames(*b));
  EXPECT_EQ(a, dev->writer);

  // Outputs go, inputs stay with their connections.
  top->connect("sw.o0", "iow_0.in0");
  CircuitInput* in0 = a->inputs[0];
  ASSERT_EQ(sw->outputs[0], in0->source);
  // Going from read-write to write-only removes the outputs but keeps the same input objects, so
  // the switch still feeds in0.
  setMode(a, "Nur Schreiben");
  EXPECT_EQ(numbered("in"), pinNames(*a));
  EXPECT_EQ(in0, a->inputs[0]);
  EXPECT_EQ(sw->outputs[0], in0->source);
  EXPECT_EQ(a, dev->writer);

  // The same mode again changes nothing and says nothing.
  setMode(a, "Nur Schreiben");
  EXPECT_EQ(in0, a->inputs[0]);
  EXPECT_EQ("", err.take());

  setMode(a, " - ");
  EXPECT_TRUE(pinNames(*a).empty());
  // " - " removes the inputs too, and their connection is dropped on the switch's side as well.
  EXPECT_TRUE(sw->outputs[0]->targets.empty());
  EXPECT_EQ(nullptr, dev->writer);
  EXPECT_FALSE(a->isWriter);

  setMode(a, "Nur Schreiben");
  setMode(a, "kein Modus");  // a text that is none of the options frees the slot, drops all pins
  EXPECT_EQ(-1, a->modeIndex);
  EXPECT_TRUE(pinNames(*a).empty());
  EXPECT_EQ(nullptr, dev->writer);
  EXPECT_EQ("", err.take());
}

TEST_F(IOWComponentTest, DeletedWriterFreesTheSlotForTheNextModeChange) {
  // Both elements share the device. a holds the slot and b was set back to read-only.
  IOWComponent* a = addIOW(*top);
  IOWComponent* b = addIOW(*top);
  IOWarrior* dev = a->device;
  setMode(a, "Nur Schreiben");
  setMode(b, "Lesen & Schreiben");
  ASSERT_EQ(a, dev->writer);
  top->removeComponent(a);
  EXPECT_EQ(nullptr, dev->writer);
  EXPECT_EQ(1, dev->refCount);
  // The slot stays free: b must ask again through a mode change to become the writer.
  EXPECT_FALSE(b->isWriter);  // not handed over
  setMode(b, "Lesen & Schreiben");
  EXPECT_TRUE(b->isWriter);
  EXPECT_EQ(b, dev->writer);
}

TEST_F(IOWComponentTest, InputReportWakesTheMainLoopAndDrivesTheCircuit) {
  IOWComponent* e = addIOW(*top);
  Indicator* ind = dynamic_cast<Indicator*>(top->addComponent("8indicator", "ind", 0, 0));
  ASSERT_NE(nullptr, ind);
  for (int k = 0; k < 8; ++k)
    top->connect("iow_0.out" + std::to_string(k), "ind.i" + std::to_string(k));
  top->update();
  // The indicator reads 0 because the element shows 0 on every output until the first report
  // arrives.
  EXPECT_EQ(0u, ind->getInputValue());  // no report yet: every output 0

  std::vector<int> codes;
  top->signal_notification.connect(
      [&](int code, const std::string& text, void* data) {
        // The circuit's notification carries only the code, with empty text and null data.
        EXPECT_EQ("", text);
        EXPECT_EQ(nullptr, data);
        codes.push_back(code);
      });
  // Port 0 with bit 0 low: out0 reads 1, the others 0.
  ASSERT_TRUE(board.send({0xFE, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(standin::pumpUntil([&] { return !codes.empty(); }));
  EXPECT_EQ(std::vector<int>{NOTIFY_CHANGED}, codes);
  EXPECT_EQ(1, e->outputs[0]->value);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(0, e->outputs[k]->value) << k;
  EXPECT_EQ(1u, ind->getInputValue());

  // Only port 0 counts; bits of other ports do not reach the pins.
  ASSERT_TRUE(board.send({0x5A, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(standin::pumpUntil([&] { return codes.size() == 2; }));
  // The port-0 bits are inverted: 0x5A becomes 0xA5 on out0 to out7.
  EXPECT_EQ(0xA5u, ind->getInputValue());
  // Names that are not one of the eight outputs read as 0.
  EXPECT_EQ(0, e->calculateOutputValue("out8"));
  EXPECT_EQ(0, e->calculateOutputValue("x"));
}

TEST_F(IOWComponentTest, EveryComponentOfTheCircuitReactsToOneReport) {
  IOWComponent* a = addIOW(*top);
  IOWComponent* b = addIOW(*top);
  int notes = 0;
  top->signal_notification.connect([&](int, const std::string&, void*) { ++notes; });
  ASSERT_TRUE(board.send({0x7F, 0xFF, 0xFF, 0xFF}));
  // One report produces one notification per element. The extra pump shows that no third one
  // follows.
  ASSERT_TRUE(standin::pumpUntil([&] { return notes == 2; }));
  standin::pump();
  EXPECT_EQ(2, notes);
  EXPECT_EQ(1, a->outputs[7]->value);
  EXPECT_EQ(1, b->outputs[7]->value);
}

TEST_F(IOWComponentTest, TheWriterDrivesPort3Inverted) {
  IOWComponent* w = addIOW(*top);
  IOWComponent* r = addIOW(*top);
  Switch* sw = dynamic_cast<Switch*>(top->addComponent("8switch", "sw", 0, 0));
  setMode(w, "Nur Schreiben");
  setMode(r, "Nur Lesen");
  for (int k = 0; k < 8; ++k)
    top->connect("sw.o" + std::to_string(k), "iow_0.in" + std::to_string(k));
  board.drain();

  // Switch bit 0 set gives the value 1, and the writer sends it inverted as 0xFE in the fourth
  // byte. The last report is checked because an update may write more than one.
  sw->toogleValue(0);
  top->update();
  std::vector<Bytes> reports = board.drain();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFE}), reports.back());
  EXPECT_EQ(1UL, w->device->outVal);

  // Bits 0 and 7 together give 0x81, sent inverted as 0x7E.
  sw->toogleValue(7);
  top->update();
  reports = board.drain();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0x7E}), reports.back());

  // Without the slot nothing is written.
  setMode(w, " - ");
  setMode(r, "Lesen & Schreiben");
  board.drain();
  setMode(w, "Nur Schreiben");
  EXPECT_FALSE(w->isWriter);
  for (int k = 0; k < 8; ++k)
    top->connect("sw.o" + std::to_string(k), "iow_0.in" + std::to_string(k));
  top->update();
  w->on_input_changed("in0");
  EXPECT_TRUE(board.drain().empty());
  r->on_input_changed("in0");  // the writer writes on every call
  // r's inputs are not connected, yet the call still produces exactly one report.
  EXPECT_EQ(1u, board.drain().size());
}

TEST_F(IOWComponentTest, UnpluggedBoardLeavesTheLastInputAndWritesNothing) {
  IOWComponent* e = addIOW(*top);
  setMode(e, "Lesen & Schreiben");
  int notes = 0;
  top->signal_notification.connect([&](int, const std::string&, void*) { ++notes; });
  ASSERT_TRUE(board.send({0xFD, 0xFF, 0xFF, 0xFF}));
  // 0xFD, inverted, sets bit 1, so out1 holds 1 after the unplug.
  ASSERT_TRUE(standin::pumpUntil([&] { return notes == 1; }));
  board.unplug();
  ASSERT_TRUE(standin::pumpUntil([&] { return !e->device->isRunning(); }));
  EXPECT_FALSE(e->device->isOpen());
  e->update();
  EXPECT_EQ(1, e->outputs[1]->value);
  e->inputs[0]->setValue(1);
  e->on_input_changed("in0");  // writes to the closed device do nothing
  EXPECT_EQ(1, notes);
  // A new element of the circuit finds the device closed.
  err.take();
  // The device is still registered but closed, so the new element gets it and reports it
  // unavailable.
  addIOW(*top);
  EXPECT_EQ(notAvailable, err.take());
}

TEST_F(IOWComponentTest, ModeIsStoredByPositionInCircuitFiles) {
  const std::string dir = testsupport::makeTempDir("iowfile");
  IOWComponent* e = addIOW(*top, "board");
  setMode(e, "Nur Schreiben");
  ASSERT_TRUE(top->saveFile(dir + "/w.cir"));
  const std::string text = testsupport::readFile(dir + "/w.cir");
  std::smatch m;
  // Group 1 runs up to the ">" before the stored index. The replace below puts another digit at
  // that place, right after the group.
  const std::regex stored("(name=\"mode\"[^>]*>)3<");
  ASSERT_TRUE(std::regex_search(text, m, stored)) << text;
  top.reset();

  struct Case {
    const char* stored;
    const char* mode;
    size_t pins;
  } cases[] = {{"3", "Nur Schreiben", 8}, {"1", "Lesen & Schreiben", 16}, {"0", "Nur Lesen", 8},
               {"2", "Nur Lesen", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string changed = text;
    changed.replace(m.position(0) + m.length(1), 1, c.stored);
    testsupport::writeFile(dir + "/r.cir", changed);
    ToplevelCircuit loaded;
    ASSERT_TRUE(loaded.loadFile(dir + "/r.cir")) << err.take();
    IOWComponent* l = dynamic_cast<IOWComponent*>(loaded.findChildByName("board"));
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(c.mode, l->mode->value);
    EXPECT_EQ(c.pins, pinNames(*l).size());
  }
}

// Circuits with several elements come and go while reports arrive and the board is pulled: no
// reader thread stays behind and no device stays registered.
TEST_F(IOWComponentTest, StressCircuitsComeAndGoLeavingNoThread) {
  for (int i = 0; i < 25; ++i) {
    // Each round uses a fresh board whose reader polls often. Rounds mix writer mode, pumping,
    // unplugging and removing an element. The board is destroyed only after the checks, so it
    // outlives the circuit.
    std::unique_ptr<Board> b(new Board(4, 5));
    std::unique_ptr<ToplevelCircuit> c(new ToplevelCircuit());
    IOWComponent* first = addIOW(*c);
    addIOW(*c);
    if (i % 2) setMode(first, "Lesen & Schreiben");
    b->send({static_cast<std::uint8_t>(i), 0, 0, 0});
    if (i % 3 == 0) standin::pump();
    if (i % 4 == 1) b->unplug();
    if (i % 5 == 2) c->removeComponent(first);
    standin::pump();
    c.reset();
    EXPECT_TRUE(IOWFactory::m_IOWs.empty()) << i;
    EXPECT_TRUE(standin::threadsBackTo(baseThreads)) << i;
    b.reset();
  }
  // The messages of the rounds are thrown away, since their content depends on the order of
  // events.
  err.take();
}

}  // namespace
