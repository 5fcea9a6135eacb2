// The circuit tab under X: files, snapshot undo, embedded views, the tab clock, keyboard
// inputs, subwindows, all with real files in a temporary work folder.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "editor/CircuitTab.h"
#include "editor/GeneralUndoItem.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/TestSupport.h"
#include "tools/Updatable.h"

using testsupport::pumpEvents;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The main window as the tab sees it, counting the refreshes the tab asks for. It is not
// shown: the page lives in a window of the test's own.
class RecordingWindow : public MainWindow {
 public:
  // Both overrides only count their calls, so no real window refresh runs; the tests read the
  // counters afterwards, for example the edit-mode test expects pasteUpdates above zero after move
  // mode is switched off.
  void updateUI() override { ++uiUpdates; }
  void update_paste_status() override { ++pasteUpdates; }
  int uiUpdates = 0;
  int pasteUpdates = 0;
};

// A tool window that only counts: the tab's side of the subwindow contract.
class CountingWindow : public Updatable {
 public:
  // Tab, element and kind go to Updatable unchanged; deleted must point at a bool that outlives
  // the window, because the destructor writes through it.
  CountingWindow(CircuitTab& tab, CircuitChild* child, SUBWINDOW_TYPE type, bool* deleted)
      : Updatable(tab, child, type), deleted(deleted) {}
  // The flag is how a test learns that the tab destroyed the window, and when: right after the
  // close handler it must still be false, after a later loop pass true.
  ~CountingWindow() override { *deleted = true; }
  // Each call of the tab's updateAll reaches each listed window once, so the second window counts
  // 2 after two such calls.
  void updateAll() override { ++updates; }
  int updates = 0;
  bool* deleted;
};

// Four inputs and two outputs; a1 and b feed the and gate g, whose x drives y; the or gate g2
// starts unconnected; c reaches z through box and the core nested in it, each passing i straight
// to o. The tests rely on g at x=120, on the four input names and on the box>core nesting.
const char* kDemo = R"(<?xml version="1.0"?>
<schaltung name="demo" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="a1" value="0" pinCount="1"/>
    <in name="a2" value="0" pinCount="1"/>
    <in name="b" value="0" pinCount="1"/>
    <in name="c" value="0" pinCount="1"/>
    <out name="y" pinCount="1"/>
    <out name="z" pinCount="1"/>
    <component name="g" cirid="and" simulate="1" x="120" y="40"/>
    <component name="g2" cirid="or" simulate="1" x="320" y="40"/>
    <component name="box" cirid="container" simulate="1" x="120" y="200">
      <circuit>
        <in name="i" value="0" pinCount="1"/>
        <out name="o" pinCount="1"/>
        <component name="core" cirid="container" simulate="1" x="60" y="30">
          <circuit>
            <in name="i" value="0" pinCount="1"/>
            <out name="o" pinCount="1"/>
            <connect from="in.i" to="out.o"/>
          </circuit>
        </component>
        <connect from="in.i" to="core.i"/>
        <connect from="core.o" to="out.o"/>
      </circuit>
    </component>
    <connect from="in.a1" to="g.a"/>
    <connect from="in.b" to="g.b"/>
    <connect from="g.x" to="out.y"/>
    <connect from="in.c" to="box.i"/>
    <connect from="box.o" to="out.z"/>
  </circuit>
</schaltung>
)";

// An xor gate feeding itself never settles once its other input is driven.
const char* kOscillator = R"(<?xml version="1.0"?>
<schaltung name="osc" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="c" value="0" pinCount="1"/>
    <component name="n" cirid="xor" simulate="1" x="100" y="40"/>
    <connect from="in.c" to="n.a"/>
    <connect from="n.x" to="n.b"/>
  </circuit>
</schaltung>
)";

// Answers the next dialog of the wanted kind from a timeout; act sees it before the response.
struct DialogAnswer {
  // Set only when the poller answered a dialog of the wanted kind; tests check it after the
  // blocking call has returned.
  bool found = false;
  std::string text;  // message dialogs: their markup
  // Taken from any answered dialog; the chooser tests compare it to the save dialog's title.
  std::string title;
};

// MESSAGE matches only Gtk::MessageDialog, CHOOSER any other visible Gtk::Dialog, such as the file
// chooser.
enum DialogKind { MESSAGE, CHOOSER };

// Pollers still waiting; a test's end cuts them so none outlives its DialogAnswer.
std::vector<sigc::connection> g_pollers;

// The answer comes from a 50 ms timeout and not at once because the dialog under test runs inside
// the blocking tab call; the timeout fires from that nested loop. seen is held by reference, so it
// must live until the poller ends or TearDown disconnects it.
void answerLater(DialogAnswer& seen, int response, DialogKind kind = MESSAGE,
                 std::function<void(Gtk::Dialog*)> act = nullptr) {
  // Shared so that every copy of the lambda counts the same tries.
  auto tries = std::make_shared<int>(0);
  // Kept in g_pollers so TearDown can cut a poller that never found its dialog.
  g_pollers.push_back(Glib::signal_timeout().connect(
      [&seen, response, kind, act, tries]() {
        // Only the first visible dialog of the wanted kind is answered per tick; any others stay
        // open for later pollers.
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          Gtk::Dialog* d = dynamic_cast<Gtk::Dialog*>(w);
          if (!d || !d->get_visible()) continue;
          Gtk::MessageDialog* m = dynamic_cast<Gtk::MessageDialog*>(d);
          // Skips a dialog of the other kind: a non-message dialog when MESSAGE is wanted, a
          // message dialog when CHOOSER is wanted.
          if ((kind == MESSAGE) != (m != nullptr)) continue;
          seen.found = true;
          seen.title = d->get_title();
          if (m) seen.text = m->property_text().get_value();
          // act runs before the response, so it can fill a chooser's name or start the poller for
          // a dialog that only appears after this one, as the overwrite test does.
          if (act) act(d);
          d->response(response);
          // Returning false removes the timeout after its single answer.
          return false;
        }
        // Gives up after kPatienceSeconds * 20 ticks; at 50 ms a tick that is kPatienceSeconds
        // seconds, e.g. 10 seconds allow 200 tries.
        return ++*tries < testsupport::kPatienceSeconds * 20;
      },
      50));
}

