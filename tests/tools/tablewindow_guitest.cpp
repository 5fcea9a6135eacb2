// The truth table window and the synthesis dialog under X, on real circuit tabs: the rows
// against the term's own evaluation, refreshes from the tab, time-outs and step mode.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/main.h>
#include <gtkmm/toolbutton.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "model/LogicParser.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tests/common/TestSupport.h"
#include "tools/LogicSynth.h"
#include "tools/TableWindow.h"

using testsupport::pumpEvents;
using testsupport::writeFile;

namespace {

// An element with the inputs a (1 bit) and b (2 bits) and the output y = a ^ (bit 1 of b);
// counts its runs.
class Probe : public CircuitChild {
 public:
  // Pins are pushed a, b, y, so a is input 0. In a packed input value a takes bit 0 and b bits 1
  // and 2; setInputValue(3) therefore gives a = 1, b = 1.
  explicit Probe(CircuitContainer* parent) : CircuitChild("probe", parent, "probe", true) {
    inputs.push_back(new CircuitInput(this, "a", 1));
    inputs.push_back(new CircuitInput(this, "b", 2));
    outputs.push_back(new CircuitOutput(this, "y", 1));
  }
  unsigned short calculateOutputValue(const std::string&) override {
    ++runs;
    // Each call counts as one run, so a test can tell how many simulations a table fill cost.
    // Example: a = 1, b = 2 gives bit 1 of b = 1 and y = 0.
    return getInputValue("a") ^ ((getInputValue("b") >> 1) & 1);
  }
  int runs = 0;
};

// Wide outputs with fixed values: 48 output bits, more than a packed value holds.
class WideProbe : public CircuitChild {
 public:
  // The input only makes two rows; the outputs ignore it, so both rows show the same 48 bits.
  explicit WideProbe(CircuitContainer* parent) : CircuitChild("wide", parent, "wide", true) {
    inputs.push_back(new CircuitInput(this, "i", 1));
    for (const char* name : {"p", "q", "r"}) outputs.push_back(new CircuitOutput(this, name, 16));
  }
  unsigned short calculateOutputValue(const std::string& name) override {
    if (name == "p") return 0x0001;
    if (name == "q") return 0x0000;
    return 0x8000;  // r, the last pin: the leftmost output column
  }
};

// A nor gate feeding itself: with c = 0 it never settles, with c = 1 its output is 0.
const char* kOscillator = R"(<?xml version="1.0"?>
<schaltung name="osc" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="c" value="0" pinCount="1"/>
    <out name="y" pinCount="1"/>
    <component name="n" cirid="nor" simulate="1" x="100" y="40"/>
    <connect from="in.c" to="n.a"/>
    <connect from="n.x" to="n.b"/>
    <connect from="n.x" to="out.y"/>
  </circuit>
</schaltung>
)";

using Rows = std::vector<std::vector<std::string>>;

// Reads each store row as strings in the order of w.columns, including the blank column between
// inputs and outputs.
Rows rowsOf(TableWindow& w) {
  Rows rows;
  for (const Gtk::TreeModel::Row& row : w.store->children()) {
    std::vector<std::string> cells;
    for (auto* column : w.columns) cells.push_back(row.get_value(*column));
    rows.push_back(cells);
  }
  return rows;
}

// The visible column titles in view order, e.g. "b 1" for bit 1 of pin b.
std::vector<std::string> titlesOf(TableWindow& w) {
  std::vector<std::string> titles;
  for (Gtk::TreeViewColumn* c : w.listView->get_columns()) titles.push_back(c->get_title());
  return titles;
}

