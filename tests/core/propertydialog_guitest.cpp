// The property dialog under a real X server: pages, rows, texts, typing, answering, write-back.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/table.h>
#include <gtkmm/window.h>

#include "core/App.h"
#include "core/Complex2.h"
#include "core/PropertyDialog2.h"
#include "tests/common/TestSupport.h"

using testsupport::pumpEvents;

namespace {

// Opens the protected parts so the test can look at the pages.
class OpenDialog : public PropertyDialog2 {
 public:
  using PropertyDialog2::PropertyDialog2;
  // Exposes the notebook that holds the dialog's pages, so tests can count, label and switch them.
  Gtk::Notebook& pages() { return notebook; }
};

void waitMs(int ms) {
  // Pumps events every 10 ms, so drawing and input keep running while the test waits. The last
  // pump handles what arrived during the final sleep; for zero ms only that pump runs.
  for (int waited = 0; waited < ms; waited += 10) {
    pumpEvents();
    g_usleep(10000);
  }
  pumpEvents();
}

// Lets the main loop run until done holds or the patience is used up.
void waitFor(const std::function<bool()>& done) {
  // Returns silently when patience runs out, so callers must check the condition themselves
  // afterwards.
  const int patienceMs = testsupport::kPatienceSeconds * 1000;
  for (int waited = 0; waited < patienceMs && !done(); waited += 10) waitMs(10);
}

// Runs the dialog; once it is on screen, does what the user does and answers with response.
int runAndAnswer(PropertyDialog2& dialog, const std::function<void()>& user, int response) {
  // dialog.run() blocks in its own main loop, so the user's actions run from a one-shot timeout
  // inside that loop. The timeout waits for mapping, checks that the dialog is a visible toplevel,
  // lets it settle for 50 ms, acts, and then ends run with the response. The captured references
  // stay valid because run() returns only after this lambda has called response.
  Glib::signal_timeout().connect_once(
      [&dialog, &user, response]() {
        waitFor([&dialog]() { return dialog.get_mapped(); });
        bool listed = false;
        for (Gtk::Window* w : Gtk::Window::list_toplevels())
          if (w == &dialog && w->get_visible()) listed = true;
        EXPECT_TRUE(listed) << "the dialog is not a shown toplevel window";
        waitMs(50);
        user();
        dialog.response(response);
      },
      50);
  // Returns the response id; the tests below expect -5 for OK and -6 for cancel.
  return dialog.run();
}

// One key press and release through the X server, with shift where the key needs it.
void pressKey(Gtk::Window& window, guint keyval, GdkModifierType mods = GdkModifierType(0)) {
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  bool plain = false;
  // A keyval that is not on the unshifted level of the first group gets shift added, so that
  // characters such as capitals arrive as typed.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n))
    for (gint i = 0; i < n; ++i)
      if (keys[i].group == 0 && keys[i].level == 0) plain = true;
  g_free(keys);
  if (!plain) mods = GdkModifierType(mods | GDK_SHIFT_MASK);
  GdkWindow* win = window.get_window()->gobj();
  // Press and release are sent separately to the window's GdkWindow. A failing ASSERT returns from
  // this function early.
  ASSERT_TRUE(gdk_test_simulate_key(win, -1, -1, keyval, mods, GDK_KEY_PRESS));
  ASSERT_TRUE(gdk_test_simulate_key(win, -1, -1, keyval, mods, GDK_KEY_RELEASE));
  pumpEvents();
}

// Focuses the entry (which selects its text), deletes the text and types the new one.
void typeInto(Gtk::Window& window, Gtk::Entry& entry, const std::string& text) {
  entry.grab_focus();
  pumpEvents();
  // Selecting all of the text lets the single BackSpace remove the old content. The new text is
  // then fed byte by byte through gdk_unicode_to_keyval, so it should be ASCII.
  entry.select_region(0, -1);
  pressKey(window, GDK_BackSpace);
  for (char c : text) pressKey(window, gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
  // Gives the entry time to process the last keys before the caller reads it.
  waitMs(20);
}

// A table child with the column and row it is attached at.
struct Cell {
  Gtk::Widget* widget;
  guint left;
  guint top;
};

// A page is expected to be a container with exactly one child, the Table; anything else yields
// nullptr.
Gtk::Table* tableOf(Gtk::Widget* page) {
  Gtk::Container* box = dynamic_cast<Gtk::Container*>(page);
  if (box == nullptr) return nullptr;
  std::vector<Gtk::Widget*> children = box->get_children();
  return children.size() == 1 ? dynamic_cast<Gtk::Table*>(children[0]) : nullptr;
}

std::vector<Cell> cellsOf(Gtk::Table& table) {
  std::vector<Cell> cells;
  for (Gtk::Widget* child : table.get_children()) {
    guint left = 0, top = 0;
    // left-attach and top-attach are Gtk::Table child properties, read through the C API to get
    // column and row.
    gtk_container_child_get(GTK_CONTAINER(table.gobj()), child->gobj(), "left-attach", &left,
                            "top-attach", &top, NULL);
    cells.push_back({child, left, top});
  }
  return cells;
}

Gtk::Widget* cellAt(Gtk::Table& table, guint left, guint top) {
  for (const Cell& c : cellsOf(table))
    if (c.left == left && c.top == top) return c.widget;
  return nullptr;
}

// The label texts of column 0, row by row.
std::vector<std::string> rowLabels(Gtk::Table& table) {
  std::vector<std::string> labels;
  // Stops at the first row whose column 0 is not a Label, so the empty rows that groups leave end
  // the list.
  for (guint r = 0;; ++r) {
    Gtk::Label* l = dynamic_cast<Gtk::Label*>(cellAt(table, 0, r));
    if (l == nullptr) break;
    labels.push_back(l->get_text());
  }
  return labels;
}

std::vector<std::string> tabLabels(Gtk::Notebook& nb) {
  std::vector<std::string> tabs;
  for (int i = 0; i < nb.get_n_pages(); ++i) tabs.push_back(nb.get_tab_label_text(*nb.get_nth_page(i)));
  return tabs;
}

// Finds the value by name, then its editor in the container's widgets map, which is filled when
// the pages are built. Yields nullptr if the value is missing, has no editor, or has an editor of
// a class other than W.
template <typename W>
W* editorOf(Complex2& c, const std::string& name) {
  Complex2::iterator it = c.find(name);
  if (it == c.end()) return nullptr;
  std::map<TypedBase*, Gtk::Widget*>::iterator w = c.widgets.find(it->second);
  return w == c.widgets.end() ? nullptr : dynamic_cast<W*>(w->second);
}

std::string shotDir() {
  const char* env = std::getenv("LUMOX_SHOT_DIR");
  // LUMOX_SHOT_DIR wins when set and non-empty; otherwise images go to shots under the temporary
  // home.
  std::string dir = env && *env ? env : testsupport::homeDir() + "/shots";
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir;
}

// Saves what the screen shows of the window's area (tooltips included) as a PNG.
void screenshot(Gtk::Window& window, const std::string& name, int extraHeight = 0) {
  // Pending drawing is flushed first, so the image shows the current state. Grabbing from the root
  // window rather than the dialog also captures overlapping windows such as a tooltip.
  gdk_window_process_all_updates();
  pumpEvents();
  int x = 0, y = 0;
  window.get_window()->get_origin(x, y);
  Gtk::Allocation a = window.get_allocation();
  Glib::RefPtr<Gdk::Window> root = Gdk::Window::get_default_root_window();
  int rootW = 0, rootH = 0;
  root->get_size(rootW, rootH);
  // Clips the area to the root window: a 200 px high window at y=700 on a 768 px root gives 68 px,
  // plus whatever extraHeight adds before the clip.
  const int h = std::min(a.get_height() + extraHeight, rootH - y);
  Glib::RefPtr<Gdk::Pixbuf> shot =
      Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(root), x, y, std::min(a.get_width(), rootW - x), h);
  ASSERT_TRUE(shot);
  const std::string path = shotDir() + "/" + name + ".png";
  shot->save(path, "png");
  std::cout << "screenshot: " << path << std::endl;
}

// The tooltip window on screen, if one is shown, and its text.
std::string shownTooltip() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    // GTK shows tooltips in toplevels named "gtk-tooltip". A depth-first walk returns the first
    // Label's text, which is plain text without markup; an empty string means no tooltip is shown.
    if (w->get_name() != "gtk-tooltip" || !w->get_visible()) continue;
    std::vector<Gtk::Widget*> todo(1, w);
    while (!todo.empty()) {
      Gtk::Widget* cur = todo.back();
      todo.pop_back();
      if (Gtk::Label* l = dynamic_cast<Gtk::Label*>(cur)) return l->get_text();
      if (Gtk::Container* c = dynamic_cast<Gtk::Container*>(cur))
        for (Gtk::Widget* child : c->get_children()) todo.push_back(child);
    }
  }
  return std::string();
}