// Runs the main loop for a while (timers included).
void runFor(int ms) {
  // done lives in this frame; iteration(true) blocks until some event arrives, including the
  // one-shot timeout, so other timers such as the tab's clock keep firing meanwhile.
  bool done = false;
  Glib::signal_timeout().connect_once([&done]() { done = true; }, ms);
  while (!done) Gtk::Main::iteration(true);
  // Handles whatever the last iteration left queued.
  pumpEvents();
}

class CircuitTabTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary work folder as home and circuit path, so snapshots and saved
  // files never mix between tests.
  void SetUp() override {
    work = testsupport::makeTempDir("work");
    App::home_lumox_path = work;
    App::cir_path = work + "/cir";
    g_mkdir_with_parents(App::cir_path.c_str(), 0700);
    // Configuration is read from the etc folder of the build directory.
    App::etc_lumox_path = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
    // The recording window is registered as main window, so the tab's refresh calls land in its
    // counters and its infobar messages in m_InfobarQueue.
    App::pWindow = &window;
    // What the tab reports goes to the error stream, collected as the program collects it.
    savedCerr = std::cerr.rdbuf(App::err_os.rdbuf());
    // Called with true so text left from earlier work is drained and later checks see only this
    // test's messages.
    App::getErrString(true);
    demoPath = App::cir_path + "/demo.cir";
    writeFile(demoPath, kDemo);
    // The host is shown before any tab exists, so drags and keys have a realized GdkWindow to go
    // to.
    host.set_default_size(900, 600);
    host.add(box);
    host.show_all();
    pumpEvents();
  }
  // Pollers are cut first because their lambdas refer to DialogAnswer locals of the test body that
  // has just ended; the tab is closed while pWindow still points at window.
  void TearDown() override {
    for (sigc::connection& c : g_pollers) c.disconnect();
    g_pollers.clear();
    closeTab();
    App::pWindow = nullptr;
    // Without this, later output on cerr would keep going to the program's error stream.
    std::cerr.rdbuf(savedCerr);
  }

  // Any earlier page is closed first, so the box holds at most one tab; the label is made before
  // the tab because the tab gets its address and the tests read the title from it.
  CircuitTab& newTab() {
    closeTab();
    label = std::make_unique<Gtk::Label>("Neue Schaltung");
    // An empty UIManager reference is passed.
    tab = std::make_unique<CircuitTab>(label.get(), Glib::RefPtr<Gtk::UIManager>());
    box.pack_start(*tab);
    tab->show();
    pumpEvents();
    return *tab;
  }
  // EXPECT rather than ASSERT lets the caller go on with whatever the tab then holds.
  CircuitTab& openDemo() {
    newTab();
    EXPECT_TRUE(tab->command_open(demoPath));
    pumpEvents();
    return *tab;
  }
  // The tab leaves the box before it is destroyed, and the label goes after the tab that was given
  // its address.
  void closeTab() {
    if (!tab) return;
    box.remove(*tab);
    tab.reset();
    label.reset();
    pumpEvents();
  }
  // The path the tests expect the tab to use for step n: work/undo-<tab id>-<n>.tmp, e.g. tab 3,
  // step 1 gives work/undo-3-1.tmp. It always uses work, even while a test has moved
  // home_lumox_path elsewhere.
  std::string snapshot(unsigned int n) {
    return work + "/undo-" + std::to_string(tab->getTabId()) + "-" + std::to_string(n) + ".tmp";
  }
  // Everything the circuit file says about the circuit, as the page would write it now.
  std::string written() {
    // Saving to a separate now.cir leaves the demo file as it is; comparing these texts is how the
    // tests compare circuit states.
    const std::string path = work + "/now.cir";
    EXPECT_TRUE(tab->saveFile(path));
    return readFile(path);
  }
  // Searches the top circuit, not the one shown in a container view.
  CircuitChild* child(const std::string& name) { return tab->circuit->findChildByName(name); }
  // Drags the element by (dx, dy) widget pixels with real pointer events.
  void drag(CircuitChild* element, int dx, int dy) {
    // The grab point is the visual's horizontal middle, 6 pixels below its top; the pointer then
    // moves in four equal steps, for dx=80 to x+20, x+40, x+60 and x+80, each followed by 20 ms of
    // loop so motion events arrive before the release.
    CircuitChildVisual* v = tab->visual->findVisual(element);
    ASSERT_NE(nullptr, v);
    GdkWindow* win = tab->widget.get_window()->gobj();
    const int x = v->absX + v->width / 2, y = v->absY + 6;
    gdk_test_simulate_button(win, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    pumpEvents();
    for (int step = 1; step <= 4; ++step) {
      // Warping takes screen coordinates, hence rootX and rootY; the button events take
      // widget-window coordinates.
      gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(),
                               rootX(x + dx * step / 4), rootY(y + dy * step / 4));
      runFor(20);
    }
    gdk_test_simulate_button(win, x + dx, y + dy, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
    pumpEvents();
  }
  // Adds the widget window's screen origin to a widget-local coordinate; rootY does the same for
  // y.
  int rootX(int x) {
    int ox = 0, oy = 0;
    tab->widget.get_window()->get_origin(ox, oy);
    return ox + x;
  }
  int rootY(int y) {
    int ox = 0, oy = 0;
    tab->widget.get_window()->get_origin(ox, oy);
    return oy + y;
  }
  void key(guint keyval, GdkEventType type, GdkModifierType mods = GdkModifierType(0)) {
    // Focus goes to the circuit widget first, so the key sent to the host window reaches it.
    tab->widget.grab_focus();
    gdk_test_simulate_key(host.get_window()->gobj(), -1, -1, keyval, mods, type);
    pumpEvents();
  }
  unsigned short input(const std::string& name) { return tab->circuit->getInputValue(name); }
  // With LUMOX_SHOTS set, the window as shown goes to that folder as a PNG to look at.
  void shot(const std::string& name) {
    // Without the variable nothing is drawn or saved, so ordinary runs skip the picture.
    const char* dir = g_getenv("LUMOX_SHOTS");
    if (!dir) return;
    // Lets pending redraws finish before the window contents are copied.
    runFor(50);
    int w = 0, h = 0;
    host.get_window()->get_size(w, h);
    Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(host.get_window()), 0, 0, w, h)
        ->save(std::string(dir) + "/" + name + ".png", "png");
  }

  std::string work;
  std::string demoPath;
  std::streambuf* savedCerr = nullptr;
  RecordingWindow window;
  Gtk::Window host;
  Gtk::VBox box;
  std::unique_ptr<Gtk::Label> label;
  // Declared last, so it is destroyed first, before the box that held it and the label it was
  // given.
  std::unique_ptr<CircuitTab> tab;
};

