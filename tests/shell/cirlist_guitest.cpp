// The circuit list of the main window: which files it shows and in what order, opening by
// activation, the popup menu, renaming and deleting, driven with real pointer and key events.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/settings.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "editor/CircuitTab.h"
#include "model/CircuitChild.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"

using testsupport::pumpEvents;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A minimal circuit, one input wired straight to one output, written into every file the fixture
// lists.
const char* kCircuit = R"(<?xml version="1.0"?>
<schaltung name="c" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="a" value="0" pinCount="1"/>
    <out name="y" pinCount="1"/>
    <connect from="in.a" to="out.y"/>
  </circuit>
</schaltung>
)";

using testsupport::respond;
using testsupport::settle;
using testsupport::xdotool;

// Answers dialogs one after another as they appear, each by the next step of a script; a
// dialog with no step left is cancelled so a test never hangs.
class Script : public testsupport::DialogAnswerer {
 public:
  // Every step handles one dialog in turn, and no extra steps are given to the base.
  explicit Script(std::vector<Step> steps) : DialogAnswerer(std::move(steps), {}) {}
  // The base's count of dialogs handled, which the tests compare with the number of dialogs they
  // expect to come up.
  size_t answered() const { return count; }
};

// Depth-first through nested containers. Returns the first entry found, or nullptr when there is
// none.
Gtk::Entry* findEntry(Gtk::Container& c) {
  for (Gtk::Widget* w : c.get_children()) {
    if (Gtk::Entry* e = dynamic_cast<Gtk::Entry*>(w)) return e;
    if (Gtk::Container* inner = dynamic_cast<Gtk::Container*>(w))
      if (Gtk::Entry* e = findEntry(*inner)) return e;
  }
  return nullptr;
}

// Types a name into the rename dialog and applies it.
Script::Step renameTo(const std::string& name, std::string* label = nullptr) {
  // The name is captured by value and the label as a pointer. The label receives the text of the
  // last label lying directly in the vbox. The ASSERT only leaves the lambda, so no response is
  // sent.
  return [name, label](Gtk::Dialog& d) {
    Gtk::Entry* e = findEntry(*d.get_vbox());
    ASSERT_NE(e, nullptr);
    if (label) {
      for (Gtk::Widget* w : d.get_vbox()->get_children())
        if (Gtk::Label* l = dynamic_cast<Gtk::Label*>(w)) *label = l->get_label();
    }
    e->set_text(name);
    d.response(Gtk::RESPONSE_OK);
  };
}

class CircuitListTest : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    prepareApp();
    // Only six rows come of this, the five listed names and the folder (see
    // ShowsCircuitFilesInByteOrder). The hidden name, the bare extension, the wrong extension and
    // the capitalised extension are not listed.
    for (const char* name : {"a.cir", "a-b.cir", "Z.cir", "\xc3\xbc.cir", ".x.cir", "a.ci", ".cir",
                             "x.CIR", "a&b<c.cir"})
      writeFile(App::cir_path + "/" + name, kCircuit);
    // path("d") is "d.cir", so this folder carries the circuit extension.
    g_mkdir(path("d").c_str(), 0700);  // a folder named like a circuit is listed too
    window = new MainWindow();
    adoptWindow(window, true);
    window->show_all();
    // Lets the window map and the list fill before a test starts.
    settle(50);
  }
  void TearDown() override {
    {
      // Closing tabs may raise up to two questions, each answered YES. The script is scoped so it
      // is gone before the window is deleted.
      Script discard({respond(Gtk::RESPONSE_YES), respond(Gtk::RESPONSE_YES)});
      window->closeAllTabs();
    }
    delete window;
    releaseApp();
  }

  // Adds the extension: path("a") is the file behind the row "a".
  std::string path(const std::string& name) { return App::cir_path + "/" + name + ".cir"; }
  // Column 0 of every row, in the order the list shows them.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (guint i = 0; i < window->m_CircuitList.size(); ++i)
      out.push_back(window->m_CircuitList.get_text(i, 0));
    return out;
  }
  // Root coordinates of a row's text.
  void rowPoint(const std::string& name, int& x, int& y) {
    Gtk::ListViewText& list = window->m_CircuitList;
    // size() marks "not found". When several rows match, the last one wins. If the name is
    // missing, the ASSERT fails the test and x and y stay unchanged.
    guint row = list.size();
    for (guint i = 0; i < list.size(); ++i)
      if (list.get_text(i, 0) == name) row = i;
    ASSERT_LT(row, list.size()) << name;
    Gdk::Rectangle cell;
    // The cell's rectangle is in bin-window coordinates. The point taken is 10 px into the cell,
    // at half its height.
    list.get_cell_area(Gtk::TreePath(Glib::ustring::format(row)), *list.get_column(0), cell);
    int bx = 0, by = 0;
    list.convert_bin_window_to_widget_coords(cell.get_x() + 10,
                                             cell.get_y() + cell.get_height() / 2, bx, by);
    int wx = 0, wy = 0, ox = 0, oy = 0;
    // Bin window to list widget, then to the toplevel, then to the screen by adding the toplevel's
    // origin.
    list.translate_coordinates(*window, bx, by, wx, wy);
    window->get_window()->get_origin(ox, oy);
    x = ox + wx;
    y = oy + wy;
  }
  void click(const std::string& name, int button) {
    int x = 0, y = 0;
    rowPoint(name, x, y);
    xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
    settle(20);
    // xdotool button numbers: 1 is the left button, 3 the right.
    xdotool("click " + std::to_string(button));
    settle(80);
  }
  // Right click on a row, then the popup menu's item at the given position.
  void menu(const std::string& name, int item) {
    // A left click first selects the row, so the menu item acts on that row.
    click(name, 1);
    click(name, 3);
    ASSERT_TRUE(window->m_CircuitListMenu.get_visible());
    std::vector<Gtk::Widget*> items = window->m_CircuitListMenu.get_children();
    // In these tests item 0 renames and item 1 deletes.
    ASSERT_GT(items.size(), static_cast<size_t>(item));
    static_cast<Gtk::MenuItem*>(items[item])->activate();
    // The menu is closed explicitly so it is not still visible at the next click.
    window->m_CircuitListMenu.popdown();
    settle(50);
  }
  int pages() { return window->m_Notebook.get_n_pages(); }

  MainWindow* window = nullptr;
};

}  // namespace