// The table the term itself gives for the circuit's input pins, as the window lays it out.
Rows expectedRows(const std::string& term, CircuitChild& circuit) {
  // Builds each row as the window does: input bits with the highest pin first, an empty separator
  // cell, then the term's value. This assumes 1-bit inputs and a single output.
  Rows rows;
  const unsigned int n = static_cast<unsigned int>(circuit.inputs.size());
  for (unsigned int v = 0; v < (1u << n); ++v) {
    std::map<std::string, bool> values;
    std::vector<std::string> cells;
    for (unsigned int i = 0; i < n; ++i) {
      // Reversing the pin index puts the last pin leftmost. With inputs a, b, c and v = 5 the
      // cells read "1", "0", "1".
      const unsigned int pin = n - 1 - i;
      values[circuit.inputs[pin]->name] = (v >> pin) & 1u;
      cells.push_back((v >> pin) & 1u ? "1" : "0");
    }
    std::string error;
    cells.push_back("");
    cells.push_back(LogicBin::eval(term, values, error) ? "1" : "0");
    rows.push_back(cells);
  }
  return rows;
}

// Writes a picture of the window into LUMOX_SHOT_DIR when that is set.
void screenshot(Gtk::Window& w, const std::string& name) {
  const char* dir = std::getenv("LUMOX_SHOT_DIR");
  // Does nothing unless the directory variable is set and the window has been realized.
  if (!dir || !w.get_window()) return;
  // Let the server deliver the exposes of the last changes before reading the pixels back.
  bool done = false;
  // Blocks in the main loop until the 300 ms timeout fires; done lives on this frame for the whole
  // loop, so the reference capture stays valid.
  Glib::signal_timeout().connect_once([&done]() { done = true; }, 300);
  while (!done) Gtk::Main::iteration(true);
  pumpEvents();
  int width = 0, height = 0;
  w.get_window()->get_size(width, height);
  Glib::RefPtr<Gdk::Pixbuf> shot = Gdk::Pixbuf::create(
      Glib::RefPtr<Gdk::Drawable>(w.get_window()), 0, 0, width, height);
  // A null pixbuf, for example from a failed capture, skips the save.
  if (shot) shot->save(std::string(dir) + "/" + name + ".png", "png");
}

// Answers the next visible dialog from a timeout; act runs on it first.
void answerLater(int response, std::function<void(Gtk::Dialog*)> act) {
  // The counter is shared, so every call of the copied lambda counts toward the same limit.
  auto tries = std::make_shared<int>(0);
  Glib::signal_timeout().connect(
      [response, act, tries]() {
        // Polled every 50 ms. The first visible dialog gets act and then the response, and
        // returning false stops the polling. Otherwise polling stops after kPatienceSeconds × 20
        // tries, i.e. that many seconds.
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          Gtk::Dialog* d = dynamic_cast<Gtk::Dialog*>(w);
          if (!d || !d->get_visible()) continue;
          pumpEvents();
          if (act) act(d);
          // response() ends the blocking run() of that dialog with this code.
          d->response(response);
          return false;
        }
        return ++*tries < testsupport::kPatienceSeconds * 20;
      },
      50);
}

class TableWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = testsupport::makeTempDir("work");
    App::home_lumox_path = work;
    App::cir_path = work + "/cir";
    g_mkdir_with_parents(App::cir_path.c_str(), 0700);
    App::etc_lumox_path = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
    // The main window is created and published as App::pWindow before any tab exists.
    window = std::make_unique<MainWindow>();
    App::pWindow = window.get();
    App::getErrString(true);
    // An on-screen host window whose box receives the tabs under test.
    host.set_default_size(700, 500);
    host.add(box);
    host.show_all();
    pumpEvents();
  }
  void TearDown() override {
    // These settings are static and would leak into later tests, so they are reset here.
    CircuitChild::simtyp = 0;
    CircuitChild::timeoutDelta = savedDelta;
    // The tab is closed before the main window goes away.
    closeTab();
    App::pWindow = nullptr;
    window.reset();
    pumpEvents();
  }

  CircuitTab& newTab() {
    // At most one tab sits in the box at a time. The label is handed to the tab as a raw pointer,
    // so it is kept alive next to it.
    closeTab();
    label = std::make_unique<Gtk::Label>("Neue Schaltung");
    tab = std::make_unique<CircuitTab>(label.get(), Glib::RefPtr<Gtk::UIManager>());
    box.pack_start(*tab);
    tab->show();
    tab->command_open("");
    pumpEvents();
    return *tab;
  }
  void closeTab() {
    if (!tab) return;
    box.remove(*tab);
    // The tab is reset before its label.
    tab.reset();
    label.reset();
    pumpEvents();
  }
  TableWindow* openTable(CircuitChild* element) {
    // Success means exactly one new subwindow. Otherwise, or if that window is not a table, the
    // result is null.
    const std::size_t before = tab->subwindows.size();
    tab->openTableWindow(element);
    pumpEvents();
    if (tab->subwindows.size() != before + 1) return nullptr;
    return dynamic_cast<TableWindow*>(tab->subwindows.back());
  }
  Probe* addProbe() {
    Probe* probe = new Probe(tab->circuit);
    tab->circuit->addComponent(probe);
    return probe;
  }

  std::string work;
  std::unique_ptr<MainWindow> window;
  Gtk::Window host;
  Gtk::VBox box;
  std::unique_ptr<Gtk::Label> label;
  std::unique_ptr<CircuitTab> tab;
  // Read when the fixture is constructed, before any test changes the delay, so TearDown can
  // restore it.
  const long savedDelta = CircuitChild::timeoutDelta;
};