// Moves the pointer onto the widget and waits for its tooltip.
std::string hoverTooltip(Gtk::Widget& widget) {
  int ox = 0, oy = 0;
  widget.get_window()->get_origin(ox, oy);
  Gtk::Allocation a = widget.get_allocation();
  GdkDisplay* display = gdk_display_get_default();
  // The target point is the widget's centre in root coordinates: its GdkWindow origin plus its
  // allocation offset and half its size.
  gdk_display_warp_pointer(display, gdk_display_get_default_screen(display),
                           ox + a.get_x() + a.get_width() / 2, oy + a.get_y() + a.get_height() / 2);
  // If no tooltip appears within the patience, the empty string comes back to the caller.
  waitFor([]() { return !shownTooltip().empty(); });
  return shownTooltip();
}

// An element's properties as a component declares them, with texts for most keys.
class ComponentDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Declares string, bool, int, double and selection values, a value without texts, a visible
    // group holding a nested group, and a hidden group.
    props.set_string("description", "Ein Gatter");
    props.set_bool("markedVisible", false);
    props.set_int("inputs", 2);
    props.set_double("delay", 0.5);
    SelectionValue2* mode = props.set_selection("mode");
    // "Nur Lesen" is option index 2, which the combo box is later expected to show as its active
    // row.
    mode->options = {" - ", "Lesen & Schreiben", "Nur Lesen", "Nur Schreiben"};
    mode->value = "Nur Lesen";
    mode->byIndex = true;
    props.set_string("untexted", "x");
    Complex2* plan = props.set_complex("plan");
    plan->set_bool("show", true);
    plan->set_int("alpha", 50);
    plan->set_complex("deeper")->set_int("n", 1);
    Complex2* hidden = props.set_complex("secret");
    hidden->visible = false;
    hidden->set_int("count", 3);
  }

  void fillTexts(PropertyDialog2& d) {
    // Keys are slash paths from the root ("/plan/show" lies inside plan), and each pair is label
    // and help markup. untexted and secret get no texts, and mode and plan get an empty help.
    d.setUiText("/description", {"Beschreibung", "Text <b>unter</b> dem Element."});
    d.setUiText("/markedVisible", {"Markiert", "Als markiert anzeigen."});
    d.setUiText("/inputs", {"Eingänge", "Anzahl der Eingänge."});
    d.setUiText("/delay", {"Verzögerung", "Verzögerung in ms."});
    d.setUiText("/mode", {"Modus", ""});
    d.setUiText("/plan", {"Hintergrund", ""});
    d.setUiText("/plan/show", {"Anzeigen", "Hintergrundbild anzeigen."});
    d.setUiText("/plan/alpha", {"Deckkraft", "Deckkraft in Prozent."});
  }

  Gtk::Window parent;
  Complex2 props;
};

