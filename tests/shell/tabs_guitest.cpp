// Circuit tabs in the main window, driven through its real actions: opening, reuse, closing
// with and without changes, quitting, undo and save-as through the menu, the external editor,
// and the action states that follow the selection and the clipboard.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "editor/CircuitVisual.h"
#include "model/CircuitChild.h"
#include "model/CircuitContainer.h"
#include "model/CircuitIO.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tools/LogicSynth.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"

using testsupport::pumpEvents;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Both a.cir and b.cir get this text: the tests rely on g being an "and" gate (Edit refuses it),
// box being a container with its own circuit (Edit opens it), g2 for a two-element selection, a1
// as an own input pin and g.x as a pin of a child.
const char* kDemo = R"(<?xml version="1.0"?>
<schaltung name="demo" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="a1" value="0" pinCount="1"/>
    <out name="y" pinCount="1"/>
    <component name="g" cirid="and" simulate="1" x="120" y="40"/>
    <component name="g2" cirid="or" simulate="1" x="320" y="40"/>
    <component name="box" cirid="container" simulate="1" x="120" y="200">
      <circuit>
        <in name="i" value="0" pinCount="1"/>
        <out name="o" pinCount="1"/>
        <connect from="in.i" to="out.o"/>
      </circuit>
    </component>
    <connect from="in.a1" to="g.a"/>
    <connect from="g.x" to="out.y"/>
  </circuit>
</schaltung>
)";

// Answers every dialog that opens (message or file chooser) by the handler.
class Answer : public testsupport::DialogAnswerer {
 public:
  // Only one handler is given, so each dialog that opens gets the same one; count and lastText,
  // which the tests read, come from DialogAnswerer.
  explicit Answer(Step handler) : DialogAnswerer({std::move(handler)}, {Again::AfterGap, true}) {}
};

using testsupport::respond;

// Answers the question about unsaved changes with a real Return key, as a user in a hurry
// would, and keeps which button had the focus and what the dialog answered.
class EnterAnswer : public testsupport::DialogAnswerer {
 public:
  EnterAnswer()
      : DialogAnswerer({[this](Gtk::Dialog& d) {
                          // Records the response of the button that has the focus; the test
                          // expects Gtk::RESPONSE_CANCEL, so Return should activate Cancel. With
                          // nothing focused, focused stays 0.
                          if (Gtk::Widget* focus = d.get_focus())
                            focused = d.get_response_for_widget(*focus);
                          // Connected before the key is sent, so the response the key causes is
                          // caught.
                          d.signal_response().connect([this](int id) { response = id; });
                          // Both press and release are sent, as a real key stroke would produce.
                          for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
                            gdk_test_simulate_key(d.get_window()->gobj(), -1, -1, GDK_Return,
                                                  GdkModifierType(0), type);
                        },
                        // Should the key be lost, the dialog goes after a long while.
                        [this](Gtk::Dialog& d) {
                          // waited counts the calls of this step; once past 500 the dialog is
                          // ended with RESPONSE_DELETE_EVENT, so a lost key makes the check on
                          // response fail instead of leaving the test waiting.
                          if (++waited > 500) d.response(Gtk::RESPONSE_DELETE_EVENT);
                        }},
                       {Again::EveryPoll, true, 40}) {}
  // Gtk's predefined responses are negative, so 0 in these fields means nothing was recorded.
  int focused = 0;
  int response = 0;
  int waited = 0;
};