TEST_F(TableWindowTest, ColumnsTitlesAndRowsOfAnElement) {
  newTab();
  Probe* probe = addProbe();
  probe->setInputValue(3);  // a = 1, b = 1
  TableWindow* w = openTable(probe);
  ASSERT_NE(nullptr, w);
  EXPECT_TRUE(w->get_visible());
  EXPECT_EQ("Lumox Wertetabelle: " + probe->getNameRecursive(true), w->get_title());
  // Inputs appear highest pin first with multi-bit widths in parentheses, then an empty slot, then
  // the outputs.
  EXPECT_EQ("|b(2)|a||y", w->signature);
  // A 2-bit pin becomes one column per bit, highest bit first.
  EXPECT_EQ((std::vector<std::string>{"b 1", "b 0", "a", "", "y"}), titlesOf(*w));

  const Rows rows = rowsOf(*w);
  // Three input bits give 8 rows.
  ASSERT_EQ(8u, rows.size());
  for (unsigned int v = 0; v < 8; ++v) {
    const unsigned int a = v & 1u, b = v >> 1;
    const std::string y = (a ^ (b >> 1)) ? "1" : "0";
    EXPECT_EQ((std::vector<std::string>{b & 2 ? "1" : "0", b & 1 ? "1" : "0", a ? "1" : "0", "",
                                        y}),
              rows[v])
        << "row " << v;
  }
  // Row 5: a = 1, b = 2, so the b columns read "1", "0" and y = 1 ^ 1 = 0.
  EXPECT_EQ((std::vector<std::string>{"1", "0", "1", "", "0"}), rows[5]);
  // Left as before, and simulated once more with it.
  EXPECT_EQ(3u, probe->getInputValue());
  EXPECT_EQ(1u, probe->getOutputValue());
  EXPECT_EQ(9, probe->runs);
}

TEST_F(TableWindowTest, ColumnsAreRebuiltOnlyWhenThePinsChange) {
  newTab();
  Probe* probe = addProbe();
  TableWindow* w = openTable(probe);
  ASSERT_NE(nullptr, w);
  using Columns = std::vector<Gtk::TreeViewColumn*>;
  const Columns before = w->listView->get_columns();
  tab->updateAll();
  // The signature is unchanged, so the very same column objects are kept.
  EXPECT_EQ(before, Columns(w->listView->get_columns()));
  EXPECT_EQ(8u, w->store->children().size());

  // A renamed pin changes the signature, which rebuilds the titles.
  probe->inputs.front()->name = "c";
  tab->updateAll();
  EXPECT_EQ((std::vector<std::string>{"b 1", "b 0", "c", "", "y"}), titlesOf(*w));

  probe->inputs.push_back(new CircuitInput(probe, "d", 1));
  tab->updateAll();
  EXPECT_EQ("|d|b(2)|c||y", w->signature);
  // d adds a fourth input bit: 16 rows and 6 columns (d, b 1, b 0, c, blank, y).
  EXPECT_EQ(16u, w->store->children().size());
  EXPECT_EQ(6u, w->columns.size());

  // Grown past the limit after opening: no rows, and it says why.
  probe->inputs.push_back(new CircuitInput(probe, "e", 8));
  tab->updateAll();
  EXPECT_EQ(0u, w->store->children().size());
  EXPECT_TRUE(w->notice.get_visible());
  EXPECT_NE(std::string::npos, w->notice.get_text().find("mehr als 10 Pins"));
  // e makes 12 input bits: 14 columns are still built, but the rows stay empty.
  EXPECT_EQ(14u, w->columns.size());

  // Removing e returns to 4 input bits, so the rows come back and the notice hides.
  delete probe->inputs.back();
  probe->inputs.pop_back();
  tab->updateAll();
  EXPECT_FALSE(w->notice.get_visible());
  EXPECT_EQ(16u, w->store->children().size());
}

