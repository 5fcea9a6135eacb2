// The main window in the test process: construction, actions and shortcuts, the stored
// maximized state, quitting, keys in text entries and faults that must not end the program.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <gtkmm/accelmap.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolitemgroup.h>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "shell/ExceptionReport.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"

namespace {


// Answers the next message dialog with OK and keeps its text.
struct DialogAnswer {
  std::string text;
  bool seen = false;
  // Polls the top-level windows every 50 ms while the main loop runs, answers the first visible
  // message dialog with OK and returns false to stop polling; it returns true to keep polling
  // while none is shown. It must be armed before the code that opens the dialog, as in the icon
  // test, where it is armed before build().
  void arm() {
    Glib::signal_timeout().connect(
        [this]() {
          for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
            Gtk::MessageDialog* d = dynamic_cast<Gtk::MessageDialog*>(w);
            if (d && d->get_visible()) {
              text = d->property_text().get_value();
              seen = true;
              d->response(Gtk::RESPONSE_OK);
              return false;
            }
          }
          return true;
        },
        50);
  }
};

// SetUp only prepares the settings, and the window is made later by build(), so a test can change
// settings or the data folder first; TearDown deletes whatever window is left, which may be none.
class MainWindowTest : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    App::err_os.str("");
    prepareSettings();
  }
  void TearDown() override {
    delete window;
    window = nullptr;
    releaseApp();
  }
  void build() {
    window = new MainWindow();
    adoptWindow(window, false);
  }
  Glib::RefPtr<Gtk::Action> action(const char* name) {
    return window->m_refActionGroup->get_action(name);
  }
  // The path has an empty group name between the slashes, matching the empty action group name
  // checked in the build test; if the lookup fails, the key keeps its default value.
  static Gtk::AccelKey shortcut(const std::string& name) {
    Gtk::AccelKey key;
    Gtk::AccelMap::lookup_entry("<Actions>//" + name, key);
    return key;
  }
  // Sends a press and a release at point (5,5) of the window's GdkWindow, which exists only once
  // the window is shown, then pumps events so the handlers have run before the next check.
  void sendKey(guint keyval, GdkModifierType mods = GdkModifierType(0)) {
    gdk_test_simulate_key(window->get_window()->gobj(), 5, 5, keyval, mods, GDK_KEY_PRESS);
    gdk_test_simulate_key(window->get_window()->gobj(), 5, 5, keyval, mods, GDK_KEY_RELEASE);
    testsupport::pumpEvents();
  }

  MainWindow* window = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, BuildsMenusToolbarAndStatus) {
  build();
  EXPECT_EQ(window->get_title(), "Lumox []");
  EXPECT_EQ(window->m_refActionGroup->get_name(), "");
  // The action group holds exactly 57 actions.
  EXPECT_EQ(window->m_refActionGroup->get_actions().size(), 57u);
  EXPECT_NE(window->m_refUIManager->get_widget("/MenuBar"), nullptr);
  EXPECT_NE(dynamic_cast<Gtk::Menu*>(window->m_refUIManager->get_widget("/PopupMenu")), nullptr);
  EXPECT_NE(dynamic_cast<Gtk::Menu*>(window->m_refUIManager->get_widget("/AnordnungMenu")),
            nullptr);
  EXPECT_NE(window->m_pRecentMenu, nullptr);
  Gtk::Toolbar* bar = dynamic_cast<Gtk::Toolbar*>(window->m_refUIManager->get_widget("/ToolBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->get_toolbar_style(), Gtk::TOOLBAR_ICONS);
  EXPECT_NE(window->m_refUIManager->get_widget("/ToolBar/Undo"), nullptr);
  // The Settings item sits in the File menu and not in the Help menu.
  EXPECT_EQ(window->m_refUIManager->get_widget("/MenuBar/FileMenu/Settings") != nullptr, true);
  EXPECT_EQ(window->m_refUIManager->get_widget("/MenuBar/MenuHelp/Settings"), nullptr);

  EXPECT_EQ(action("Synth")->property_label().get_value(), "Schaltungs-Synthese [BETA]");
  EXPECT_EQ(action("Rename")->property_label().get_value(), "Umbenennen ...");
  EXPECT_EQ(action("DisconnectAll")->property_label().get_value(), "Alle");
  EXPECT_EQ(action("Show")->property_tooltip().get_value(), "<b>Komponente anzeigen</b>");
  EXPECT_EQ(action("New")->property_stock_id().get_value().get_string(), "gtk-new");
  // A stock action without a label of its own shows the stock item's label.
  EXPECT_FALSE(action("New")->property_label().get_value().empty());

  EXPECT_EQ(window->m_Statusbar.get_message_area() != nullptr, true);
  EXPECT_EQ(App::err_os.str(), "");

  // Every widget but the info bar is shown; nothing is queued for it.
  EXPECT_FALSE(window->m_InfoBar.get_visible());
  EXPECT_TRUE(window->m_Notebook.get_visible());
  EXPECT_TRUE(window->m_InfobarQueue.empty());
}

// Several keys are shared, told apart only by modifiers: Delete and Shift+Delete, F5 and Shift+F5,
// and Ctrl+N and Ctrl+Shift+N.
TEST_F(MainWindowTest, ShortcutsFollowTheTable) {
  build();
  struct Row {
    const char* action;
    guint key;
    Gdk::ModifierType mods;
  };
  const Row rows[] = {
      {"Save", GDK_s, Gdk::CONTROL_MASK},     {"Quit", GDK_q, Gdk::CONTROL_MASK},
      {"New", GDK_n, Gdk::CONTROL_MASK},      {"Open", GDK_o, Gdk::CONTROL_MASK},
      {"Reload", GDK_r, Gdk::CONTROL_MASK},   {"Undo", GDK_z, Gdk::CONTROL_MASK},
      {"Clone", GDK_d, Gdk::CONTROL_MASK},    {"Delete", GDK_Delete, Gdk::ModifierType(0)},
      {"DisconnectAll", GDK_Delete, Gdk::SHIFT_MASK},
      {"ZoomIn", GDK_plus, Gdk::ModifierType(0)},
      {"ZoomOut", GDK_minus, Gdk::ModifierType(0)},
      {"Zoom100", GDK_numbersign, Gdk::ModifierType(0)},
      {"ReloadCircuits", GDK_F5, Gdk::SHIFT_MASK},
      {"Refresh", GDK_F5, Gdk::ModifierType(0)},
      {"Node", GDK_n, Gdk::CONTROL_MASK | Gdk::SHIFT_MASK},
  };
  for (const Row& r : rows) {
    const Gtk::AccelKey key = shortcut(r.action);
    EXPECT_EQ(key.get_key(), r.key) << r.action;
    EXPECT_EQ(key.get_mod(), r.mods) << r.action;
  }
  // "Esc" names no key: Stop has no shortcut and Escape stays with the focused widget.
  const guint stop = shortcut("Stop").get_key();
  // Both 0 and GDK_VoidSymbol are accepted as meaning that no key is bound.
  EXPECT_TRUE(stop == 0u || stop == GDK_VoidSymbol) << stop;
}

// With a 64x64.png that is not a picture and the other icon files missing, construction reports
// all of them in one dialog and still finishes the window with its usual title.
TEST_F(MainWindowTest, MissingAndBrokenIconsAreReportedNotFatal) {
  App::etc_lumox_path = testsupport::makeTempDir("etc");
  testsupport::writeFile(App::etc_lumox_path + "/64x64.png", "no picture");
  DialogAnswer answer;
  answer.arm();
  build();
  ASSERT_TRUE(answer.seen);
  // Shown by the first error dialog of the construction.
  EXPECT_EQ(answer.text.compare(0, 11, "<big>Beim E"), 0) << answer.text;
  EXPECT_NE(answer.text.find("64x64.png"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("14x14.png"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("192x192.png"), std::string::npos) << answer.text;
  EXPECT_EQ(window->get_title(), "Lumox []");
  EXPECT_EQ(App::err_os.str(), "");
}

// The handler returns true, and it changes the stored maximized value only when changed_mask
// includes the maximized bit; it then copies that bit from new_window_state.
TEST_F(MainWindowTest, MaximizedStateIsStoredOnlyWhenItChanges) {
  build();
  GdkEventWindowState ev = {};
  ev.type = GDK_WINDOW_STATE;
  ev.changed_mask = GDK_WINDOW_STATE_MAXIMIZED;
  ev.new_window_state = GDK_WINDOW_STATE_MAXIMIZED;
  EXPECT_TRUE(window->on_my_window_state_event(&ev));
  EXPECT_TRUE(App::m_pInternSettings->get_bool("maximized"));

  // Iconifying leaves the stored state alone, even with the bit still set.
  ev.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  // The maximized bit is missing from the new state, but it is not in changed_mask either, so the
  // stored value stays true.
  ev.new_window_state = GdkWindowState(GDK_WINDOW_STATE_ICONIFIED);
  window->on_my_window_state_event(&ev);
  EXPECT_TRUE(App::m_pInternSettings->get_bool("maximized"));

  ev.changed_mask = GDK_WINDOW_STATE_MAXIMIZED;
  ev.new_window_state = GdkWindowState(0);
  window->on_my_window_state_event(&ev);
  EXPECT_FALSE(App::m_pInternSettings->get_bool("maximized"));
}

TEST_F(MainWindowTest, StepModeStartsTheTimerAtConstruction) {
  CircuitChild::simtyp = 1;
  build();
  EXPECT_TRUE(window->m_StepTimerConnection.connected());
  // The fixture holds a single window pointer, so the first window is deleted before the second
  // build.
  delete window;
  window = nullptr;
  CircuitChild::simtyp = 0;
  build();
  EXPECT_FALSE(window->m_StepTimerConnection.connected());
}

TEST_F(MainWindowTest, QuitAndCloseRequestHideTheWindow) {
  build();
  window->show();
  testsupport::pumpEvents();
  action("Quit")->activate();
  EXPECT_FALSE(window->get_visible());

  window->show();
  testsupport::pumpEvents();
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  // An extra reference is taken because gdk_event_free releases the event's window.
  ev->any.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  testsupport::pumpEvents();
  // The request is consumed: the window object lives on, only hidden by quitting.
  EXPECT_FALSE(window->get_visible());
  EXPECT_EQ(window->get_title(), "Lumox []");
}

// Deleting the window resets App::pWindow and empties the clipboard store.
TEST_F(MainWindowTest, DestructionForgetsWindowAndClipboardText) {
  build();
  App::m_ClipboardStore = "<lumoxClipboard/>";
  delete window;
  window = nullptr;
  EXPECT_EQ(App::pWindow, nullptr);
  EXPECT_EQ(App::m_ClipboardStore, "");
}

// With an entry focused, plus, numbersign and Delete edit its text instead of running ZoomIn,
// Zoom100 and Delete, while Ctrl+Q, which the entry does not use, still runs Quit; each counter
// counts the activations of its action.
TEST_F(MainWindowTest, TypedKeysReachAFocusedEntryBeforeShortcuts) {
  build();
  int zooms = 0;
  int deletes = 0;
  action("ZoomIn")->signal_activate().connect([&zooms]() { ++zooms; });
  action("Delete")->signal_activate().connect([&deletes]() { ++deletes; });

  // The palette's name-prefix entry for new inputs.
  Gtk::Entry* entry = window->m_pInputPrefixEntry;
  ASSERT_NE(entry, nullptr);
  // The entry sits two levels below a ToolItemGroup, which is expanded so the entry can be shown
  // and take the focus.
  Gtk::ToolItemGroup* group = dynamic_cast<Gtk::ToolItemGroup*>(entry->get_parent()->get_parent());
  ASSERT_NE(group, nullptr);
  group->set_collapsed(false);
  window->show_all();
  // show_all also shows the info bar, so it is hidden again.
  window->m_InfoBar.hide();
  testsupport::pumpEvents();

  // Without a focused entry the window's shortcuts answer; Escape is none of them.
  int stops = 0;
  action("Stop")->signal_activate().connect([&stops]() { ++stops; });
  // Focusing the notebook means no entry has the focus.
  window->m_Notebook.grab_focus();
  sendKey(GDK_plus);
  EXPECT_EQ(zooms, 1);
  sendKey(GDK_Escape);
  EXPECT_EQ(stops, 0);

  entry->grab_focus();
  entry->set_text("ab");
  // A position of -1 puts the cursor at the end, so "ab" plus the two typed keys becomes "ab+#".
  entry->set_position(-1);
  sendKey(GDK_plus);
  sendKey(GDK_numbersign);
  EXPECT_EQ(entry->get_text(), "ab+#");
  EXPECT_EQ(zooms, 1);
  // With the cursor at the start, Delete removes the character after it, so "ab+#" becomes "b+#".
  entry->set_position(0);
  sendKey(GDK_Delete);
  EXPECT_EQ(entry->get_text(), "b+#");
  EXPECT_EQ(deletes, 0);

  // A shortcut the entry has no use for still works.
  int quits = 0;
  action("Quit")->signal_activate().connect([&quits]() { ++quits; });
  sendKey(GDK_q, GDK_CONTROL_MASK);
  EXPECT_EQ(quits, 1);
}

// Messages are shown newest first, as plain text with the markup removed; a close response or
// on_infobar_close removes the message shown, while other responses leave it, and closing the last
// one hides the bar, where one more close changes nothing.
TEST_F(MainWindowTest, InfoBarShowsNewestMessageFirst) {
  build();
  window->show();
  window->open_infobar(Gtk::MESSAGE_INFO, "eins", false);
  window->open_infobar(Gtk::MESSAGE_WARNING, "zwei", false);
  window->open_infobar(Gtk::MESSAGE_QUESTION, "<b>drei</b>", false);
  EXPECT_TRUE(window->m_InfoBar.get_visible());
  EXPECT_EQ(window->m_InfobarLabel.get_text(), "drei");
  EXPECT_EQ(window->m_InfoBar.get_message_type(), Gtk::MESSAGE_INFO);
  window->on_infobar_response(Gtk::RESPONSE_CLOSE);
  EXPECT_EQ(window->m_InfobarLabel.get_text(), "zwei");
  window->on_infobar_response(Gtk::RESPONSE_OK);  // not the close button
  EXPECT_EQ(window->m_InfobarLabel.get_text(), "zwei");
  window->on_infobar_close();
  EXPECT_EQ(window->m_InfobarLabel.get_text(), "eins");
  window->on_infobar_close();
  EXPECT_FALSE(window->m_InfoBar.get_visible());
  window->on_infobar_close();
  EXPECT_FALSE(window->m_InfoBar.get_visible());
}

// After install, exceptions thrown from main-loop handlers, whether a std::exception, a
// Glib::FileError or a thrown std::string, are each printed to stdout as "Exception: " and their
// text, and the loop goes on to run the fourth handler.
TEST(ExceptionReportTest, HandlerExceptionsAreReportedAndTheLoopGoesOn) {
  ExceptionReport::install();
  int after = 0;
  testing::internal::CaptureStdout();
  Glib::signal_idle().connect_once([]() { throw std::runtime_error("kaputt"); });
  Glib::signal_idle().connect_once([]() { throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, "weg"); });
  Glib::signal_idle().connect_once([]() { throw std::string("Text"); });
  Glib::signal_idle().connect_once([&after]() { ++after; });
  testsupport::pumpEvents();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Exception: kaputt\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Exception: weg\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Exception: Text\n"), std::string::npos) << out;
  EXPECT_EQ(after, 1);
}