class TabsTest : public testsupport::MainWindowFixture {
 protected:
  // prepareApp comes first because App::cir_path is used right after; pumping events lets the
  // shown window be realized before a test drives it.
  void SetUp() override {
    prepareApp();
    fileA = App::cir_path + "/a.cir";
    fileB = App::cir_path + "/b.cir";
    writeFile(fileA, kDemo);
    writeFile(fileB, kDemo);
    window = new MainWindow();
    adoptWindow(window, false);
    window->show();
    pumpEvents();
  }
  void TearDown() override {
    {
      // Several tests leave changed tabs, so closeAllTabs would ask; this answerer discards each
      // of them and ends with the block, before the window is deleted.
      Answer discard(respond(Gtk::RESPONSE_YES));
      window->closeAllTabs();
    }
    delete window;
    releaseApp();
  }
  void run(const char* name) { runAction(*window, name); }
  // Reads the sensitivity the window has set on the named action in its action group.
  bool sensitive(const char* name) {
    return window->m_refActionGroup->get_action(name)->get_sensitive();
  }
  int pages() { return window->m_Notebook.get_n_pages(); }
  // Takes the child of the message area when it is a bin, otherwise the first of its children;
  // returns an empty string when no label is found. g_list_free frees only the list, not the
  // widgets.
  std::string status() {
    // The top message of the status bar, whichever context wrote it.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(window->m_Statusbar.get_message_area()->gobj()));
    if (label == nullptr) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(window->m_Statusbar.get_message_area()->gobj()));
      label = kids ? GTK_WIDGET(kids->data) : nullptr;
      g_list_free(kids);
    }
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
  }
  // Selects elements by name (the first name ends up in front) and tells the window.
  void select(CircuitTab* tab, std::initializer_list<const char*> names) {
    // Cleared first, so the selection is exactly the given names.
    tab->widget.deselectAll();
    for (const char* name : names) {
      CircuitChild* child = tab->shownCircuit->findChildByName(name);
      ASSERT_NE(child, nullptr) << name;
      bool created = false;
      // The selection holds visuals rather than children, so each child's visual is fetched; both
      // its selected flag and the widget's list must be set.
      CircuitChildVisual* v = tab->widget.visual->adjoinVisual(child, created);
      ASSERT_NE(v, nullptr);
      v->selected = true;
      tab->widget.selectedVisuals.push_back(v);
    }
    // Lets the window bring actions and status text up to date with the new selection.
    tab->widget.on_selection_changed();
  }
  void selectPin(CircuitTab* tab, CircuitIO* pin) {
    tab->widget.deselectAll();
    // Pins are kept in selectedIOs, apart from the visuals, so no visual is needed.
    tab->widget.selectedIOs.push_back(pin);
    tab->widget.on_selection_changed();
  }

  MainWindow* window = nullptr;
  std::string fileA, fileB;
};

}  // namespace

TEST_F(TabsTest, OpeningReusesTabsAndReplacesAnUntouchedNewOne) {
  run("New");
  // New with no tab open adds exactly one.
  ASSERT_EQ(pages(), 1);
  CircuitTab* fresh = window->getCurrentTab();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->tabLabel->get_text(), "Neue Schaltung");
  // Save is offered even for a circuit that has no file yet.
  EXPECT_TRUE(sensitive("Save"));
  EXPECT_TRUE(window->m_Palette.get_sensitive());

  // New on an untouched new last tab swaps it for a fresh one.
  run("New");
  EXPECT_EQ(pages(), 1);

  CircuitTab* a = window->openCircuit(fileA, "");
  EXPECT_EQ(pages(), 1);  // the untouched new tab gave way
  EXPECT_EQ(a->tabLabel->get_text(), "a.cir");
  // A second file adds a tab and makes it current.
  CircuitTab* b = window->openCircuit(fileB, "");
  EXPECT_EQ(pages(), 2);
  EXPECT_EQ(window->getCurrentTab(), b);

  // The file already open is only brought forward, even with changes.
  a->changed(true);
  // The tab is returned as it is; modified staying true shows the file was not read again.
  EXPECT_EQ(window->openCircuit(fileA, ""), a);
  EXPECT_EQ(window->getCurrentTab(), a);
  EXPECT_EQ(pages(), 2);
  EXPECT_TRUE(a->modified);
  // Written differently, the same file is another tab.
  CircuitTab* again = window->openCircuit(App::cir_path + "/../cir/a.cir", "");
  EXPECT_NE(again, a);
  EXPECT_EQ(pages(), 3);

  // getOpenTabs keeps notebook order, while the current circuit is that of the tab opened last.
  std::vector<CircuitTab*> tabs = window->getOpenTabs();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0], a);
  EXPECT_EQ(tabs[1], b);
  EXPECT_EQ(window->getCurrentCircuit(), again->circuit);
  EXPECT_EQ(App::err_os.str(), "");
}