TEST_F(TableWindowTest, NoInputsGiveOneRowAndWideOutputsAreShownInFull) {
  newTab();
  CircuitChild* one = tab->circuit->addComponent("one", "", 10, 10);
  ASSERT_NE(nullptr, one);
  // A component without inputs gives one row: an empty input area and the output value.
  TableWindow* w = openTable(one);
  ASSERT_NE(nullptr, w);
  const Rows rows = rowsOf(*w);
  ASSERT_EQ(1u, rows.size());
  ASSERT_EQ(2u, rows[0].size());
  EXPECT_EQ("", rows[0][0]);
  EXPECT_EQ("1", rows[0][1]);

  WideProbe* wide = new WideProbe(tab->circuit);
  tab->circuit->addComponent(wide);
  TableWindow* ww = openTable(wide);
  ASSERT_NE(nullptr, ww);
  // Input i makes 2 rows. Each row holds 1 input cell, 1 blank and 48 output bits.
  const Rows wideRows = rowsOf(*ww);
  ASSERT_EQ(2u, wideRows.size());
  ASSERT_EQ(1u + 1u + 48u, wideRows[0].size());
  // Outputs are laid out last pin first and highest bit first, so r's bit 15 is column 2; 0x8000
  // shows there as "1".
  EXPECT_EQ("r 15", titlesOf(*ww)[2]);
  EXPECT_EQ("1", wideRows[1][2]);        // bit 15 of r
  EXPECT_EQ("0", wideRows[1][3]);        // bit 14 of r
  EXPECT_EQ("1", wideRows[1].back());    // bit 0 of p
}

TEST_F(TableWindowTest, SynthesisedCircuitsShowTheTermsTableAlsoAfterReloading) {
  const char* terms[] = {"a", "!a", "a & b", "a | b", "a ^ b", "(a & b) | !c", "a & !b | !a & b",
                         "!(a & b) | (c ^ !d) & e", "a & a", "y ^ q"};
  for (const char* term : terms) {
    SCOPED_TRACE(term);
    newTab();
    LogicSynthBuilder builder;
    // Built into the shown circuit, so the table reflects the synthesised pins.
    builder.build(*tab->shownCircuit, term);
    TableWindow* w = openTable(tab->shownCircuit);
    ASSERT_NE(nullptr, w);
    const Rows rows = rowsOf(*w);
    EXPECT_EQ(expectedRows(term, *tab->shownCircuit), rows);

    const std::string path = App::cir_path + "/synth.cir";
    // Saved through the tab and reopened in a fresh tab. The new table is compared with the first
    // fill, not recomputed.
    ASSERT_TRUE(tab->saveFile(path));
    newTab();
    ASSERT_TRUE(tab->command_open(path));
    TableWindow* again = openTable(tab->shownCircuit);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(rows, rowsOf(*again));
  }
}