TEST_F(CircuitListTest, ShowsCircuitFilesInByteOrder) {
  // Sorted with the extension: "-" (0x2d) before "." (0x2e), capitals first, UTF-8 last.
  EXPECT_EQ(rows(), (std::vector<std::string>{"Z", "a&b<c", "a-b", "a", "d", "\xc3\xbc"}));
  // A prefix sorts before the longer name, and equal names are not less than each other.
  EXPECT_TRUE(sort_predicate("a", "ab"));
  EXPECT_FALSE(sort_predicate("ab", "a"));
  EXPECT_FALSE(sort_predicate("a", "a"));

  writeFile(path("neu"), kCircuit);
  g_unlink(path("Z").c_str());
  // The list changes only on reload. The new file appears and the deleted "Z" goes.
  window->m_refActionGroup->get_action("ReloadCircuits")->activate();
  settle(20);
  EXPECT_EQ(rows(), (std::vector<std::string>{"a&b<c", "a-b", "a", "d", "neu", "\xc3\xbc"}));

  // Another circuit folder (a project's) shows its own circuits.
  App::cir_path = testsupport::makeTempDir("other");
  writeFile(App::cir_path + "/p1.cir", kCircuit);
  window->on_action_ReloadCircuits();
  EXPECT_EQ(rows(), (std::vector<std::string>{"p1"}));
  // A folder that does not exist gives an empty list and leaves no error text behind.
  App::cir_path = testsupport::makeTempDir("missing") + "/none";
  window->on_action_ReloadCircuits();
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(App::getErrString(false), "");
}

TEST_F(CircuitListTest, DoubleClickAndEnterOpenTheCircuit) {
  // The two clicks are one double click however late the loaded server stamps the second.
  struct LongDoubleClick {
    Glib::RefPtr<Gtk::Settings> settings = Gtk::Settings::get_default();
    const int old = settings->property_gtk_double_click_time();
    LongDoubleClick() { settings->property_gtk_double_click_time() = 60000; }
    ~LongDoubleClick() { settings->property_gtk_double_click_time() = old; }
  } longDoubleClick;
  int x = 0, y = 0;
  rowPoint("a-b", x, y);
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
  settle(20);
  // Two left clicks 60 ms apart on the row.
  xdotool("click --repeat 2 --delay 60 1");
  settle(150);
  ASSERT_EQ(pages(), 1);
  EXPECT_EQ(window->getCurrentTab()->circuit->fileName, path("a-b"));

  // Enter on the focused list opens the selected row; an open file's tab is only selected.
  click("a", 1);
  window->m_CircuitList.grab_focus();
  xdotool("key Return");
  settle(150);
  ASSERT_EQ(pages(), 2);
  EXPECT_EQ(window->getCurrentTab()->circuit->fileName, path("a"));
  click("a-b", 1);
  window->m_CircuitList.grab_focus();
  xdotool("key Return");
  settle(150);
  // Still two tabs, because the already open file's tab is only brought to the front.
  EXPECT_EQ(pages(), 2);
  EXPECT_EQ(window->getCurrentTab()->circuit->fileName, path("a-b"));
}