TEST_F(ComponentDialogTest, PagesRowsLabelsAndTooltips) {
  parent.show();
  OpenDialog dialog("Gatter1", parent, props);
  fillTexts(dialog);
  // The title is "Einstellungen für " followed by the name passed in.
  EXPECT_EQ(dialog.get_title(), "Einstellungen für Gatter1");

  runAndAnswer(
      dialog,
      [&]() {
        // One general page and one per visible group; the hidden group and the group inside
        // a group get none.
        EXPECT_EQ(tabLabels(dialog.pages()),
                  (std::vector<std::string>{"Allgemein", "Hintergrund"}));

        Gtk::Table* general = tableOf(dialog.pages().get_nth_page(0));
        ASSERT_NE(general, nullptr);
        // Eight values, three of them groups: rows in name order, the last three rows empty.
        EXPECT_EQ(general->property_n_rows().get_value(), 8u);
        // Rows follow the key names' order (delay, description, inputs, markedVisible, mode,
        // untexted), and each label ends in a colon. A value without texts shows its path as its
        // label.
        EXPECT_EQ(rowLabels(*general),
                  (std::vector<std::string>{"Verzögerung:", "Beschreibung:", "Eingänge:",
                                            "Markiert:", "Modus:", "/untexted:"}));

        Gtk::Label* desc = dynamic_cast<Gtk::Label*>(cellAt(*general, 0, 1));
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->get_tooltip_markup(), "Text <b>unter</b> dem Element.");
        float xalign = 0, yalign = 0;
        desc->get_alignment(xalign, yalign);
        // Labels are right-aligned and vertically centred against their editors.
        EXPECT_FLOAT_EQ(xalign, 1.0f);
        EXPECT_FLOAT_EQ(yalign, 0.5f);
        Gtk::Label* untexted = dynamic_cast<Gtk::Label*>(cellAt(*general, 0, 5));
        ASSERT_NE(untexted, nullptr);
        // Without a help text, the tooltip falls back to the path.
        EXPECT_EQ(untexted->get_tooltip_markup(), "/untexted");

        // Editors in column 1, one class per value type, showing the values.
        EXPECT_EQ(cellAt(*general, 1, 0), editorOf<Gtk::Entry>(props, "delay"));
        EXPECT_EQ(editorOf<Gtk::Entry>(props, "delay")->get_text(), "0.5");
        EXPECT_EQ(editorOf<Gtk::Entry>(props, "description")->get_text(), "Ein Gatter");
        EXPECT_EQ(editorOf<Gtk::Entry>(props, "inputs")->get_text(), "2");
        ASSERT_NE(editorOf<Gtk::CheckButton>(props, "markedVisible"), nullptr);
        EXPECT_FALSE(editorOf<Gtk::CheckButton>(props, "markedVisible")->get_active());
        Gtk::ComboBoxText* mode = editorOf<Gtk::ComboBoxText>(props, "mode");
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->get_active_row_number(), 2);
        EXPECT_EQ(mode->get_active_text(), "Nur Lesen");
        // Column 0 ends after six rows: groups get a tab, not a row with a label.
        EXPECT_EQ(cellAt(*general, 0, 6), nullptr);

        // Labels line up: one column, all right-aligned against the editors.
        const int editorX = cellAt(*general, 1, 0)->get_allocation().get_x();
        for (guint r = 0; r < 6; ++r) {
          Gtk::Widget* l = cellAt(*general, 0, r);
          Gtk::Widget* e = cellAt(*general, 1, r);
          EXPECT_EQ(e->get_allocation().get_x(), editorX) << "row " << r;
          EXPECT_LT(l->get_allocation().get_x() + l->get_allocation().get_width(), editorX + 1);
        }

        // The help text appears as the label's tooltip when the pointer rests on it.
        EXPECT_EQ(hoverTooltip(*desc), "Text unter dem Element.");
        // The extra 60 px take in the tooltip shown below the label.
        screenshot(dialog, "component-dialog", 60);

        // The page is switched to first, so it is allocated before its rows are checked.
        dialog.pages().set_current_page(1);
        waitMs(50);
        Gtk::Table* plan = tableOf(dialog.pages().get_nth_page(1));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(rowLabels(*plan), (std::vector<std::string>{"Deckkraft:", "Anzeigen:"}));
        EXPECT_EQ(editorOf<Gtk::Entry>(*props.get_complex("plan"), "alpha")->get_text(), "50");
        // Neither the group inside a group nor the hidden group got editors.
        EXPECT_TRUE(props.get_complex("plan")->get_complex("deeper")->widgets.empty());
        EXPECT_TRUE(props.get_complex("secret")->widgets.empty());
        screenshot(dialog, "component-dialog-plan");
      },
      Gtk::RESPONSE_CANCEL);
}