TEST_F(TableWindowTest, TheRefreshButtonRecomputes) {
  newTab();
  Probe* probe = addProbe();
  TableWindow* w = openTable(probe);
  ASSERT_NE(nullptr, w);
  // The title is cleared so that a non-empty title afterwards proves the refresh set it again.
  w->set_title("");
  // d is added without updateAll, so only the button click can make it appear.
  probe->inputs.push_back(new CircuitInput(probe, "d", 1));

  Gtk::ToolButton* refresh = dynamic_cast<Gtk::ToolButton*>(w->toolbar.get_nth_item(0));
  ASSERT_NE(nullptr, refresh);
  Gtk::Widget* target = refresh->get_child();
  ASSERT_NE(nullptr, target);
  const Gtk::Allocation at = target->get_allocation();
  GdkWindow* win = target->get_window()->gobj();
  // A synthetic press and release at the centre of the button's child, with events pumped between
  // them.
  const int x = at.get_x() + at.get_width() / 2, y = at.get_y() + at.get_height() / 2;
  gdk_test_simulate_button(win, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
  pumpEvents();
  gdk_test_simulate_button(win, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
  pumpEvents();
  EXPECT_EQ("|d|b(2)|a||y", w->signature);
  EXPECT_EQ(16u, w->store->children().size());
  EXPECT_NE("", w->get_title());
}

TEST_F(TableWindowTest, ATimeOutInARowDoesNotRefreshTheTableInsideItsFill) {
  const std::string osc = App::cir_path + "/osc.cir";
  writeFile(osc, kOscillator);
  // A short delay so the oscillator's endless run times out quickly.
  CircuitChild::timeoutDelta = 2000;
  newTab();
  ASSERT_TRUE(tab->command_open(osc));
  // Baseline length of the info-bar queue, so only the warnings caused by this table are counted.
  const std::size_t warned = window->m_InfobarQueue.size();
  TableWindow* w = openTable(tab->circuit);
  ASSERT_NE(nullptr, w);
  // The first row and the restoring run time out; the fill still ends, with both rows.
  ASSERT_EQ(2u, w->store->children().size());
  EXPECT_EQ(warned + 2, window->m_InfobarQueue.size());
  // Row 1 has c = 1, where the nor settles to y = 0.
  EXPECT_EQ((std::vector<std::string>{"1", "", "0"}), rowsOf(*w)[1]);
  tab->updateAll();
  EXPECT_EQ(2u, w->store->children().size());
  // Refreshing runs both time-outs again (two more warnings) and restores c to 0.
  EXPECT_EQ(warned + 4, window->m_InfobarQueue.size());
  EXPECT_EQ(0u, tab->circuit->getInputValue());

  // A second table is not filled inside the first one's fill either, only after it.
  Probe* probe = addProbe();
  TableWindow* second = openTable(probe);
  ASSERT_NE(nullptr, second);
  const int runs = probe->runs;
  tab->updateAll();
  // 9 runs, 8 rows plus one restore, happen after the oscillator's fill has finished.
  EXPECT_EQ(runs + 9, probe->runs);
  EXPECT_EQ(8u, second->store->children().size());
}

TEST_F(TableWindowTest, InStepModeNoStaleRowsAndTheStepQueueIsLeftAlone) {
  newTab();
  Probe* probe = addProbe();
  TableWindow* w = openTable(probe);
  ASSERT_NE(nullptr, w);
  ASSERT_EQ(8u, w->store->children().size());
  EXPECT_FALSE(w->notice.get_visible());

  // Step mode. The and-gate's update only queues it for the next step.
  CircuitChild::simtyp = 1;
  CircuitChild* gate = tab->circuit->addComponent("and", "", 10, 10);
  gate->update();  // queued for the next step
  ASSERT_EQ(1u, CircuitChild::getDeque().size());
  probe->setInputValue(5);
  const int runs = probe->runs;
  tab->updateAll();
  EXPECT_EQ(0u, w->store->children().size());
  EXPECT_TRUE(w->notice.get_visible());
  EXPECT_EQ("Wertetabellen können nur mit der Normal-Simulation erstellt werden.",
            w->notice.get_text());
  // The queue still holds just the same gate, the input 5 is kept, and the probe never ran.
  EXPECT_EQ(1u, CircuitChild::getDeque().size());
  EXPECT_EQ(gate, CircuitChild::getDeque().front());
  EXPECT_EQ(5u, probe->getInputValue());
  EXPECT_EQ(runs, probe->runs);
  screenshot(*w, "table-step");

  // The step empties the queue. Back in normal mode, the refresh fills 8 rows and keeps the input
  // 5.
  CircuitChild::step();
  CircuitChild::simtyp = 0;
  tab->updateAll();
  EXPECT_FALSE(w->notice.get_visible());
  EXPECT_EQ(8u, w->store->children().size());
  EXPECT_EQ(5u, probe->getInputValue());
}

TEST_F(TableWindowTest, Picture) {
  newTab();
  LogicSynthBuilder builder;
  // Only writes a picture when the shot directory is set.
  builder.build(*tab->shownCircuit, "(a & b) | !c");
  TableWindow* w = openTable(tab->shownCircuit);
  ASSERT_NE(nullptr, w);
  w->resize(320, 300);
  pumpEvents();
  screenshot(*w, "table");
}

// ---- the synthesis dialog ----

TEST_F(TableWindowTest, TheSynthesisDialogAsksForTheTerm) {
  // The dialog is already visible after construction, before run() is called.
  LogicSynth dialog(*window);
  EXPECT_EQ("Schaltungs-Synthese [BETA]", dialog.get_title());
  EXPECT_TRUE(dialog.get_modal());
  EXPECT_EQ(window.get(), dialog.get_transient_for());
  EXPECT_FALSE(dialog.normalFormCheck.get_sensitive());
  EXPECT_EQ("Als disjunktiven Normalform minimieren.", dialog.normalFormCheck.get_label());
  EXPECT_TRUE(dialog.get_visible());

  // The text typed during this run stays in the entry, so the cancelled run and execute below
  // still see it.
  answerLater(Gtk::RESPONSE_OK, [](Gtk::Dialog* d) {
    LogicSynth* s = dynamic_cast<LogicSynth*>(d);
    ASSERT_NE(nullptr, s);
    s->termEntry.set_text("(a & b) | !c");
    s->resize(1, 1);
    pumpEvents();
    screenshot(*s, "synthesis");
  });
  EXPECT_EQ(Gtk::RESPONSE_OK, dialog.run());

  answerLater(Gtk::RESPONSE_CANCEL, nullptr);
  EXPECT_EQ(Gtk::RESPONSE_CANCEL, dialog.run());

  ToplevelCircuit circuit;
  // The kept term "(a & b) | !c" gives 3 gates, 3 inputs and output y.
  EXPECT_TRUE(dialog.execute(circuit));
  EXPECT_EQ(3u, circuit.children.size());
  EXPECT_EQ(3u, circuit.inputs.size());
  EXPECT_NE(nullptr, circuit.getOutput("y"));
}

TEST_F(TableWindowTest, SynthesisIntoANewTabSurvivesAnUndo) {
  newTab();
  LogicSynth dialog(*window);
  dialog.termEntry.set_text("!a & !b");
  // The label gains " *" as changed, and no undo action is pending.
  EXPECT_TRUE(dialog.executeInTab(*tab));
  pumpEvents();
  // Simulated once: with both inputs 0 the output is already 1.
  EXPECT_EQ(1, tab->circuit->getOutputValue("y"));
  EXPECT_EQ("Neue Schaltung *", label->get_text());
  EXPECT_EQ("", tab->getCurrentUndoAction());

  // Undo keeps the synthesised circuit: two "not" gates and an "and", 2 inputs.
  tab->command_undo();
  EXPECT_EQ(3u, tab->circuit->children.size());
  EXPECT_EQ(2u, tab->circuit->inputs.size());
  EXPECT_EQ(1, tab->circuit->getOutputValue("y"));
  EXPECT_EQ("Neue Schaltung *", label->get_text());

  // A later edit is undone back to the synthesised circuit, not to an empty one.
  tab->circuit->addComponent("or", "", 300, 300);
  // The booked step makes the next undo remove only the added "or".
  tab->bookUndoStep("Komponente hinzufügen");
  tab->command_undo();
  EXPECT_EQ(3u, tab->circuit->children.size());
  EXPECT_EQ(1, tab->circuit->getOutputValue("y"));
}

}  // namespace