TEST_F(TabsTest, AFileThatDoesNotLoadLeavesANewTabTheNextOpenReplaces) {
  Answer ok(respond(Gtk::RESPONSE_OK));
  // `work` comes from the fixture; the file does not exist there, so exactly one error message
  // must appear.
  CircuitTab* broken = window->openCircuit(work + "/fehlt.cir", "");
  EXPECT_EQ(ok.count, 1);
  EXPECT_NE(ok.lastText().find("Beim Öffnen einer Schaltung (openCircuit)"), std::string::npos);
  EXPECT_NE(ok.lastText().find("existiert nicht"), std::string::npos) << ok.lastText();
  // The failed load leaves a tab that counts as an untouched new one, which is why the next open
  // takes its place.
  EXPECT_EQ(broken->tabLabel->get_text(), "Neue Schaltung");
  window->openCircuit(fileA, "");
  EXPECT_EQ(pages(), 1);
}

TEST_F(TabsTest, ClosingAsksAboutChangesAndQuitStopsAtARefusal) {
  CircuitTab* a = window->openCircuit(fileA, "");
  CircuitTab* b = window->openCircuit(fileB, "");
  // An empty path gives a new, unchanged tab.
  window->openCircuit("", "");  // an untouched new third tab
  a->changed(true);
  b->changed(true);
  {
    // The close button of a changed tab: kept on Cancel, closed on discard.
    Answer cancel(respond(Gtk::RESPONSE_CANCEL));
    // Called as the close button would call it; with Cancel the changed tab stays.
    window->on_notebook_close(b);
    EXPECT_EQ(cancel.count, 1);
    EXPECT_EQ(pages(), 3);
  }
  {
    // Quitting closes from the last tab back and stops at the first refusal.
    Answer cancel(respond(Gtk::RESPONSE_CANCEL));
    run("Quit");
    EXPECT_EQ(cancel.count, 1);
    // From three to two: the untouched new tab closed without a question, b's question was refused
    // and a was never asked about.
    EXPECT_EQ(pages(), 2);
    EXPECT_TRUE(window->get_visible());
  }
  {
    Answer discard(respond(Gtk::RESPONSE_YES));
    run("Quit");
    // Two questions, for b and then a; with no tab left the window is hidden.
    EXPECT_EQ(discard.count, 2);
    EXPECT_EQ(pages(), 0);
    EXPECT_FALSE(window->get_visible());
  }
  // Without a tab the tab's actions are off; Undo keeps its last state.
  EXPECT_FALSE(sensitive("Properties"));
  EXPECT_FALSE(sensitive("Show"));
  EXPECT_FALSE(sensitive("Paste"));
}

// Return in the question about unsaved changes keeps the work, whether a tab's close button
// or quitting asked it.
TEST_F(TabsTest, EnterInTheQuestionAboutChangesKeepsThem) {
  CircuitTab* a = window->openCircuit(fileA, "");
  a->changed(true);
  const std::vector<std::function<void()>> closings = {
      [&] { window->on_notebook_close(a); },
      [&] { run("Quit"); },
  };
  for (std::size_t i = 0; i < closings.size(); ++i) {
    // Tells in a failure which of the two closings was running; a fresh EnterAnswer per round
    // restarts its count at 0.
    SCOPED_TRACE(i);
    EnterAnswer enter;
    closings[i]();
    EXPECT_EQ(enter.count, 1);
    EXPECT_EQ(enter.focused, Gtk::RESPONSE_CANCEL);
    EXPECT_EQ(enter.response, Gtk::RESPONSE_CANCEL);
    // The tab survives the first round, so the second round again meets the changed tab a.
    ASSERT_EQ(pages(), 1);
    EXPECT_TRUE(a->modified);
    EXPECT_TRUE(window->get_visible());
  }
}