TEST_F(ComponentDialogTest, TypedEditsAreWrittenBackAfterOk) {
  OpenDialog dialog("Gatter1", parent, props);
  fillTexts(dialog);
  const int answer = runAndAnswer(
      dialog,
      [&]() {
        // The entries keep the raw typed text, even invalid numbers; conversion happens only on
        // writeback.
        typeInto(dialog, *editorOf<Gtk::Entry>(props, "description"), "Neuer Text, 2");
        typeInto(dialog, *editorOf<Gtk::Entry>(props, "inputs"), "12abc");
        typeInto(dialog, *editorOf<Gtk::Entry>(props, "delay"), "1,5");
        Gtk::CheckButton* marked = editorOf<Gtk::CheckButton>(props, "markedVisible");
        marked->grab_focus();
        // Space toggles the check button, and Down in the focused combo box moves from "Nur Lesen"
        // to the next option, "Nur Schreiben".
        pressKey(dialog, GDK_space);
        Gtk::ComboBoxText* mode = editorOf<Gtk::ComboBoxText>(props, "mode");
        mode->grab_focus();
        pressKey(dialog, GDK_Down);
        dialog.pages().set_current_page(1);
        waitMs(30);
        typeInto(dialog, *editorOf<Gtk::Entry>(*props.get_complex("plan"), "alpha"), "  7");

        EXPECT_EQ(editorOf<Gtk::Entry>(props, "description")->get_text(), "Neuer Text, 2");
        EXPECT_TRUE(marked->get_active());
        EXPECT_EQ(mode->get_active_text(), "Nur Schreiben");
        // Nothing reaches the values while the dialog is open.
        EXPECT_EQ(props.get_string("description"), "Ein Gatter");
      },
      Gtk::RESPONSE_OK);
  // -5 is Gtk::RESPONSE_OK.
  ASSERT_EQ(answer, -5);

  // hasChanged compares editors with values without storing. writeback(true) reports a change but
  // stores nothing, while writeback(false) stores it and returns true.
  EXPECT_TRUE(dialog.hasChanged());
  EXPECT_EQ(props.get_string("description"), "Ein Gatter") << "hasChanged must not store";
  EXPECT_TRUE(dialog.writeback(true));
  EXPECT_EQ(props.get_int("inputs"), 2) << "writeback(true) must not store";

  EXPECT_TRUE(dialog.writeback(false));
  EXPECT_EQ(props.get_string("description"), "Neuer Text, 2");
  // Numbers are read from the leading digits after blanks, so "12abc" gives 12 and "  7" gives 7.
  EXPECT_EQ(props.get_int("inputs"), 12);
  EXPECT_DOUBLE_EQ(props.get_double("delay"), 1.0);  // the comma ends the number
  EXPECT_TRUE(props.get_bool("markedVisible"));
  EXPECT_EQ(props.get_selection("mode")->value, "Nur Schreiben");
  EXPECT_EQ(props.get_selection("mode")->options.size(), 4u);
  EXPECT_EQ(props.get_complex("plan")->get_int("alpha"), 7);
  EXPECT_TRUE(props.get_complex("plan")->get_bool("show"));
  EXPECT_EQ(props.get_complex("secret")->get_int("count"), 3);
  EXPECT_EQ(props.get_string("untexted"), "x");
  // After storing, editors and values agree again, so no change is reported.
  EXPECT_FALSE(dialog.hasChanged());
}