TEST_F(CircuitTabTest, ANewPageStartsEmptyInEditModeWithTheBaseSnapshot) {
  // A fresh page must show "-" as path, an empty clock list, a 1000 ms period, move and edit mode
  // on, and the top circuit as the shown one.
  newTab();
  EXPECT_EQ("-", tab->pathLabel.get_text());
  EXPECT_FALSE(tab->backButton.get_sensitive());
  EXPECT_EQ(0, tab->clockCombo.get_model()->children().size());
  EXPECT_EQ(1000, tab->clockSpin.get_value_as_int());
  EXPECT_FALSE(tab->clockCheck.get_active());
  EXPECT_TRUE(tab->moveButton.get_active());
  EXPECT_TRUE(tab->editActive);
  EXPECT_TRUE(tab->widget.movable);
  EXPECT_EQ(tab->circuit, tab->shownCircuit);

  // An empty path makes a new circuit and writes snapshot 0, the base that undo returns to.
  ASSERT_TRUE(tab->command_open(""));
  EXPECT_TRUE(FileExists(snapshot(0)));
  EXPECT_EQ("", tab->getCurrentUndoAction());
  EXPECT_TRUE(tab->isNew());
  EXPECT_EQ("Neue Schaltung", label->get_text());

  // Switching move mode off must leave edit mode and make the tab ask the main window to refresh
  // the paste state.
  tab->moveButton.set_active(false);
  pumpEvents();
  EXPECT_FALSE(tab->editActive);
  EXPECT_FALSE(tab->widget.movable);
  EXPECT_GT(window.pasteUpdates, 0);
  tab->moveButton.set_active(true);
  EXPECT_TRUE(tab->editActive);
}

TEST_F(CircuitTabTest, OpenEditUndoStepByStepSaveAndReopen) {
  openDemo();
  EXPECT_EQ("demo.cir", label->get_text());
  EXPECT_EQ(demoPath, label->get_tooltip_text());
  EXPECT_EQ(demoPath, tab->circuit->fileName);
  EXPECT_EQ("demo.cir", tab->circuit->name);
  EXPECT_FALSE(tab->modified);
  EXPECT_FALSE(tab->isNew());
  ASSERT_EQ(4u, tab->circuit->inputs.size());
  EXPECT_EQ(4, tab->clockCombo.get_model()->children().size());
  // Snapshot 0 must equal what a save writes now, so snapshots and saved files share one format.
  const std::string base = readFile(snapshot(0));
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base, written());

  shot("opened");
  // 1: a real mouse drag moves the gate and books a step.
  const int gx = child("g")->posX, gy = child("g")->posY;
  // A real drag by 80,40 must book step 1 under the move label and add " *" to the title.
  drag(child("g"), 80, 40);
  EXPECT_NE(gx, child("g")->posX);
  EXPECT_EQ("Komponente bewegen", tab->getCurrentUndoAction());
  EXPECT_EQ("demo.cir *", label->get_text());
  EXPECT_TRUE(FileExists(snapshot(1)));
  shot("moved");
  const std::string afterMove = written();

  // 2: a connection, reported as the widget reports it.
  tab->circuit->connect("in.a2", "g2.a");
  // The connection is made on the model, then the widget's state callback is called as the widget
  // would call it, which books the step.
  tab->widget.on_circuitstate(STATE_CONNECTED);
  EXPECT_EQ("Verbindungen", tab->getCurrentUndoAction());
  ASSERT_NE(nullptr, child("g2")->getInput("a")->source);
  const std::string afterConnect = written();

  // 3: another move.
  tab->widget.deselectAll();
  // Setting the visual's position and then reporting STATE_MOVED books step 3 without pointer
  // events.
  tab->visual->findVisual(child("g2"))->setPos(400, 300);
  tab->widget.on_circuitstate(STATE_MOVED);
  EXPECT_EQ("demo.cir *", label->get_text());

  ToplevelCircuit* before = tab->circuit;
  // Undo loads the previous snapshot into a new circuit object, so the pointer changes and the
  // shown circuit follows; the undone step's file, snapshot 3, is removed.
  tab->command_undo();
  EXPECT_NE(before, tab->circuit);
  EXPECT_EQ(tab->circuit, tab->shownCircuit);
  EXPECT_EQ(afterConnect, written());
  EXPECT_EQ("Verbindungen", tab->getCurrentUndoAction());
  EXPECT_FALSE(FileExists(snapshot(3)));

  tab->command_undo();
  EXPECT_EQ(afterMove, written());
  EXPECT_EQ(nullptr, child("g2")->getInput("a")->source);
  EXPECT_EQ("Komponente bewegen", tab->getCurrentUndoAction());
  // Still marked because step 1 differs from the file on disk.
  EXPECT_TRUE(tab->modified);

  // Back at the base both the mark and the " *" in the title go away.
  tab->command_undo();
  EXPECT_EQ(base, written());
  EXPECT_EQ(gx, child("g")->posX);
  EXPECT_EQ(gy, child("g")->posY);
  EXPECT_EQ("", tab->getCurrentUndoAction());
  EXPECT_FALSE(tab->modified);
  EXPECT_EQ("demo.cir", label->get_text());

  // Only the base snapshot left: nothing happens and it stays for crash recovery.
  before = tab->circuit;
  // With only the base left, undo keeps the same circuit object and the single item.
  tab->command_undo();
  EXPECT_EQ(before, tab->circuit);
  EXPECT_TRUE(FileExists(snapshot(0)));
  EXPECT_EQ(1u, tab->undoManager.items.size());

  // The next booking reuses the freed ring number.
  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  // The newest item sits at the front of items.
  EXPECT_EQ(snapshot(1), static_cast<GeneralUndoItem*>(tab->undoManager.items.front())->fileName);
  ASSERT_TRUE(tab->command_save());
  EXPECT_FALSE(tab->modified);
  EXPECT_EQ("demo.cir", label->get_text());
  const std::string saved = readFile(demoPath);

  // Ids may repeat after a close, so the snapshot check runs only when the new page got another
  // id.
  const std::uint64_t oldId = tab->getTabId();
  openDemo();
  EXPECT_EQ(200, child("g")->posX);
  EXPECT_EQ(100, child("g")->posY);
  EXPECT_EQ(saved, written());
  if (tab->getTabId() != oldId) {
    // The closed page took its snapshots with it.
    EXPECT_FALSE(FileExists(work + "/undo-" + std::to_string(oldId) + "-0.tmp"));
  }
}