TEST_F(CircuitListTest, RightClickShowsTheMenuLeftClickDoesNot) {
  click("a", 1);
  EXPECT_FALSE(window->m_CircuitListMenu.get_visible());
  EXPECT_EQ(window->getCirListSelection(), "a");
  click("a", 3);
  EXPECT_TRUE(window->m_CircuitListMenu.get_visible());
  window->m_CircuitListMenu.popdown();
  std::vector<Gtk::Widget*> items = window->m_CircuitListMenu.get_children();
  // Three items, with the rename item first.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(static_cast<Gtk::MenuItem*>(items[0])->get_label(), "Umbenennen");
}

TEST_F(CircuitListTest, DeleteAsksFirst) {
  {
    Script no({respond(Gtk::RESPONSE_NO)});
    // Item 1 deletes, and the NO answer keeps the file. The question's text is checked for the
    // name escaped as markup.
    menu("a&b<c", 1);
    ASSERT_EQ(no.texts.size(), 1u);
    // The name is escaped in the question's markup.
    EXPECT_NE(no.texts[0].find("<b>a&amp;b&lt;c</b>"), std::string::npos) << no.texts[0];
  }
  EXPECT_TRUE(Glib::file_test(path("a&b<c"), Glib::FILE_TEST_IS_REGULAR));
  {
    Script yes({respond(Gtk::RESPONSE_YES)});
    menu("a&b<c", 1);
    EXPECT_EQ(yes.answered(), 1u);
  }
  EXPECT_FALSE(Glib::file_test(path("a&b<c"), Glib::FILE_TEST_EXISTS));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Z", "a-b", "a", "d", "\xc3\xbc"}));
}

TEST_F(CircuitListTest, RenameRefusesTakenAndNonPlainNames) {
  // The existing file's content is replaced so it can be checked that no rename overwrote it.
  writeFile(path("a-b"), "keep me");
  std::string label;
  {
    // The steps run in order: "a-b" is taken, "../weg" is no plain name, and "a" is the circuit's
    // own name, each followed by the OK of its message; "neu" then succeeds. That makes seven
    // dialogs: four rename dialogs and three messages.
    Script s({renameTo("a-b", &label), respond(Gtk::RESPONSE_OK), renameTo("../weg"),
              respond(Gtk::RESPONSE_OK), renameTo("a"), respond(Gtk::RESPONSE_OK),
              renameTo("neu")});
    menu("a", 0);
    ASSERT_EQ(s.texts.size(), 3u);
    EXPECT_NE(s.texts[0].find("Name schon vorhanden."), std::string::npos);
    EXPECT_NE(s.texts[1].find("kein gültiger Schaltungsname"), std::string::npos);
    EXPECT_NE(s.texts[2].find("Name schon vorhanden."), std::string::npos);  // its own name
    EXPECT_EQ(s.answered(), 7u);
  }
  // The first rename dialog's label names the file being renamed.
  EXPECT_NE(label.find(path("a")), std::string::npos);
  EXPECT_EQ(readFile(path("a-b")), "keep me");
  EXPECT_FALSE(Glib::file_test(path("a"), Glib::FILE_TEST_EXISTS));
  EXPECT_EQ(readFile(path("neu")), kCircuit);
  // Checks that no file was created one level up under the name "weg.cir".
  EXPECT_FALSE(Glib::file_test(work + "/weg.cir", Glib::FILE_TEST_EXISTS));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Z", "a&b<c", "a-b", "d", "neu", "\xc3\xbc"}));

  // Cancel renames nothing.
  {
    Script cancel({respond(Gtk::RESPONSE_CANCEL)});
    menu("neu", 0);
    EXPECT_EQ(cancel.answered(), 1u);
  }
  EXPECT_TRUE(Glib::file_test(path("neu"), Glib::FILE_TEST_IS_REGULAR));
}

TEST_F(CircuitListTest, NoRowSelectedDoesNothing) {
  // With nothing selected, the three menu handlers called directly open no dialog and no tab, and
  // leave all six rows.
  window->m_CircuitList.get_selection()->unselect_all();
  Script none({});
  window->on_cirmenu_edi();
  window->on_cirmenu_del();
  window->on_cirmenu_ren();
  settle(100);
  EXPECT_EQ(none.answered(), 0u);
  EXPECT_EQ(pages(), 0);
  EXPECT_EQ(rows().size(), 6u);
}

TEST_F(CircuitListTest, RenameNeverReplacesAFile) {
  writeFile(path("src"), "one");
  writeFile(path("dst"), "two");
  // An existing target is reported as RENAME_EXISTS and its content stays.
  EXPECT_EQ(MainWindow::renameNoReplace(path("src"), path("dst")), MainWindow::RENAME_EXISTS);
  EXPECT_EQ(readFile(path("dst")), "two");
  EXPECT_EQ(MainWindow::renameNoReplace(path("src"), path("free")), MainWindow::RENAME_DONE);
  EXPECT_EQ(readFile(path("free")), "one");
  // The source has already been moved to "free", so renaming it again fails.
  EXPECT_EQ(MainWindow::renameNoReplace(path("src"), path("again")), MainWindow::RENAME_FAILED);
}