TEST_F(TabsTest, UndoAndSaveAsThroughTheMenu) {
  CircuitTab* a = window->openCircuit(fileA, "");
  // Nothing to undo yet: the label is the prefix alone.
  EXPECT_FALSE(sensitive("Undo"));
  EXPECT_EQ(window->m_refActionGroup->get_action("Undo")->property_label().get_value(),
            "Rückgängig: ");
  const size_t before = a->circuit->children.size();

  select(a, {"g"});
  run("Delete");
  EXPECT_EQ(a->circuit->children.size(), before - 1);
  EXPECT_TRUE(a->modified);
  EXPECT_TRUE(sensitive("Undo"));
  const std::string label = window->m_refActionGroup->get_action("Undo")->property_label().get_value();
  const std::string prefix = "Rückgängig: ";
  // After Delete the label starts with the prefix and names something after it.
  EXPECT_EQ(label.compare(0, prefix.size(), prefix), 0) << label;
  EXPECT_GT(label.size(), prefix.size());

  run("Undo");
  EXPECT_EQ(a->circuit->children.size(), before);
  EXPECT_NE(a->circuit->findChildByName("g"), nullptr);
  // One step was undone and none is left, so Undo is off again.
  EXPECT_FALSE(sensitive("Undo"));

  const std::string target = App::cir_path + "/kopie.cir";
  // Every dialog is answered with OK; only a file chooser gets the target name first. More than
  // one dialog may appear, hence the lower bound on the count.
  Answer save([&target](Gtk::Dialog& d) {
    if (Gtk::FileChooserDialog* f = dynamic_cast<Gtk::FileChooserDialog*>(&d)) {
      f->set_filename(target);
      f->set_current_name("kopie.cir");
    }
    d.response(Gtk::RESPONSE_OK);
  });
  run("SaveAs");
  EXPECT_GE(save.count, 1);
  EXPECT_TRUE(g_file_test(target.c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ(a->circuit->fileName, target);
  EXPECT_EQ(a->tabLabel->get_text(), "kopie.cir");
  // Saving under the new name clears the changed state and renames the tab.
  EXPECT_FALSE(a->modified);
  EXPECT_EQ(App::err_os.str(), "");
}

TEST_F(TabsTest, ActionStatesAndStatusFollowTheSelection) {
  CircuitTab* a = window->openCircuit(fileA, "");
  // Nothing selected.
  EXPECT_TRUE(sensitive("Properties"));
  EXPECT_FALSE(sensitive("Show"));
  EXPECT_FALSE(sensitive("Delete"));
  EXPECT_FALSE(sensitive("Disconnect"));
  EXPECT_FALSE(sensitive("ProjectSave"));

  select(a, {"g"});
  EXPECT_TRUE(sensitive("Properties"));
  for (const char* name : {"Show", "Rename", "Delete", "Clone", "Copy", "Cut", "Edit", "Up",
                           "SubMenuAnordnung", "Disconnect", "DisconnectAll"})
    EXPECT_TRUE(sensitive(name)) << name;
  EXPECT_FALSE(sensitive("Node"));
  EXPECT_FALSE(sensitive("DisconnectSel"));
  // The status text ends in a blank after the brackets.
  EXPECT_EQ(status(), "Komponente g: and () ");

  select(a, {"g", "g2"});
  // Properties needs a single element.
  EXPECT_FALSE(sensitive("Properties"));
  EXPECT_TRUE(sensitive("Show"));
  EXPECT_EQ(status(), "2 Komponenten");

  // One own pin of the shown circuit.
  selectPin(a, a->circuit->getInput("a1"));
  for (const char* name : {"Properties", "Rename", "Delete", "Disconnect", "DisconnectSel", "Node"})
    EXPECT_TRUE(sensitive(name)) << name;
  EXPECT_FALSE(sensitive("Show"));
  EXPECT_FALSE(sensitive("DisconnectAll"));
  // Left as the element selection had them.
  EXPECT_TRUE(sensitive("Copy"));
  EXPECT_EQ(status(), "Eingang a1");

  // A pin of a child element is no own pin.
  selectPin(a, a->circuit->findChildByName("g")->getOutput("x"));
  EXPECT_FALSE(sensitive("Properties"));
  EXPECT_FALSE(sensitive("Rename"));
  EXPECT_TRUE(sensitive("Node"));
  EXPECT_EQ(status(), "Ausgang g.x");

  // Outside edit mode nothing may change the circuit.
  select(a, {"g"});
  // Changing editActive sends no signal, so updateUI is called by hand; it is set back afterwards
  // for the steps that follow.
  a->editActive = false;
  window->updateUI();
  for (const char* name : {"Rename", "Delete", "Clone", "Cut", "Paste", "Disconnect", "Edit", "Node"})
    EXPECT_FALSE(sensitive(name)) << name;
  EXPECT_TRUE(sensitive("Copy"));
  a->editActive = true;

  a->widget.deselectAll();
  a->widget.on_selection_changed();
  // An empty selection clears the status text.
  EXPECT_EQ(status(), "");
}

// A running clock changes pin values only: no action's label, tooltip or sensitivity and no
// status text is set anew at its ticks; a change of the selection still shows at once.
TEST_F(TabsTest, ClockTicksSetNoActionStateAnew) {
  CircuitTab* a = window->openCircuit(fileA, "");
  select(a, {"g"});
  // The clock is bound to input a1 and started; timer.input confirms the binding.
  a->clockCombo.set_active_text("a1");
  a->clockCheck.set_active(true);
  ASSERT_EQ(a->timer.input, "a1");
  // Updates still due from setting up the clock are handled now, before the watches are connected,
  // so they are not counted.
  pumpEvents();

  int changes = 0;
  std::vector<sigc::connection> watches;
  auto count = [&changes]() { ++changes; };
  // Every action's label, short label, tooltip and sensitivity, plus pushes and pops of the status
  // bar, add to the same counter.
  for (const Glib::RefPtr<Gtk::Action>& action : window->m_refActionGroup->get_actions()) {
    watches.push_back(action->property_label().signal_changed().connect(count));
    watches.push_back(action->property_short_label().signal_changed().connect(count));
    watches.push_back(action->property_tooltip().signal_changed().connect(count));
    watches.push_back(action->property_sensitive().signal_changed().connect(count));
  }
  watches.push_back(window->m_Statusbar.signal_text_pushed().connect(
      [&changes](guint, const Glib::ustring&) { ++changes; }));
  watches.push_back(window->m_Statusbar.signal_text_popped().connect(
      [&changes](guint, const Glib::ustring&) { ++changes; }));

  const unsigned short before = a->circuit->getInputValue("a1");
  for (int tick = 0; tick < 100; ++tick) {
    // Ticks are driven by calling the callback directly, each followed by a pump so any update it
    // queued would be seen.
    a->timer.timer_callback();
    pumpEvents();
  }
  EXPECT_EQ(a->circuit->getInputValue("a1"), before);  // an even number of toggles
  EXPECT_EQ(changes, 0);

  select(a, {"g", "g2"});
  // A selection change must still be counted, showing the watches work.
  EXPECT_GT(changes, 0);
  EXPECT_EQ(status(), "2 Komponenten");
  // The lambdas hold a reference to the local counter, so the connections are cut before it goes
  // out of scope.
  for (sigc::connection& w : watches) w.disconnect();
}

TEST_F(TabsTest, PasteFollowsTheClipboardTargets) {
  CircuitTab* a = window->openCircuit(fileA, "");
  select(a, {"g"});
  run("Copy");
  // Paste follows the clipboard's offered targets, which arrive asynchronously, so the test polls.
  EXPECT_TRUE(testsupport::runUntil([&]() { return sensitive("Paste"); }));

  // Something without "UTF8_STRING" turns it off again.
  std::vector<Gtk::TargetEntry> other{Gtk::TargetEntry("application/x-nichts")};
  // Only another target is offered; the empty get and clear handlers deliver nothing.
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)
      ->set(other, [](Gtk::SelectionData&, guint) {}, []() {});
  EXPECT_TRUE(testsupport::runUntil([&]() { return !sensitive("Paste"); }));
}

TEST_F(TabsTest, EditOpensSubCircuitsOrRefuses) {
  CircuitTab* a = window->openCircuit(fileA, "");
  select(a, {"g"});
  {
    Answer ok(respond(Gtk::RESPONSE_OK));
    run("Edit");
    // The "and" gate has no circuit to edit, so one message dialog appears.
    EXPECT_EQ(ok.count, 1);
    EXPECT_NE(ok.lastText().find("Bearbeiten nicht möglich"), std::string::npos);
  }
  select(a, {"box"});
  run("Edit");
  // A container is opened in the same tab by changing the shown circuit; no page is added.
  EXPECT_EQ(a->shownCircuit, a->circuit->findChildByName("box"));
  EXPECT_EQ(pages(), 1);
}

TEST_F(TabsTest, DiagramAndTableNeedTheNormalSimulation) {
  window->openCircuit(fileA, "");
  // simtyp is static and shared by all tests, so it is set back to 0 at the end.
  CircuitChild::simtyp = 1;
  run("Table");
  run("Diagram");
  // Each of Table and Diagram queues one message on the window's infobar queue.
  ASSERT_EQ(window->m_InfobarQueue.size(), 2u);
  EXPECT_EQ(window->m_InfobarQueue.front().text,
            "Wertetabellen können nur mit der Normal-Simulation erstellt werden.");
  EXPECT_EQ(window->m_InfobarQueue.back().type, Gtk::MESSAGE_WARNING);
  EXPECT_TRUE(window->m_InfoBar.get_visible());
  CircuitChild::simtyp = 0;
}

TEST_F(TabsTest, EditorGetsTheFileAsExactlyOneArgument) {
  // A path with blanks, quotes, a command substitution and a semicolon.
  const std::string dir = work + "/ord ner";
  g_mkdir_with_parents(dir.c_str(), 0700);
  // Passed through a shell unquoted, this name would split into several arguments and run touch x.
  const std::string odd = dir + "/a \"b\" '$(touch x)'; c.cir";
  writeFile(odd, kDemo);
  const std::string record = work + "/args.txt";
  const std::string stub = work + "/editor.sh";
  // Written aside and moved into place: the record is there whole or not at all.
  writeFile(stub, "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$1\"; } > '" + record +
                      ".part' && mv '" + record + ".part' '" + record + "'\n");
  // The stub must be executable for the window to start it as the editor.
  g_chmod(stub.c_str(), 0700);

  {
    // Without an editor setting the hint comes first, even for an unsaved circuit.
    window->openCircuit("", "");
    Answer ok(respond(Gtk::RESPONSE_OK));
    run("Editor");
    EXPECT_NE(ok.lastText().find("Einstellungen den zu verwendenden"), std::string::npos) << ok.lastText();
    App::settings.set_string("editor", stub);
    run("Editor");
    // With an editor set, a circuit without a file gets a different message; two dialogs in all.
    EXPECT_NE(ok.lastText().find("Keine Datei zum Öffnen."), std::string::npos) << ok.lastText();
    EXPECT_EQ(ok.count, 2);
  }

  window->openCircuit(odd, "");
  run("Editor");
  // The editor runs on its own, so the test waits until the record appears.
  EXPECT_TRUE(testsupport::waitUntil(
      [&]() { return g_file_test(record.c_str(), G_FILE_TEST_EXISTS) != FALSE; }));
  // "1" means exactly one argument, and that argument is the whole path unchanged.
  EXPECT_EQ(readFile(record), "1\n" + odd + "\n");
  // Neither place has an x, so the command substitution never ran.
  EXPECT_FALSE(g_file_test((work + "/x").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test((App::cir_path + "/x").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(TabsTest, RightButtonReleaseOnTheCanvasPopsTheMenu) {
  CircuitTab* a = window->openCircuit(fileA, "");
  pumpEvents();
  // Zero-initialized, so every field but type and button is zero.
  GdkEventButton ev = {};
  ev.type = GDK_BUTTON_RELEASE;
  ev.button = 1;
  // Only button 3 opens the menu.
  EXPECT_FALSE(window->on_popup_menu(&ev));
  ev.button = 3;
  EXPECT_TRUE(window->on_popup_menu(&ev));
  Gtk::Menu* menu = dynamic_cast<Gtk::Menu*>(window->m_refUIManager->get_widget("/PopupMenu"));
  ASSERT_NE(menu, nullptr);
  pumpEvents();
  EXPECT_TRUE(menu->get_visible());
  // Closed again so the shown popup does not carry into the rest of the test.
  menu->popdown();
  (void)a;

  // A button-1 double press opens views; button 3 is not handled.
  ev.type = GDK_BUTTON_PRESS;
  ev.button = 3;
  EXPECT_FALSE(window->on_doubleclick(&ev));
  ev.button = 1;
  EXPECT_TRUE(window->on_doubleclick(&ev));
}

TEST_F(TabsTest, SynthesisBuildsIntoANewChangedTab) {
  {
    // Cancelling the synthesis dialog makes no tab.
    Answer cancel(respond(Gtk::RESPONSE_CANCEL));
    run("Synth");
    EXPECT_EQ(cancel.count, 1);
    EXPECT_EQ(pages(), 0);
  }
  Answer ok([](Gtk::Dialog& d) {
    // Only the synthesis dialog gets a term; every dialog is answered with OK.
    if (LogicSynth* s = dynamic_cast<LogicSynth*>(&d)) s->termEntry.set_text("a&b");
    d.response(Gtk::RESPONSE_OK);
  });
  run("Synth");
  EXPECT_EQ(ok.count, 1);
  ASSERT_EQ(pages(), 1);
  CircuitTab* tab = window->getCurrentTab();
  EXPECT_TRUE(tab->modified);
  // The " *" marks the changed state in the tab label of the new circuit.
  EXPECT_EQ(tab->tabLabel->get_text(), "Neue Schaltung *");
  EXPECT_FALSE(tab->circuit->children.empty());
  EXPECT_NE(tab->circuit->getInput("a"), nullptr);
}

TEST_F(TabsTest, AFailedSaveIsShownTheTabStaysChangedAndQuitStillAsks) {
  CircuitTab* a = window->openCircuit(fileA, "");
  a->changed(true);
  const std::string before = readFile(fileA);
  {
    Answer ok(respond(Gtk::RESPONSE_OK));
    // Limits the size of written files for this block only; writing the circuit then fails with
    // EFBIG.
    testsupport::FileSizeLimit limit(64);
    run("Save");
    EXPECT_EQ(ok.count, 1);
    EXPECT_NE(ok.lastText().find("Beim Speichern"), std::string::npos) << ok.lastText();
    // The message names the file and the system's text for EFBIG.
    EXPECT_NE(ok.lastText().find("Konnte Schaltung nicht speichern: " + fileA + ": " + g_strerror(EFBIG)),
              std::string::npos)
        << ok.lastText();
  }
  // The file on disk is left as it was before the failed save.
  EXPECT_EQ(readFile(fileA), before);
  EXPECT_TRUE(a->modified);
  EXPECT_EQ(a->tabLabel->get_text(), "a.cir *");
  {
    // Quit still asks about the tab, which stays changed; Cancel keeps it and the window.
    Answer cancel(respond(Gtk::RESPONSE_CANCEL));
    run("Quit");
    EXPECT_EQ(cancel.count, 1);
    EXPECT_EQ(pages(), 1);
    EXPECT_TRUE(window->get_visible());
  }
}

TEST_F(TabsTest, AnUnreadableTermIsShownAndMakesNoTabWhileEnterBuildsAReadableOne) {
  // Each term is typed and sent with Enter; the first is refused, the dialog asks again.
  std::vector<std::string> terms = {"a&(b|", "a&", "a | b"};
  size_t typed = 0;
  std::vector<std::string> messages;
  Answer answer([&](Gtk::Dialog& d) {
    LogicSynth* synth = dynamic_cast<LogicSynth*>(&d);
    // Any other dialog is an error message: its text is kept, no tab must exist yet, and it is
    // dismissed with OK.
    if (synth == nullptr) {
      messages.push_back(dynamic_cast<Gtk::MessageDialog&>(d).property_text().get_value());
      EXPECT_EQ(pages(), 0);
      d.response(Gtk::RESPONSE_OK);
      return;
    }
    // Reached only if the dialog asks again after all terms were typed; Cancel ends it.
    if (typed == terms.size()) {
      d.response(Gtk::RESPONSE_CANCEL);
      return;
    }
    synth->termEntry.set_text(terms[typed++]);
    // The entry gets the focus so that the simulated Return reaches it.
    synth->termEntry.grab_focus();
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      gdk_test_simulate_key(d.get_window()->gobj(), -1, -1, GDK_Return, GdkModifierType(0), type);
    // Pumped so the key is handled while the handler is still running.
    pumpEvents();
  });
  run("Synth");
  ASSERT_EQ(typed, terms.size());
  ASSERT_EQ(messages.size(), 2u);
  // The message text is markup, so quotes and ampersands in the term show escaped.
  EXPECT_NE(messages[0].find("Der logische Term &quot;a&amp;(b|&quot; kann nicht gelesen werden"),
            std::string::npos)
      << messages[0];
  EXPECT_NE(messages[1].find("Der logische Term &quot;a&amp;&quot; kann nicht gelesen werden"),
            std::string::npos)
      << messages[1];
  ASSERT_EQ(pages(), 1);
  CircuitTab* tab = window->getCurrentTab();
  EXPECT_NE(tab->circuit->getInput("b"), nullptr);
  // The readable term "a | b" builds a circuit with an input b and exactly one child element.
  EXPECT_EQ(tab->circuit->children.size(), 1u);
}