// Every example circuit of the data folder survives an edit, its undo and a save unchanged.
TEST_F(CircuitTabTest, ExampleCircuitsRoundTrip) {
  // Examples come from the source tree; a missing folder or one without .cir files skips the test.
  const std::string examples = std::string(LUMOX_SOURCE_DIR) + "/data/cir";
  std::vector<std::string> files;
  if (DirectoryExists(examples.c_str())) {
    Glib::Dir dir(examples);
    for (const std::string& name : dir)
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cir") == 0) files.push_back(name);
  }
  if (files.empty()) GTEST_SKIP() << "no example circuits in " << examples;
  // Examples may use each other as components: all of them first.
  for (const std::string& name : files)
    writeFile(App::cir_path + "/" + name, readFile(examples + "/" + name));
  // For each example: open, compare base and save, move the first element by 30,30 and undo, save,
  // reopen; every stage must give the base text again.
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string copy = App::cir_path + "/" + name;
    newTab();
    ASSERT_TRUE(tab->command_open(copy));
    const std::string base = readFile(snapshot(0));
    EXPECT_EQ(base, written());
    // Circuits without elements skip the edit.
    if (!tab->circuit->children.empty()) {
      CircuitChild* first = tab->circuit->children.front();
      tab->visual->findVisual(first)->setPos(first->posX + 30, first->posY + 30);
      tab->widget.on_circuitstate(STATE_MOVED);
      EXPECT_NE(base, written());
      tab->command_undo();
    }
    EXPECT_EQ(base, written());
    EXPECT_FALSE(tab->modified);
    ASSERT_TRUE(tab->command_save());
    newTab();
    ASSERT_TRUE(tab->command_open(copy));
    EXPECT_EQ(base, written());
  }
  // Drains what the examples reported so it does not reach later checks.
  App::getErrString(true);
}