TEST_F(ComponentDialogTest, CancelStoresNothingAndASecondRunKeepsPagesAndEdits) {
  OpenDialog dialog("Gatter1", parent, props);
  // Before the first run there are no pages and no editors to compare.
  EXPECT_FALSE(dialog.hasChanged());  // no pages yet
  int answer = runAndAnswer(
      dialog,
      [&]() { typeInto(dialog, *editorOf<Gtk::Entry>(props, "inputs"), "5"); },
      Gtk::RESPONSE_CANCEL);
  // -6 is Gtk::RESPONSE_CANCEL. Cancel stores nothing but leaves the typed text in the editor.
  EXPECT_EQ(answer, -6);
  EXPECT_EQ(props.get_int("inputs"), 2);

  // The second run keeps the pages built by the first and shows the edit left over from the
  // cancelled run.
  answer = runAndAnswer(
      dialog,
      [&]() {
        EXPECT_EQ(dialog.pages().get_n_pages(), 2);
        EXPECT_EQ(editorOf<Gtk::Entry>(props, "inputs")->get_text(), "5");
      },
      Gtk::RESPONSE_OK);
  EXPECT_EQ(answer, -5);
  EXPECT_EQ(dialog.pages().get_n_pages(), 2);
  EXPECT_TRUE(dialog.writeback(false));
  EXPECT_EQ(props.get_int("inputs"), 5);
}

TEST_F(ComponentDialogTest, ClosingTheWindowIsNoOk) {
  OpenDialog dialog("Gatter1", parent, props);
  // Closing the window through the window manager's delete event must give any answer other than
  // the OK id.
  const int answer = runAndAnswer(dialog, []() {}, Gtk::RESPONSE_DELETE_EVENT);
  EXPECT_NE(answer, -5);
}

TEST_F(ComponentDialogTest, UntouchedOkChangesNothingButRoundedDoublesAndStrayChoices) {
  {
    // The inner scope destroys the first dialog before the values are changed for the second one.
    OpenDialog dialog("Gatter1", parent, props);
    runAndAnswer(dialog, []() {}, Gtk::RESPONSE_OK);
    EXPECT_FALSE(dialog.hasChanged());
    EXPECT_FALSE(dialog.writeback(false));
  }
  props.set_double("delay", 1234567.0);
  props.get_selection("mode")->value = "kaputt";
  OpenDialog dialog("Gatter1", parent, props);
  runAndAnswer(
      dialog,
      [&]() {
        // The double is shown with six significant digits, so reading the text back gives 1234570:
        // a change although nothing was touched.
        EXPECT_EQ(editorOf<Gtk::Entry>(props, "delay")->get_text(), "1.23457e+06");
        // A value that is not among the options leaves the combo box with no active row, and
        // writeback then stores the empty string.
        EXPECT_EQ(editorOf<Gtk::ComboBoxText>(props, "mode")->get_active_row_number(), -1);
      },
      Gtk::RESPONSE_OK);
  EXPECT_TRUE(dialog.hasChanged());
  EXPECT_TRUE(dialog.writeback(false));
  EXPECT_DOUBLE_EQ(props.get_double("delay"), 1234570.0);
  EXPECT_EQ(props.get_selection("mode")->value, "");
  EXPECT_EQ(props.get_string("description"), "Ein Gatter");
}

TEST_F(ComponentDialogTest, EntryTextsReadAsNumbers) {
  struct Case {
    const char* text;
    int asInt;
    double asDouble;
  };
  // Ints read the leading integer after blanks, give 0 when there is none, and clamp at INT_MAX.
  // Doubles also take a fraction and an exponent: "2.5e3" gives 2500 as a double but 2 as an int,
  // which stops at the dot.
  const Case cases[] = {
      {"", 0, 0.0},     {"abc", 0, 0.0},   {"12abc", 12, 12.0}, {"   7", 7, 7.0},
      {"-3", -3, -3.0}, {"1,5", 1, 1.0},   {"2.5e3", 2, 2500.0}, {"99999999999", 2147483647, 99999999999.0},
  };
  for (const Case& c : cases) {
    // Both values are reset to 4 before each case, so a 0 result proves the text was read.
    props.set_int("inputs", 4);
    props.set_double("delay", 4.0);
    OpenDialog dialog("Gatter1", parent, props);
    runAndAnswer(
        dialog,
        [&]() {
          editorOf<Gtk::Entry>(props, "inputs")->set_text(c.text);
          editorOf<Gtk::Entry>(props, "delay")->set_text(c.text);
        },
        Gtk::RESPONSE_OK);
    // The return value is not checked; the stored values are compared directly.
    dialog.writeback(false);
    EXPECT_EQ(props.get_int("inputs"), c.asInt) << "text '" << c.text << "'";
    EXPECT_DOUBLE_EQ(props.get_double("delay"), c.asDouble) << "text '" << c.text << "'";
  }
}

TEST_F(ComponentDialogTest, ValuesWithoutEditorAreSkipped) {
  OpenDialog dialog("Gatter1", parent, props);
  runAndAnswer(
      dialog, [&]() { editorOf<Gtk::Entry>(props, "inputs")->set_text("9"); }, Gtk::RESPONSE_OK);
  // Added after the pages were built, or inside a group inside a group: no editor.
  props.set_int("late", 11);
  // Both values were set after the pages were built, so they have no editor and writeback must
  // leave them as set. The edited inputs value is still stored.
  props.get_complex("plan")->get_complex("deeper")->set_int("n", 6);
  EXPECT_TRUE(dialog.writeback(false));
  EXPECT_EQ(props.get_int("late"), 11);
  EXPECT_EQ(props.get_complex("plan")->get_complex("deeper")->get_int("n"), 6);
  EXPECT_EQ(props.get_int("inputs"), 9);
}

TEST_F(ComponentDialogTest, EditorMapsAreEmptiedWithTheDialog) {
  {
    OpenDialog dialog("Gatter1", parent, props);
    runAndAnswer(dialog, []() {}, Gtk::RESPONSE_CANCEL);
    // The widgets maps are filled while the dialog lives and emptied when it is destroyed, down
    // into the plan group. With no editors left, read_widget(false) reports no change.
    EXPECT_FALSE(props.widgets.empty());
  }
  EXPECT_TRUE(props.widgets.empty());
  EXPECT_TRUE(props.get_complex("plan")->widgets.empty());
  EXPECT_FALSE(props.read_widget(false));
}

TEST(PropertyEditors, WrongEditorClassThrowsAndKeepsTheValue) {
  Complex2 c;
  c.set_int("i", 3);
  c.set_bool("b", true);
  SelectionValue2* s = c.set_selection("s");
  s->options = {"a", "b"};
  s->value = "b";
  Gtk::CheckButton check;
  Gtk::Entry entry;
  entry.set_text("7");
  std::string thrown;
  try {
    // An editor of the wrong class throws a std::string and leaves the value as it was.
    c["i"]->read_widget(check, false);
  } catch (const std::string& e) {
    thrown = e;
  }
  EXPECT_EQ(thrown, "[PropValue2] Falsches Widget.");
  EXPECT_EQ(c.get_int("i"), 3);
  EXPECT_THROW(c["b"]->read_widget(entry, false), std::string);
  EXPECT_THROW(c["s"]->read_widget(entry, false), std::string);
  EXPECT_TRUE(c.get_bool("b"));
  EXPECT_EQ(c.get_selection("s")->value, "b");
  // An int reads its value from an Entry's text.
  EXPECT_TRUE(c["i"]->read_widget(entry, false));
  EXPECT_EQ(c.get_int("i"), 7);
}

TEST(PropertyEditors, UiTextLookUp) {
  Gtk::Window parent;
  Complex2 c;
  PropertyDialog2 dialog("X", parent, c);
  std::string key = "/nothing";
  // An unknown key yields the key itself as both label and help.
  EXPECT_EQ(dialog.getUiText(key), std::make_pair(key, key));
  dialog.setUiText("/a", {"A", "hilfe"});
  // Setting the same key again replaces the first texts instead of adding a second entry.
  dialog.setUiText("/a", {"B", "mehr"});
  key = "/a";
  EXPECT_EQ(dialog.getUiText(key), std::make_pair(std::string("B"), std::string("mehr")));
  EXPECT_EQ(dialog.uiText.size(), 1u);
}