// Saving after step 1 makes that step the clean one: undoing step 2 returns to it and clears the
// mark, undoing further to the base sets the mark again because the base now differs from the
// file.
TEST_F(CircuitTabTest, UndoToTheSavedStepClearsTheMark) {
  openDemo();
  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  ASSERT_TRUE(tab->command_save());
  tab->visual->findVisual(child("g"))->setPos(300, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  EXPECT_TRUE(tab->modified);
  tab->command_undo();
  EXPECT_FALSE(tab->modified);
  EXPECT_EQ("demo.cir", label->get_text());
  tab->command_undo();
  EXPECT_TRUE(tab->modified);
  EXPECT_EQ("demo.cir *", label->get_text());
}

TEST_F(CircuitTabTest, UndoInsideNestedViewsReentersThemByName) {
  openDemo();
  auto* outer = dynamic_cast<EditableCircuit*>(child("box"));
  ASSERT_NE(nullptr, outer);
  // Each openContainerView pushes onto viewStack, giving the path ">box>core" and an enabled back
  // button.
  tab->openContainerView(outer);
  auto* inner = dynamic_cast<EditableCircuit*>(outer->findChildByName("core"));
  ASSERT_NE(nullptr, inner);
  tab->openContainerView(inner);
  EXPECT_EQ(inner, tab->shownCircuit);
  EXPECT_EQ(">box>core", tab->pathLabel.get_text());
  EXPECT_TRUE(tab->backButton.get_sensitive());

  // bookUndoStep writes the snapshot and changed(true) sets the mark; undo then returns to the
  // unmarked base.
  tab->shownCircuit->addComponent("and", "neu", 10, 10);
  tab->bookUndoStep("Komponente hinzufügen");
  tab->changed(true);
  // Undo replaces the whole circuit, yet both views must come back, entered again by name, so
  // shownCircuit is a new "core" inside the new circuit.
  tab->command_undo();
  ASSERT_EQ(2u, tab->viewStack.size());
  EXPECT_EQ("core", tab->shownCircuit->name);
  EXPECT_EQ(nullptr, tab->shownCircuit->findChildByName("neu"));
  EXPECT_EQ(">box>core", tab->pathLabel.get_text());
  EXPECT_FALSE(tab->modified);

  // on_Back pops one view; closeContainerView then returns to the top circuit, clearing path, back
  // button and its tooltip.
  tab->on_Back();
  EXPECT_EQ("box", tab->shownCircuit->name);
  EXPECT_EQ(">box", tab->pathLabel.get_text());
  tab->closeContainerView(true);
  EXPECT_EQ(tab->circuit, tab->shownCircuit);
  EXPECT_EQ("", tab->pathLabel.get_text());
  EXPECT_FALSE(tab->backButton.get_sensitive());
  EXPECT_EQ("", tab->backButton.get_tooltip_markup());

  // Entering a circuit that does not lie inside the shown one is refused.
  EditableCircuit stranger("fremd", nullptr);
  // A circuit made here with no parent does not lie inside the shown one, so the stack stays
  // empty.
  tab->openContainerView(&stranger);
  EXPECT_EQ(tab->circuit, tab->shownCircuit);
  EXPECT_TRUE(tab->viewStack.empty());
}

TEST_F(CircuitTabTest, NamesAreEscapedInMarkup) {
  openDemo();
  auto* outer = dynamic_cast<EditableCircuit*>(child("box"));
  outer->name = "a<b&c";
  tab->openContainerView(outer);
  // The tooltip is markup and must escape the name; the path label is plain text and shows it raw.
  const std::string tip = tab->backButton.get_tooltip_markup();
  EXPECT_NE(std::string::npos, tip.find("a&lt;b&amp;c")) << tip;
  EXPECT_EQ(">a<b&c", tab->pathLabel.get_text());

  window.m_InfobarQueue.clear();
  // An error notification from the circuit must become one warning in the main window's queue: the
  // message escaped, the timeout delta in parentheses, then a help link.
  tab->circuit->signal_notification.emit(NOTIFY_ERROR, "Zeit <um> & vorbei", nullptr);
  ASSERT_EQ(1u, window.m_InfobarQueue.size());
  EXPECT_EQ("<b>Zeit &lt;um&gt; &amp; vorbei (" + std::to_string(CircuitChild::timeoutDelta) +
                ")</b>\nDie Schaltung nimmt keinen <a href=\"lumox:help:circ\">stabilen "
                "Zustand</a> an.",
            window.m_InfobarQueue.back().text);
  EXPECT_EQ(Gtk::MESSAGE_WARNING, window.m_InfobarQueue.back().type);
}

TEST_F(CircuitTabTest, AnUnreadableSnapshotOrFileKeepsTheCurrentCircuit) {
  openDemo();
  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  const std::string state = written();
  // With snapshot 0 no longer XML, undo must fail and keep the circuit object, both undo items and
  // snapshot 1, and report the error.
  writeFile(snapshot(0), "kein XML");
  ToplevelCircuit* before = tab->circuit;
  tab->command_undo();
  EXPECT_EQ(before, tab->circuit);
  EXPECT_EQ(state, written());
  EXPECT_EQ(2u, tab->undoManager.items.size());
  EXPECT_TRUE(FileExists(snapshot(1)));
  EXPECT_NE(std::string::npos, App::getErrString(true).find("keine lesbare Schaltungsdatei"));

  // Reload of a vanished file, changes confirmed away.
  g_unlink(demoPath.c_str());
  // The demo file is gone and the reload question is answered yes; reloading then fails, so
  // circuit, contents and mark all stay.
  DialogAnswer asked;
  answerLater(asked, Gtk::RESPONSE_YES);
  tab->command_reload();
  EXPECT_TRUE(asked.found);
  EXPECT_NE(std::string::npos, asked.text.find("Soll die Schaltung neu geladen werden?"));
  EXPECT_EQ(before, tab->circuit);
  EXPECT_EQ(state, written());
  EXPECT_TRUE(tab->modified);
  EXPECT_NE(std::string::npos, App::getErrString(true).find("existiert nicht"));

  // A page just made keeps its empty circuit and label when its file does not load.
  newTab();
  // Opening a missing file on a fresh page fails without booking any undo item or changing the
  // title.
  EXPECT_FALSE(tab->command_open(work + "/fehlt.cir"));
  EXPECT_EQ("Neue Schaltung", label->get_text());
  EXPECT_TRUE(tab->undoManager.items.empty());
  App::getErrString(true);
}

TEST_F(CircuitTabTest, ReloadAsksOnlyWhenNeeded) {
  newTab();
  // A new circuit has no file, so reload only tells the user that resetting is impossible.
  tab->command_open("");
  DialogAnswer refused;
  answerLater(refused, Gtk::RESPONSE_OK);
  tab->command_reload();
  EXPECT_TRUE(refused.found);
  EXPECT_NE(std::string::npos, refused.text.find("Zurücksetzen nicht möglich"));

  openDemo();
  ToplevelCircuit* before = tab->circuit;
  tab->command_reload();  // unchanged: no question
  // An unchanged file reloads without asking, and reloading builds a new circuit object.
  EXPECT_NE(before, tab->circuit);
  EXPECT_EQ(4u, tab->circuit->inputs.size());

  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  DialogAnswer no;
  answerLater(no, Gtk::RESPONSE_NO);
  // A changed page asks first; no keeps the edit, yes reloads from disk and drops the steps and
  // the mark.
  tab->command_reload();
  EXPECT_TRUE(no.found);
  EXPECT_EQ(200, child("g")->posX);
  DialogAnswer yes;
  answerLater(yes, Gtk::RESPONSE_YES);
  tab->command_reload();
  EXPECT_EQ(120, child("g")->posX);
  EXPECT_FALSE(tab->modified);
  EXPECT_EQ("demo.cir", label->get_text());
  EXPECT_EQ("", tab->getCurrentUndoAction());
}

TEST_F(CircuitTabTest, ASnapshotThatCannotBeWrittenIsReportedAndNotBooked) {
  openDemo();
  // Pointing the home path at folders that do not exist makes the snapshot write fail; it is
  // restored right after, so later steps and TearDown use work again.
  App::home_lumox_path = work + "/fehlt/gar/nicht";
  // Built before the edit because the error names the path as it was at that moment.
  const std::string snapshotFile = App::home_lumox_path + "/undo-" +
                                   std::to_string(tab->getTabId()) + "-1.tmp";
  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  App::home_lumox_path = work;
  // The step is not booked, items and number stay at 1, yet the change still marks the page.
  EXPECT_EQ(1u, tab->undoManager.items.size());
  EXPECT_EQ(1u, tab->undoManager.number);
  EXPECT_TRUE(tab->modified);
  const std::string errors = App::getErrString(true);
  EXPECT_NE(std::string::npos, errors.find("Undo-Datei nicht schreibbar ("));
  // The reason, in the system's words, for the file that could not be written.
  EXPECT_NE(std::string::npos,
            errors.find(snapshotFile + ": " + std::string(g_strerror(ENOENT)) + "."))
      << errors;
}

TEST_F(CircuitTabTest, SavingANewCircuitAsksForANameAndAppendsTheExtension) {
  newTab();
  tab->command_open("");
  tab->circuit->addIn("x", 1, "", 0);
  // Two changes in a row must still give a single " *".
  tab->changed(true);
  tab->changed(true);
  EXPECT_EQ("Neue Schaltung *", label->get_text());

  DialogAnswer cancelled;
  // Cancelling the chooser fails the save and keeps the mark.
  answerLater(cancelled, Gtk::RESPONSE_CANCEL, CHOOSER);
  EXPECT_FALSE(tab->command_save());
  EXPECT_TRUE(cancelled.found);
  EXPECT_EQ("Schaltung speichern...", cancelled.title);
  EXPECT_TRUE(tab->modified);

  const std::string target = App::cir_path + "/neu";
  DialogAnswer chosen;
  // act fills the chooser before OK with a name lacking the extension; the tab must append ".cir"
  // to both file and title.
  answerLater(chosen, Gtk::RESPONSE_OK, CHOOSER, [&target](Gtk::Dialog* d) {
    dynamic_cast<Gtk::FileChooser*>(d)->set_filename(target);
    dynamic_cast<Gtk::FileChooser*>(d)->set_current_name("neu");
  });
  ASSERT_TRUE(tab->command_save());
  EXPECT_TRUE(FileExists(target + ".cir"));
  EXPECT_EQ(target + ".cir", tab->circuit->fileName);
  EXPECT_EQ("neu.cir", label->get_text());
  EXPECT_FALSE(tab->modified);

  // Save as onto the existing file: "no" shows the chooser again, then cancel keeps the name.
  DialogAnswer first, overwrite, again;
  // The answers are chained through act: each poller starts only when the dialog before it is
  // about to be answered, so the overwrite question and the second chooser are matched in order.
  // No to overwriting shows the chooser again; cancelling it makes save as fail and keeps the old
  // file name.
  answerLater(first, Gtk::RESPONSE_OK, CHOOSER, [&](Gtk::Dialog* d) {
    dynamic_cast<Gtk::FileChooser*>(d)->set_current_name("neu.cir");
    answerLater(overwrite, Gtk::RESPONSE_NO, MESSAGE, [&](Gtk::Dialog*) {
      answerLater(again, Gtk::RESPONSE_CANCEL, CHOOSER);
    });
  });
  EXPECT_FALSE(tab->command_save_as());
  EXPECT_TRUE(overwrite.found);
  EXPECT_NE(std::string::npos, overwrite.text.find("Datei existiert bereits"));
  EXPECT_TRUE(again.found);
  EXPECT_EQ(target + ".cir", tab->circuit->fileName);
}

TEST_F(CircuitTabTest, AskSaveOnlyAsksAboutChanges) {
  openDemo();
  // An unchanged page returns true without any dialog.
  EXPECT_TRUE(tab->askSave());
  tab->changed(true);
  struct Case {
    int response;
    bool result;
  };
  // Once changed, yes must give true and cancel false, each after the change question.
  for (const Case& c : {Case{Gtk::RESPONSE_YES, true}, Case{Gtk::RESPONSE_CANCEL, false}}) {
    DialogAnswer seen;
    answerLater(seen, c.response);
    EXPECT_EQ(c.result, tab->askSave());
    EXPECT_TRUE(seen.found);
    EXPECT_NE(std::string::npos, seen.text.find("Die Schaltung wurde geändert"));
  }
}

TEST_F(CircuitTabTest, ZoomIsStoredWithoutMarkOrStep) {
  openDemo();
  // As the expected values show, in goes 1.0 to 1.1 and out then 1.1 to 0.99, a factor of 0.9; 100
  // resets to 1.0. None of it books a step or sets the mark.
  tab->command_zoom(CircuitTab::ZOOM_IN);
  EXPECT_NEAR(1.1, tab->circuit->extra->get_double("zoom"), 1e-9);
  tab->command_zoom(CircuitTab::ZOOM_OUT);
  EXPECT_NEAR(0.99, tab->circuit->extra->get_double("zoom"), 1e-9);
  tab->command_zoom(CircuitTab::ZOOM_100);
  EXPECT_DOUBLE_EQ(1.0, tab->circuit->extra->get_double("zoom"));
  EXPECT_FALSE(tab->modified);
  EXPECT_EQ(1u, tab->undoManager.items.size());
}

TEST_F(CircuitTabTest, LetterKeysDriveTheShownCircuitsInputs) {
  openDemo();
  tab->widget.deselectAll();
  // A plain letter drives an input while held: a selects a1, a repeated press keeps 1 and the
  // release sets 0.
  key(GDK_a, GDK_KEY_PRESS);
  EXPECT_EQ(1, input("a1"));
  EXPECT_EQ(0, input("a2"));
  shot("key-held");
  key(GDK_a, GDK_KEY_PRESS);  // auto-repeat while held
  EXPECT_EQ(1, input("a1"));
  key(GDK_a, GDK_KEY_RELEASE);
  EXPECT_EQ(0, input("a1"));

  // With Shift the letter toggles on each press and ignores the release: 0 to 1, the release keeps
  // 1, the next press goes back to 0.
  key(GDK_B, GDK_KEY_PRESS, GDK_SHIFT_MASK);
  EXPECT_EQ(1, input("b"));
  key(GDK_B, GDK_KEY_RELEASE, GDK_SHIFT_MASK);
  EXPECT_EQ(1, input("b"));
  key(GDK_B, GDK_KEY_PRESS, GDK_SHIFT_MASK);
  EXPECT_EQ(0, input("b"));
  key(GDK_B, GDK_KEY_RELEASE, GDK_SHIFT_MASK);

  // A held digit is kept in heldDigit and picks the input with that number for the next letter,
  // here a2; its release resets heldDigit to -1.
  key(GDK_2, GDK_KEY_PRESS);
  EXPECT_EQ(2, tab->heldDigit);
  key(GDK_a, GDK_KEY_PRESS);
  EXPECT_EQ(0, input("a1"));
  EXPECT_EQ(1, input("a2"));
  key(GDK_a, GDK_KEY_RELEASE);
  EXPECT_EQ(0, input("a2"));
  key(GDK_2, GDK_KEY_RELEASE);
  EXPECT_EQ(-1, tab->heldDigit);

  // A held letter key: the input follows the press and the release.
  tab->circuit->setInput("a1", 1);
  // Only letters with a matching input map to it; z has none in the demo, and digits and
  // punctuation give null.
  EXPECT_EQ(tab->circuit->getInput("a1"), tab->getInputFromKey(GDK_a));
  EXPECT_EQ(nullptr, tab->getInputFromKey(GDK_z));
  EXPECT_EQ(nullptr, tab->getInputFromKey(GDK_1));
  EXPECT_EQ(nullptr, tab->getInputFromKey(GDK_braceleft));

  // The and gate saw the simulated inputs.
  tab->circuit->setInput("a1", 0);
  // a held and b toggled on drive the and gate to 1; releasing a drops it to 0, so the simulation
  // ran after each key.
  key(GDK_a, GDK_KEY_PRESS);
  key(GDK_B, GDK_KEY_PRESS, GDK_SHIFT_MASK);
  EXPECT_EQ(1, child("g")->getOutputValue("x"));
  key(GDK_a, GDK_KEY_RELEASE);
  EXPECT_EQ(0, child("g")->getOutputValue("x"));
}

TEST_F(CircuitTabTest, TheClockTogglesItsInputAndStops) {
  openDemo();
  // The period goes into the circuit's extra settings at once; the timer starts only when the
  // check is on and an input is chosen.
  tab->clockSpin.set_value(20);
  EXPECT_EQ(20, tab->circuit->extra->get_int("clock_intervall"));
  EXPECT_FALSE(tab->timer.connection.connected());

  tab->clockCheck.set_active(true);  // no input chosen: nothing starts
  EXPECT_TRUE(tab->circuit->extra->get_bool("clock_active"));
  EXPECT_FALSE(tab->timer.connection.connected());
  tab->clockCombo.set_active_text("c");
  EXPECT_EQ("c", tab->circuit->extra->get_string("clock_input"));
  ASSERT_TRUE(tab->timer.connection.connected());
  EXPECT_EQ(20, tab->timer.interval);

  int changes = 0;
  unsigned short last = input("c");
  // Samples input c every 5 ms and counts its flips; four flips show the 20 ms clock toggling it
  // again and again.
  sigc::connection sampler = Glib::signal_timeout().connect(
      [&]() {
        if (input("c") != last) ++changes, last = input("c");
        return true;
      },
      5);
  EXPECT_TRUE(testsupport::runUntil([&]() { return changes >= 4; }));
  sampler.disconnect();
  // The clock drives the embedded circuit through the simulation.
  EXPECT_EQ(input("c"), child("box")->getOutputValue("o"));

  // Moving the clock to another input sets the old one to 0.
  tab->circuit->setInput("c", 1);
  // Moving the clock to b first sets c back to 0, though c was set to 1 just before.
  tab->clockCombo.set_active_text("b");
  EXPECT_EQ(0, input("c"));

  // Stopping sets the clocked input to 0 but keeps b as the timer's input for a later start.
  tab->clockCheck.set_active(false);
  EXPECT_FALSE(tab->timer.connection.connected());
  EXPECT_FALSE(tab->circuit->extra->get_bool("clock_active"));
  EXPECT_EQ(0, input("b"));
  EXPECT_EQ("b", tab->timer.input);
}

TEST_F(CircuitTabTest, ClockSettingsTravelWithTheFile) {
  openDemo();
  // Clock settings change the extra data without setting the mark, yet the save writes them and
  // reopening restores check, input, period and a running timer.
  tab->clockCombo.set_active_text("c");
  tab->clockSpin.set_value(250);
  tab->clockCheck.set_active(true);
  ASSERT_TRUE(tab->timer.connection.connected());
  EXPECT_FALSE(tab->modified);
  ASSERT_TRUE(tab->command_save());

  openDemo();
  EXPECT_TRUE(tab->clockCheck.get_active());
  EXPECT_EQ("c", tab->clockCombo.get_active_text());
  EXPECT_EQ(250, tab->clockSpin.get_value_as_int());
  EXPECT_TRUE(tab->timer.connection.connected());
  EXPECT_EQ(250, tab->timer.interval);
  EXPECT_EQ("c", tab->timer.input);

  // Ending the page ends its clock.
  sigc::connection running = tab->timer.connection;
  closeTab();
  EXPECT_FALSE(running.connected());
}

TEST_F(CircuitTabTest, ClockPeriodText) {
  newTab();
  struct Case {
    const char* text;
    int ms;
  };
  // getClockMs reads the spin text: below 20, non-numeric or empty gives 20, "1000.5" gives 1000,
  // and "20" and "4990" stay as they are.
  for (const Case& c : {Case{"5", 20}, Case{"abc", 20}, Case{"1000.5", 1000}, Case{"", 20},
                        Case{"20", 20}, Case{"4990", 4990}}) {
    tab->clockSpin.set_text(c.text);
    EXPECT_EQ(c.ms, tab->getClockMs()) << c.text;
  }
}

TEST_F(CircuitTabTest, ATimeOutStopsTheClockAndWarnsOnce) {
  const long delta = CircuitChild::timeoutDelta;
  // The global delta is lowered to 2000 so the self-feeding xor times out soon; the old value is
  // restored once the timer has stopped.
  CircuitChild::timeoutDelta = 2000;
  const std::string osc = App::cir_path + "/osc.cir";
  writeFile(osc, kOscillator);
  newTab();
  ASSERT_TRUE(tab->command_open(osc));
  window.m_InfobarQueue.clear();
  tab->clockCombo.set_active_text("c");
  tab->clockSpin.set_value(20);
  tab->clockCheck.set_active(true);
  ASSERT_TRUE(tab->timer.connection.connected());
  EXPECT_TRUE(testsupport::runUntil([&]() { return !tab->timer.connection.connected(); }));
  CircuitChild::timeoutDelta = delta;
  EXPECT_FALSE(tab->timer.connection.connected());
  EXPECT_FALSE(tab->clockCheck.get_active());
  EXPECT_FALSE(tab->circuit->extra->get_bool("clock_active"));
  // The timeout must switch the clock off by itself and warn just once, with the lowered delta in
  // the message.
  ASSERT_EQ(1u, window.m_InfobarQueue.size());
  EXPECT_EQ(0u, window.m_InfobarQueue.back().text.find("<b>Zeitlimit überschritten (2000)</b>"));
}

TEST_F(CircuitTabTest, TheClockListFollowsTheInputsAfterClearAndUndo) {
  openDemo();
  tab->clockCombo.set_active_text("c");
  // clear empties the inputs and the clock list but keeps the file name; an input added afterwards
  // must still reach the list.
  tab->clear();
  EXPECT_EQ(0, tab->clockCombo.get_model()->children().size());
  EXPECT_TRUE(tab->circuit->inputs.empty());
  EXPECT_EQ(demoPath, tab->circuit->fileName);
  tab->circuit->addIn("q", 1, "", 0);
  ASSERT_EQ(1, tab->clockCombo.get_model()->children().size());

  openDemo();
  tab->circuit->addIn("neu", 1, "", 0);
  tab->bookUndoStep("Input hinzufügen");
  // After undo replaces the circuit, the list shows the four base inputs and follows inputs added
  // to the new circuit.
  tab->command_undo();
  EXPECT_EQ(4, tab->clockCombo.get_model()->children().size());
  tab->circuit->addIn("r", 1, "", 0);
  EXPECT_EQ(5, tab->clockCombo.get_model()->children().size());
}

TEST_F(CircuitTabTest, ASubwindowClosedByTheUserIsDeletedAfterItsHandler) {
  openDemo();
  bool firstGone = false, secondGone = false;
  auto* first = new CountingWindow(*tab, child("g"), Updatable::SUBWINDOW_TABLE, &firstGone);
  auto* second = new CountingWindow(*tab, child("box"), Updatable::SUBWINDOW_VIEW, &secondGone);
  tab->subwindows.push_back(first);
  tab->subwindows.push_back(second);
  first->show();
  second->show();
  pumpEvents();
  tab->updateAll();
  EXPECT_EQ(1, first->updates);

  // The event holds a reference to the GdkWindow, which gdk_event_free releases.
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  ev->any.window = GDK_WINDOW(g_object_ref(first->get_window()->gobj()));
  ev->any.send_event = TRUE;
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  // The handler hides the window and removes it from subwindows at once, but deletes it only on a
  // later loop pass, after the handler has returned.
  EXPECT_FALSE(firstGone);  // still alive right after its handler
  EXPECT_FALSE(first->get_visible());
  EXPECT_EQ(1u, tab->subwindows.size());
  pumpEvents();
  EXPECT_TRUE(firstGone);

  tab->updateAll();
  EXPECT_EQ(2, second->updates);
  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  // Undo replaces the circuit, so every remaining subwindow is deleted.
  tab->command_undo();  // replaces the circuit: every window goes
  EXPECT_TRUE(secondGone);
  EXPECT_TRUE(tab->subwindows.empty());
}

TEST_F(CircuitTabTest, ClosingThePageDeletesItsSnapshots) {
  openDemo();
  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  const std::string s0 = snapshot(0), s1 = snapshot(1);
  ASSERT_TRUE(FileExists(s0));
  ASSERT_TRUE(FileExists(s1));
  bool gone = false;
  auto* pending = new CountingWindow(*tab, child("g"), Updatable::SUBWINDOW_TABLE, &gone);
  tab->subwindows.push_back(pending);
  // on_subwindow_close only schedules the delete; closing the page right after must still delete
  // the window and remove snapshots 0 and 1.
  tab->on_subwindow_close(pending);
  closeTab();
  EXPECT_TRUE(gone);
  EXPECT_FALSE(FileExists(s0));
  EXPECT_FALSE(FileExists(s1));
}

TEST_F(CircuitTabTest, WithoutAMainWindowThePageStillWorks) {
  // Without a main window, edits and undo still work and notifications are dropped instead of
  // queued.
  App::pWindow = nullptr;
  window.m_InfobarQueue.clear();
  openDemo();
  tab->visual->findVisual(child("g"))->setPos(200, 100);
  tab->widget.on_circuitstate(STATE_MOVED);
  tab->command_undo();
  EXPECT_EQ(120, child("g")->posX);
  tab->circuit->signal_notification.emit(NOTIFY_ERROR, "x", nullptr);
  EXPECT_TRUE(window.m_InfobarQueue.empty());
}

TEST_F(CircuitTabTest, TableRefusals) {
  openDemo();
  struct Case {
    CircuitChild* element;
    const char* text;
  };
  tab->circuit->addComponent("switch", "s", 0, 0);
  // A led has no outputs, so asking for its table is refused with a message answered OK.
  CircuitChild* noOutputs = tab->circuit->addComponent("led", "l", 0, 0);
  for (const Case& c : {Case{noOutputs, "ohne Ausgänge"}}) {
    DialogAnswer seen;
    answerLater(seen, Gtk::RESPONSE_OK);
    tab->openTableWindow(c.element);
    EXPECT_TRUE(seen.found);
    EXPECT_NE(std::string::npos, seen.text.find(c.text)) << seen.text;
  }
  // A null element opens nothing and shows no dialog.
  tab->openTableWindow(nullptr);  // nothing
}

}  // namespace