TEST(PropertyEditors, TableOfABoolAStringAndAGroup) {
  Complex2 c;
  c.set_bool("a", true);
  c.set_string("b", "text");
  c.set_complex("c")->set_int("x", 1);
  UiTextMap texts;
  std::string path;
  // With an empty path and no texts, each label is the value's path plus a colon.
  Gtk::Widget* page = c.create_widget(path, texts);
  Gtk::Window holder;
  // The page is put into a window, so it has a parent while it is inspected.
  holder.add(*page);
  Gtk::Table* table = tableOf(page);
  ASSERT_NE(table, nullptr);
  // One row per value, including the group's empty row, in two columns with 5 px spacing. The
  // cells are two labels and two editors, and only the two plain values get map entries.
  EXPECT_EQ(table->property_n_rows().get_value(), 3u);
  EXPECT_EQ(table->property_n_columns().get_value(), 2u);
  EXPECT_EQ(table->get_default_row_spacing(), 5u);
  EXPECT_EQ(table->get_default_col_spacing(), 5u);
  EXPECT_EQ(rowLabels(*table), (std::vector<std::string>{"/a:", "/b:"}));
  EXPECT_EQ(cellAt(*table, 0, 2), nullptr);
  EXPECT_EQ(cellsOf(*table).size(), 4u);
  EXPECT_EQ(c.widgets.size(), 2u);
}

// ---- the program settings

void declareSettingsTree(Complex2& s) {
  // Cleared first, so every test starts from the same tree. recent_projects is hidden and accepts
  // unknown keys, and intern is hidden too.
  s.clear();
  s.set_string("home_lumox_path", testsupport::homeDir() + "/lumox");
  s.set_bool("ask_path", true);
  s.set_string("editor", "");
  s.set_bool("update_msg", false);
  SelectionValue2* lang = s.set_selection("lang");
  lang->options = {"de.lang", "en.lang"};
  lang->value = "de.lang";
  Complex2* palette = s.set_complex("palette");
  palette->set_bool("function_component", false);
  palette->set_bool("ram_component", false);
  palette->set_bool("iow_component", false);
  SelectionValue2* wiring = s.set_complex("anzeige")->set_selection("wiring");
  wiring->options = {"lumox", "4590"};
  wiring->value = "lumox";
  Complex2* sim = s.set_complex("simulation");
  SelectionValue2* typ = sim->set_selection("typ");
  typ->options = {"normal", "step"};
  typ->value = "normal";
  sim->set_int("sim_timeout", 200);
  sim->set_int("step_sim_steptime", 200);
  Complex2* recent = s.set_complex("recent_projects");
  recent->visible = false;
  recent->acceptUnknown = true;
  Complex2* intern = s.set_complex("intern");
  intern->visible = false;
  intern->set_int("start_times", 0);
  intern->set_string("current_version", "--");
  intern->set_bool("maximized", false);
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // App::settings and App::texts are global, so SetUp rebuilds them and TearDown clears them to
    // keep tests from leaking into each other.
    declareSettingsTree(App::settings);
    App::texts.clear();
  }
  void TearDown() override {
    App::settings.clear();
    App::texts.clear();
  }
  Gtk::Window parent;
};

TEST_F(SettingsDialogTest, ShowsEveryVisibleGroupWithItsTextsAndWritesBack) {
  parent.show();
  OpenDialog dialog("Einstellungen", parent, App::settings);
  App::provideUiText(dialog);
  EXPECT_EQ(dialog.get_title(), "Einstellungen für Einstellungen");
  const int answer = runAndAnswer(
      dialog,
      [&]() {
        // The general page comes first, followed by the three visible groups; the hidden
        // recent_projects and intern get no tab.
        EXPECT_EQ(tabLabels(dialog.pages()),
                  (std::vector<std::string>{"Allgemein", "Anzeige", "Komponentenpalette",
                                            "Simulation"}));
        Gtk::Table* general = tableOf(dialog.pages().get_nth_page(0));
        ASSERT_NE(general, nullptr);
        // No row for "/step_sim", although it has texts.
        EXPECT_EQ(rowLabels(*general),
                  (std::vector<std::string>{"Pfad erfragen:", "Texteditor:", "Lumox-Pfad:",
                                            "Sprache:", "Online-Benachrichtigungen:"}));
        Gtk::Label* editorLabel = dynamic_cast<Gtk::Label*>(cellAt(*general, 0, 1));
        ASSERT_NE(editorLabel, nullptr);
        EXPECT_EQ(editorLabel->get_tooltip_markup(),
                  "Programm, das als externer Texteditor verwendet wird.");
        EXPECT_EQ(hoverTooltip(*editorLabel),
                  "Programm, das als externer Texteditor verwendet wird.");
        screenshot(dialog, "settings-dialog", 60);

        typeInto(dialog, *editorOf<Gtk::Entry>(App::settings, "editor"), "gedit -s");

        dialog.pages().set_current_page(3);
        waitMs(50);
        Complex2& sim = *App::settings.get_complex("simulation");
        Gtk::Table* simTable = tableOf(dialog.pages().get_nth_page(3));
        ASSERT_NE(simTable, nullptr);
        // The simulation rows follow the key order too: sim_timeout, step_sim_steptime, typ.
        EXPECT_EQ(rowLabels(*simTable),
                  (std::vector<std::string>{"Timeout (ms):", "Step-Zeit (ms):", "Simulation:"}));
        typeInto(dialog, *editorOf<Gtk::Entry>(sim, "sim_timeout"), "350");
        Gtk::ComboBoxText* typ = editorOf<Gtk::ComboBoxText>(sim, "typ");
        typ->grab_focus();
        // Down moves typ from "normal" to "step".
        pressKey(dialog, GDK_Down);
        screenshot(dialog, "settings-dialog-simulation");

        dialog.pages().set_current_page(2);
        waitMs(50);
        Gtk::Table* palette = tableOf(dialog.pages().get_nth_page(2));
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(rowLabels(*palette),
                  (std::vector<std::string>{"Funktionskomponente:", "IOW-Komponente:",
                                            "RAM-Komponente:"}));
        screenshot(dialog, "settings-dialog-palette");
      },
      Gtk::RESPONSE_OK);
  ASSERT_EQ(answer, -5);
  ASSERT_TRUE(dialog.hasChanged());
  dialog.writeback(false);
  // Only the typed and chosen values change; the untouched step time and the hidden intern group
  // keep their values.
  EXPECT_EQ(App::settings.get_string("editor"), "gedit -s");
  EXPECT_EQ(App::settings.get_complex("simulation")->get_int("sim_timeout"), 350);
  EXPECT_EQ(App::settings.get_complex("simulation")->get_selection("typ")->value, "step");
  EXPECT_EQ(App::settings.get_complex("simulation")->get_int("step_sim_steptime"), 200);
  EXPECT_EQ(App::settings.get_complex("intern")->get_string("current_version"), "--");
  EXPECT_TRUE(App::settings.get_bool("ask_path"));
}

TEST_F(SettingsDialogTest, TextsAreTranslatedAndGroupsHaveNoHelp) {
  // App::texts maps German texts to translations, and provideUiText passes both label and help
  // through it.
  App::texts["Sprache"] = "Language";
  App::texts["Sprachdatei wählen."] = "Choose the language file.";
  PropertyDialog2 dialog("Einstellungen", parent, App::settings);
  App::provideUiText(dialog);
  EXPECT_EQ(dialog.uiText.size(), 16u);
  EXPECT_EQ(dialog.uiText["/lang"],
            std::make_pair(std::string("Language"), std::string("Choose the language file.")));
  EXPECT_EQ(dialog.uiText["/palette"],
            std::make_pair(std::string("Komponentenpalette"), std::string()));
  // provideUiText also enters texts for "/step_sim", which has no value in the tree. Groups get an
  // empty help, and the hidden intern group gets no entry.
  EXPECT_EQ(dialog.uiText["/step_sim"].first, "Schritt-Sim.");
  EXPECT_EQ(dialog.uiText["/simulation/sim_timeout"].second,
            "Timeout in ms für die Normal-Simluation.");
  EXPECT_EQ(dialog.uiText.count("/intern"), 0u);
}

TEST_F(SettingsDialogTest, MissingTranslationsAreRecordedInTableOrder) {
  const std::string dir = testsupport::makeTempDir("misses");
  const std::string before = Glib::get_current_dir();
  // The misses file is written to the current directory, so the test moves into a temporary one.
  // It moves back before asserting on the content, so a failed ASSERT cannot leave the process in
  // the temporary folder.
  ASSERT_EQ(chdir(dir.c_str()), 0);

  {
    PropertyDialog2 dialog("Einstellungen", parent, App::settings);
    App::provideUiText(dialog);  // German chosen: no misses
  }
  // With the German language file chosen, nothing is recorded and no file is created.
  EXPECT_FALSE(Glib::file_test(dir + "/text-misses.txt", Glib::FILE_TEST_EXISTS));

  App::settings.get_selection("lang")->value = "en.lang";
  PropertyDialog2 dialog("Einstellungen", parent, App::settings);
  App::provideUiText(dialog);
  std::vector<std::string> lines;
  std::istringstream in(testsupport::readFile(dir + "/text-misses.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(chdir(before.c_str()), 0);

  // Entries are written as <t id="text">text</t> in table order, with an entry's help before its
  // label, as the first two show. A group contributes only its label.
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[0], "<t id=\"Pfad für Schaltungen und Projekte.\">Pfad für Schaltungen und "
                      "Projekte.</t>");
  EXPECT_EQ(lines[1], "<t id=\"Lumox-Pfad\">Lumox-Pfad</t>");
  EXPECT_EQ(lines[12], "<t id=\"Simulation\">Simulation</t>");  // the group: label alone
  EXPECT_EQ(lines[13], "<t id=\"Timeout in ms für die Normal-Simluation.\">Timeout in ms für die "
                       "Normal-Simluation.</t>");
  EXPECT_EQ(lines[28], "<t id=\"Verdrahtung\">Verdrahtung</t>");
}

}  // namespace
