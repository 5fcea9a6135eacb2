// The component palette under X: its groups and buttons, the settings that add rows, the pin
// buttons and prefix entries, drops onto the canvas called directly and made by a real drag.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitemgroup.h>

#include "core/App.h"
#include "core/Complex2.h"
#include "editor/CircuitTab.h"
#include "model/CircuitChild.h"
#include "model/CircuitContainer.h"
#include "model/EditableCircuit.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"

using testsupport::pumpEvents;

namespace {

// The data folder under the build directory; SetUp copies halbaddierer.cir from its cir folder
// into App::cir_path, so every test that drops that name has a real file to find.
const std::string kData = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
// The target name GtkToolPalette's drag source offers items under; a Delivered built with it is
// read by on_drag_received as a palette item and not as text.
const char kItemTarget[] = "application/x-gtk-tool-palette-item";

using testsupport::settle;
using testsupport::xdotool;

// Centre of a widget in root coordinates.
void rootCentre(Gtk::Widget& widget, int& x, int& y) {
  // Translates the allocation's middle into the toplevel's coordinates, then adds the toplevel
  // window's origin on screen, giving the root coordinates xdotool works in; e.g. origin (10, 20)
  // and centre (40, 15) in the toplevel give (50, 35).
  Gtk::Widget* top = widget.get_toplevel();
  Gtk::Allocation a = widget.get_allocation();
  int wx = 0, wy = 0, ox = 0, oy = 0;
  widget.translate_coordinates(*top, a.get_width() / 2, a.get_height() / 2, wx, wy);
  top->get_window()->get_origin(ox, oy);
  x = ox + wx;
  y = oy + wy;
}

// Moves the real pointer, then lets pending events run, so the widget under it has seen the motion
// before the next command.
void movePointer(int x, int y) {
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
  settle(20);
}

// Press and release go out as separate commands with a settle between, so GTK sees two events; the
// longer settle after the release lets the click's handler finish before the test checks what it
// did.
void clickAt(int x, int y) {
  movePointer(x, y);
  xdotool("mousedown 1");
  settle(20);
  xdotool("mouseup 1");
  settle(50);
}

// The drags of this process while it lives: the context of the one under way and how many
// have ended.
class DragWatch {
 public:
  // Emission hooks on GtkWidget's drag-begin and drag-end see every drag in the process, whichever
  // widget starts it; `this` is the hook data, so the object must outlive any drag it watches, and
  // copying is deleted so no second object removes the same hook ids.
  DragWatch() {
    beginHook = g_signal_add_emission_hook(beginSignal(), 0, &DragWatch::begun, this, nullptr);
    endHook = g_signal_add_emission_hook(endSignal(), 0, &DragWatch::ended, this, nullptr);
  }
  ~DragWatch() {
    g_signal_remove_emission_hook(beginSignal(), beginHook);
    g_signal_remove_emission_hook(endSignal(), endHook);
  }
  DragWatch(const DragWatch&) = delete;
  DragWatch& operator=(const DragWatch&) = delete;

  // Set while a drag is under way and cleared at its end; ends counts drag-end emissions since
  // this watch was made.
  GdkDragContext* context = nullptr;
  int ends = 0;

 private:
  static guint beginSignal() { return g_signal_lookup("drag-begin", GTK_TYPE_WIDGET); }
  static guint endSignal() { return g_signal_lookup("drag-end", GTK_TYPE_WIDGET); }
  // params[0] is the widget the signal runs on and params[1] the GdkDragContext argument of
  // drag-begin; returning TRUE keeps the hook installed for later drags.
  static gboolean begun(GSignalInvocationHint*, guint, const GValue* params, gpointer self) {
    static_cast<DragWatch*>(self)->context = GDK_DRAG_CONTEXT(g_value_get_object(&params[1]));
    return TRUE;
  }
  // Clearing the context and counting lets dragTo wait for exactly one end, since a fresh watch
  // starts at zero.
  static gboolean ended(GSignalInvocationHint*, guint, const GValue*, gpointer self) {
    DragWatch* watch = static_cast<DragWatch*>(self);
    watch->context = nullptr;
    ++watch->ends;
    return TRUE;
  }
  gulong beginHook = 0;
  gulong endHook = 0;
};

// A real drag: press, move in steps past the threshold, release over the target once it has
// answered (a release before its answer cancels the drag), and wait for the drag's end.
void dragTo(int fromX, int fromY, int toX, int toY) {
  // A new watch per drag, so ends counts only this drag and context cannot be left over from an
  // earlier one.
  DragWatch drags;
  movePointer(fromX, fromY);
  xdotool("mousedown 1");
  settle(30);
  // Twelve steps give GTK a run of motion events, enough to pass the drag threshold and to send
  // drag-motion to the target; e.g. from (100, 100) to (340, 220) step 1 lands at (120, 110),
  // since 240 * 1 / 12 = 20 and 120 * 1 / 12 = 10, and step 12 on the target itself.
  const int steps = 12;
  for (int i = 1; i <= steps; ++i)
    movePointer(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
  // A nonzero action on the context means a drop target has answered the motion with an action it
  // accepts.
  EXPECT_TRUE(testsupport::runUntil(
      [&drags]() { return drags.context != nullptr && drags.context->action != 0; }))
      << "no drop target answered";
  xdotool("mouseup 1");
  // Waiting for the end keeps the drop's handler and the drag's cleanup inside this call, so the
  // test's checks see their result.
  EXPECT_TRUE(testsupport::runUntil([&drags]() { return drags.ends == 1; }))
      << "the drag did not end";
}

// Selection data as a drop delivers it; frees what it copied.
class Delivered {
 public:
  // Fills a bare GtkSelectionData by hand: the target atom interned from the given name, length -1
  // for no data yet, and the default display.
  Delivered(const std::string& target) {
    raw.selection = GDK_SELECTION_PRIMARY;
    raw.target = gdk_atom_intern(target.c_str(), FALSE);
    raw.length = -1;
    raw.display = gdk_display_get_default();
  }
  // gtk_selection_data_set copies the bytes into raw.data; when nothing was set, data stays null
  // and g_free does nothing.
  ~Delivered() { g_free(raw.data); }
  Delivered(const Delivered&) = delete;
  Delivered& operator=(const Delivered&) = delete;

  void text(const std::string& t) { gtk_selection_data_set_text(&raw, t.c_str(), -1); }
  // What the palette's own drag source puts in: the palette and the dragged item.
  void item(Gtk::ToolPalette& palette, Gtk::Widget& w) {
    // Two pointers in this order, sent as format-8 bytes of sizeof d; the receiver reads the
    // palette and item back from these bytes, so they are only meaningful in this process while
    // both widgets live.
    struct {
      GtkToolPalette* palette;
      GtkWidget* item;
    } d = {palette.gobj(), w.gobj()};
    gtk_selection_data_set(&raw, raw.target, 8, reinterpret_cast<const guchar*>(&d), sizeof d);
  }
  Gtk::SelectionData data() { return Gtk::SelectionData(&raw, true); }

  // Zero-initialised so data is null for the destructor even if text or item was never called.
  GtkSelectionData raw = {};
};

// A drag context that belongs to no drag: finishing it talks to nobody.
Glib::RefPtr<Gdk::DragContext> looseContext() {
  // Protocol NONE marks the context as belonging to no drag protocol; Glib::wrap with false hands
  // the reference from gdk_drag_context_new to the RefPtr without adding one.
  GdkDragContext* c = gdk_drag_context_new();
  c->protocol = GDK_DRAG_PROTO_NONE;
  return Glib::wrap(c, false);
}

// One entry per item in order; items that are not tool buttons, such as those holding the prefix
// entries, show as "<item>", so the I/O group reads in, <item>, out, <item>.
std::vector<std::string> labels(Gtk::ToolItemGroup* group) {
  std::vector<std::string> out;
  for (guint i = 0; i < group->get_n_items(); ++i) {
    Gtk::ToolButton* b = dynamic_cast<Gtk::ToolButton*>(group->get_nth_item(i));
    out.push_back(b ? std::string(b->get_label()) : std::string("<item>"));
  }
  return out;
}

// Returns the first tool button with that label, or null when none has it.
Gtk::ToolButton* button(Gtk::ToolItemGroup* group, const std::string& label) {
  for (guint i = 0; i < group->get_n_items(); ++i) {
    Gtk::ToolButton* b = dynamic_cast<Gtk::ToolButton*>(group->get_nth_item(i));
    if (b && b->get_label() == label) return b;
  }
  return nullptr;
}

// A tool item keeps its tooltip on the button inside.
std::string tooltip(Gtk::ToolButton* b) { return b->get_child()->get_tooltip_markup(); }

// True if any text holds part as a substring; dialog texts carry markup and several lines, so
// whole-text equality would not do.
bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

class PaletteTest : public testsupport::MainWindowFixture {
 protected:
  // err_os is cleared first so the test sees only its own lines; the circuit file is copied after
  // both prepare calls have run.
  void SetUp() override {
    App::err_os.str("");
    prepareSettings();
    prepareWork();
    testsupport::writeFile(App::cir_path + "/halbaddierer.cir",
                           testsupport::readFile(kData + "/cir/halbaddierer.cir"));
  }
  // Each open tab is marked unmodified before closeAllTabs, so they close as unchanged; err_os is
  // cleared again so the next test starts empty.
  void TearDown() override {
    if (window) {
      for (CircuitTab* tab : window->getOpenTabs()) tab->modified = false;
      window->closeAllTabs();
    }
    delete window;
    window = nullptr;
    releaseApp();
    App::err_os.str("");
  }

  // Writes the three booleans into the "palette" group of App::settings; the tests call it before
  // build, since the rows are laid out while MainWindow is constructed.
  void setPalette(bool function, bool ram, bool iow) {
    Complex2* p = App::settings.get_complex("palette");
    p->set_bool("function_component", function);
    p->set_bool("ram_component", ram);
    p->set_bool("iow_component", iow);
  }

  // Stdout is captured across the constructor, so tests can look for the "nicht gefunden" lines
  // printed while the palette settings are read.
  void build() {
    testing::internal::CaptureStdout();
    window = new MainWindow();
    adoptWindow(window, true);
    buildOutput = testing::internal::GetCapturedStdout();
    // Where the pointer can reach it on a small screen too.
    window->move(0, 0);
    window->show();
    settle(50);
  }

  // Returns the palette's nth child as a group, or null when n is past the end or the child is no
  // group.
  Gtk::ToolItemGroup* group(int n) {
    std::vector<Gtk::Widget*> groups = window->m_Palette.get_children();
    return n < static_cast<int>(groups.size()) ? dynamic_cast<Gtk::ToolItemGroup*>(groups[n])
                                               : nullptr;
  }

  // The long settle lets the group finish opening before its buttons' positions are read for
  // pointer moves.
  void expand(Gtk::ToolItemGroup* g) {
    g->set_collapsed(false);
    settle(400);
  }

  // Empty arguments open a new circuit with no children, which the tests rely on when they count
  // types.
  CircuitTab* newTab() {
    CircuitTab* tab = window->openCircuit("", "");
    settle(50);
    return tab;
  }

  // Two overloads because inputs and outputs are vectors of different pointer types; both read the
  // name through CircuitIO.
  static std::vector<std::string> pinNames(const std::vector<CircuitInput*>& pins) {
    std::vector<std::string> out;
    for (const CircuitIO* p : pins) out.push_back(p->name);
    return out;
  }
  static std::vector<std::string> pinNames(const std::vector<CircuitOutput*>& pins) {
    std::vector<std::string> out;
    for (const CircuitIO* p : pins) out.push_back(p->name);
    return out;
  }
  // The type names of the shown circuit's children, in the order they were added.
  static std::vector<std::string> types(CircuitTab* tab) {
    std::vector<std::string> out;
    for (CircuitChild* c : tab->shownCircuit->children) out.push_back(c->type);
    return out;
  }

  // Calls the window's drop handler directly with a loose context, so no drag is involved; x and y
  // are canvas positions, as DropIsCentredAtTheDropPointAtAZoom checks with a real click at the
  // same point.
  void drop(Delivered& d, int x, int y) {
    Gtk::SelectionData data = d.data();
    window->on_drag_received(looseContext(), x, y, data, 0, GDK_CURRENT_TIME);
    settle(50);
  }

  MainWindow* window = nullptr;
  std::string buildOutput;
  // Answers every message dialog with OK and keeps its markup.
  testsupport::MessageCatcher dialogs{30};
};

}  // namespace

TEST_F(PaletteTest, ThreeCollapsedGroupsAndThePinRows) {
  build();
  ASSERT_EQ(window->m_Palette.get_children().size(), 3u);
  const char* titles[] = {"Ein- / Ausgang", "Logik-Gatter", "Spezial-Komponenten"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(group(i), nullptr);
    EXPECT_EQ(group(i)->get_label(), titles[i]);
    EXPECT_TRUE(group(i)->get_collapsed());
    EXPECT_EQ(group(i)->get_header_relief(), Gtk::RELIEF_NONE);
  }

  // The I/O group holds four items: each pin button followed by the item that carries its prefix
  // entry.
  Gtk::ToolItemGroup* io = group(0);
  ASSERT_EQ(io->get_n_items(), 4u);
  EXPECT_EQ(labels(io), (std::vector<std::string>{"in", "<item>", "out", "<item>"}));
  Gtk::ToolButton* in = button(io, "in");
  Gtk::ToolButton* out = button(io, "out");
  EXPECT_EQ(in->get_icon_widget(), nullptr);
  EXPECT_EQ(tooltip(in), "");
  // Started at TRUE so the FALSE check for "in" passes only if the child property was really read.
  gboolean newRow = TRUE;
  gtk_container_child_get(GTK_CONTAINER(io->gobj()), GTK_WIDGET(in->gobj()), "new-row", &newRow,
                          static_cast<void*>(nullptr));
  EXPECT_FALSE(newRow);
  // "out" starts a new row, so each pin button sits on its own row beside its entry.
  gtk_container_child_get(GTK_CONTAINER(io->gobj()), GTK_WIDGET(out->gobj()), "new-row", &newRow,
                          static_cast<void*>(nullptr));
  EXPECT_TRUE(newRow);

  ASSERT_NE(window->m_pInputPrefixEntry, nullptr);
  ASSERT_NE(window->m_pOutputPrefixEntry, nullptr);
  // Each entry lives inside the item after its button; default prefixes are "x" and "y".
  EXPECT_EQ(window->m_pInputPrefixEntry->get_parent(), io->get_nth_item(1));
  EXPECT_EQ(window->m_pOutputPrefixEntry->get_parent(), io->get_nth_item(3));
  EXPECT_EQ(window->m_pInputPrefixEntry->get_text(), "x");
  EXPECT_EQ(window->m_pOutputPrefixEntry->get_text(), "y");
  EXPECT_EQ(window->m_pInputPrefixEntry->get_width_chars(), 5);
  EXPECT_EQ(window->m_pOutputPrefixEntry->get_width_chars(), 5);
  EXPECT_TRUE(dialogs.texts.empty());
}

// Every button's icon is loaded from the data folder under its type name.
TEST_F(PaletteTest, GateButtonsAndIconsOfEveryType) {
  // All three settings on, so the special group holds every optional type and the loop below
  // checks every icon.
  setPalette(true, true, true);
  build();
  Gtk::ToolItemGroup* gates = group(1);
  EXPECT_EQ(labels(gates), (std::vector<std::string>{"and", "or", "nand", "nor", "xor", "not"}));
  EXPECT_EQ(tooltip(button(gates, "nand")), "<b>nand</b>\nnand");

  // An image with pixbuf storage and more than 8 pixels of width counts as a loaded icon file.
  for (Gtk::ToolItemGroup* g : {group(1), group(2)}) {
    for (const std::string& type : labels(g)) {
      Gtk::Image* image = dynamic_cast<Gtk::Image*>(button(g, type)->get_icon_widget());
      ASSERT_NE(image, nullptr) << type;
      EXPECT_EQ(image->get_storage_type(), Gtk::IMAGE_PIXBUF) << type << ".png missing";
      ASSERT_TRUE(image->get_pixbuf()) << type;
      EXPECT_GT(image->get_pixbuf()->get_width(), 8) << type;
    }
  }
}

TEST_F(PaletteTest, SpecialRowsFollowTheThreeSettings) {
  // Rows shown whatever the settings; the optional ones follow in the order function, ram, iow.
  const std::vector<std::string> always = {"node",   "adapter", "digit2",    "digit", "letter",
                                           "clock",  "one",     "zero",      "switch", "led",
                                           "text",   "indicator", "container"};
  struct Case {
    bool function, ram, iow;
    std::vector<std::string> tail;
  };
  // E.g. {true, true, false} expects the thirteen fixed rows followed by "function" and "ram", and
  // no "iow".
  const Case cases[] = {
      {false, false, false, {}},
      {false, true, false, {"ram"}},
      {true, true, false, {"function", "ram"}},
      {false, false, true, {"iow"}},
      {true, true, true, {"function", "ram", "iow"}},
  };
  // Each round builds a fresh window; the old one is deleted and App::pWindow cleared so it points
  // to no deleted window when the next is built.
  for (const Case& c : cases) {
    setPalette(c.function, c.ram, c.iow);
    build();
    std::vector<std::string> expected = always;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(labels(group(2)), expected);
    // With all three keys present as booleans, reading them prints no "nicht gefunden" line.
    EXPECT_EQ(buildOutput.find("nicht gefunden"), std::string::npos);
    delete window;
    window = nullptr;
    App::pWindow = nullptr;
  }
  EXPECT_TRUE(dialogs.texts.empty());
}

// Each tooltip is the name in bold, a line end, then the description, which may be empty as for
// "one" and "ram".
TEST_F(PaletteTest, TooltipsAreMarkupOfNameAndDescription) {
  setPalette(true, true, true);
  build();
  Gtk::ToolItemGroup* special = group(2);
  EXPECT_EQ(tooltip(button(special, "one")), "<b>Konstante Eins</b>\n");
  EXPECT_EQ(tooltip(button(special, "ram")), "<b>Speicher</b>\n");
  EXPECT_EQ(tooltip(button(special, "zero")),
            "<b>Konstante Null</b>\nHinweis: Ein offener Eingang liefert i.d.R. auch eine "
            "logische Null.");
  EXPECT_EQ(tooltip(button(special, "digit")),
            "<b>7-Segment-Anzeige</b>\nMit 4-Bit-Decoder: Als Eingang dient eine 4 Bit breite "
            "Binärzahl.");
  EXPECT_EQ(tooltip(button(special, "iow")),
            "<b>IOWarrior Schnittstelle</b>\nFür den IOWarrior 40 von <i>Code Mercenaries</i>.");
  // The descriptions are markup that parses.
  for (const std::string& type : labels(special)) {
    const std::string markup = tooltip(button(special, type));
    // With accelerator character 0, pango_parse_markup returns false for markup it cannot parse.
    EXPECT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr))
        << type;
  }
  // The text form shows "&(and)", so the description keeps its ampersand as an escaped entity
  // inside the markup.
  EXPECT_NE(std::string(button(special, "function")->get_child()->get_tooltip_text()).find("&(and)"),
            std::string::npos);
}

TEST_F(PaletteTest, MissingOrMistypedSettingHidesItsRowAndSaysSo) {
  setPalette(true, true, true);
  // The ram key is removed outright, its stored value deleted before the key is erased; the iow
  // key is replaced by a string, and a string counts as not found just as a missing key does.
  Complex2* p = App::settings.get_complex("palette");
  delete (*p)["ram_component"];
  p->erase("ram_component");
  delete (*p)["iow_component"];
  p->erase("iow_component");
  p->set_string("iow_component", "ja");
  build();
  std::vector<std::string> special = labels(group(2));
  // Both rows vanish, so "function", still a boolean, ends the group.
  EXPECT_EQ(special.back(), "function");
  EXPECT_NE(buildOutput.find("PropPath 'palette/ram_component' nicht gefunden!\n"),
            std::string::npos);
  EXPECT_NE(buildOutput.find("PropPath 'palette/iow_component' nicht gefunden!\n"),
            std::string::npos);
  EXPECT_EQ(buildOutput.find("PropPath 'palette/function_component'"), std::string::npos);
  EXPECT_TRUE(dialogs.texts.empty());
}

// Each prefix numbers its own pins from 0: two clicks on "in" give x0 and x1.
TEST_F(PaletteTest, PinButtonsAndEnterAddNumberedPins) {
  build();
  CircuitTab* tab = newTab();
  expand(group(0));
  Gtk::ToolButton* in = button(group(0), "in");
  Gtk::ToolButton* out = button(group(0), "out");
  int x = 0, y = 0;
  rootCentre(*in, x, y);
  clickAt(x, y);
  clickAt(x, y);
  EXPECT_EQ(pinNames(tab->shownCircuit->inputs), (std::vector<std::string>{"x0", "x1"}));
  EXPECT_EQ(tab->getCurrentUndoAction(), "Input hinzufügen");

  // With the entry emptied, the next input is named i0, counting afresh under that name.
  window->m_pInputPrefixEntry->set_text("");
  clickAt(x, y);
  EXPECT_EQ(pinNames(tab->shownCircuit->inputs), (std::vector<std::string>{"x0", "x1", "i0"}));

  // Enter in the output entry is the same as a click on "out".
  window->m_pOutputPrefixEntry->grab_focus();
  settle(20);
  gdk_test_simulate_key(window->get_window()->gobj(), 5, 5, GDK_Return, GdkModifierType(0),
                        GDK_KEY_PRESS);
  gdk_test_simulate_key(window->get_window()->gobj(), 5, 5, GDK_Return, GdkModifierType(0),
                        GDK_KEY_RELEASE);
  settle(50);
  EXPECT_EQ(pinNames(tab->shownCircuit->outputs), (std::vector<std::string>{"y0"}));
  rootCentre(*out, x, y);
  clickAt(x, y);
  EXPECT_EQ(pinNames(tab->shownCircuit->outputs), (std::vector<std::string>{"y0", "y1"}));
  EXPECT_EQ(tab->getCurrentUndoAction(), "Output hinzufügen");
  EXPECT_TRUE(tab->modified);
  EXPECT_TRUE(dialogs.texts.empty());
}

// Without an open tab the click adds nothing; the line written to std::cerr just before shows in
// the same single dialog, so pending error lines are collected into it.
TEST_F(PaletteTest, PinClickWithoutTabAddsNothingButShowsPendingLines) {
  build();
  ASSERT_EQ(window->getCurrentTab(), nullptr);
  std::cerr << "vorher gemeldet" << std::endl;
  window->on_palette_io_click("in", nullptr);
  settle(50);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_TRUE(contains(dialogs.texts, "Beim Hinzufügen eines Anschlusses"));
  EXPECT_TRUE(contains(dialogs.texts, "vorher gemeldet"));
}

TEST_F(PaletteTest, DroppedPaletteItemsAddOnlyComponents) {
  build();
  CircuitTab* tab = newTab();
  Gtk::ToolItemGroup* io = group(0);
  // The pin buttons and the entries' items are no components: nothing, and no dialog.
  for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(button(io, "in")),
                         static_cast<Gtk::Widget*>(button(io, "out")),
                         static_cast<Gtk::Widget*>(io->get_nth_item(1)),
                         static_cast<Gtk::Widget*>(io->get_nth_item(3))}) {
    // Each non-component item goes through the same palette-item path as a gate would.
    Delivered d(kItemTarget);
    d.item(window->m_Palette, *w);
    drop(d, 100, 100);
  }
  EXPECT_TRUE(types(tab).empty());
  EXPECT_TRUE(dialogs.texts.empty());

  // A gate dropped as a palette item becomes the only child, is selected, and leaves its undo
  // action.
  Delivered gate(kItemTarget);
  gate.item(window->m_Palette, *button(group(1), "xor"));
  drop(gate, 120, 90);
  ASSERT_EQ(types(tab), (std::vector<std::string>{"xor"}));
  ASSERT_EQ(tab->widget.selectedVisuals.size(), 1u);
  EXPECT_EQ(tab->widget.selectedVisuals.front()->getObj(), tab->shownCircuit->children.front());
  EXPECT_EQ(tab->getCurrentUndoAction(), "Komponente hinzufügen");
  EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(PaletteTest, DroppedTextNamesACircuitFile) {
  build();
  CircuitTab* tab = newTab();
  // A STRING text names a file in App::cir_path; it is added as a CircuitContainer whose type is
  // that name.
  Delivered list("STRING");
  list.text("halbaddierer");
  drop(list, 150, 150);
  ASSERT_EQ(types(tab), (std::vector<std::string>{"halbaddierer"}));
  EXPECT_NE(dynamic_cast<CircuitContainer*>(tab->shownCircuit->children.front()), nullptr);
  EXPECT_TRUE(dialogs.texts.empty());

  // Blanks and line ends around the name, as other programs send it, are dropped.
  Delivered padded("STRING");
  padded.text("  halbaddierer\r\n");
  drop(padded, 150, 150);
  ASSERT_EQ(types(tab), (std::vector<std::string>{"halbaddierer", "halbaddierer"}));
  EXPECT_TRUE(dialogs.texts.empty());

  // A name without a file adds nothing; its line is shown under the drop's title.
  Delivered missing("STRING");
  // No such file: nothing is added and exactly one dialog appears, under the drop's title.
  missing.text("gibtsnicht");
  drop(missing, 150, 150);
  EXPECT_EQ(types(tab).size(), 2u);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_TRUE(contains(dialogs.texts, "Beim Gatter aus Palette Hinzufügen (DnD)"));
}

// Text from any program is trimmed; only a plain name may become a type or a file name.
TEST_F(PaletteTest, DroppedTextBecomesANameOnlyWhenPlain) {
  struct Case {
    const char* text;
    const char* name;
    bool reported;
  };
  // As the cases show, blanks and line ends are trimmed; an empty or all-blank text gives an empty
  // name without a report, while any text with a slash, a leading dot or a URI form gives an empty
  // name and a "kein Schaltungsname" line.
  const Case cases[] = {
      {"halbaddierer", "halbaddierer", false},
      {"  halbaddierer\r\n", "halbaddierer", false},
      {"\tand \n", "and", false},
      {" \n\t", "", false},
      {"", "", false},
      {"../cir/halbaddierer", "", true},
      {"/etc/passwd", "", true},
      {".halbaddierer", "", true},
      {"sub/halbaddierer", "", true},
      {"file:///tmp/x.cir", "", true},
  };
  for (const Case& c : cases) {
    // Cleared per case, so the check sees only this case's report.
    App::err_os.str("");
    EXPECT_EQ(MainWindow::droppedCircuitName(c.text), c.name) << c.text;
    const std::string reported = App::err_os.str();
    EXPECT_EQ(reported.find("kein Schaltungsname") != std::string::npos, c.reported) << c.text;
  }
  App::err_os.str("");
}

TEST_F(PaletteTest, DroppedPathsAddNothing) {
  build();
  CircuitTab* tab = newTab();
  // Writes a real circuit file under App::home_lumox_path; dialogs are cleared before each drop so
  // the count of one is per text.
  testsupport::writeFile(App::home_lumox_path + "/draussen.cir",
                         testsupport::readFile(App::cir_path + "/halbaddierer.cir"));
  const char* strangers[] = {"../draussen", "/etc/passwd", ".halbaddierer"};
  for (const char* text : strangers) {
    dialogs.texts.clear();
    Delivered d("STRING");
    d.text(text);
    drop(d, 150, 250);
    EXPECT_TRUE(types(tab).empty()) << text;
    ASSERT_EQ(dialogs.texts.size(), 1u) << text;
    EXPECT_TRUE(contains(dialogs.texts, "Beim Gatter aus Palette Hinzufügen (DnD)")) << text;
  }
}

// The list with no row selected delivers an empty text: lines pending are still shown.
TEST_F(PaletteTest, EmptyTextAndOtherTargetsAddNothing) {
  build();
  CircuitTab* tab = newTab();
  std::cerr << "noch offen" << std::endl;
  // An empty text adds nothing yet still opens one dialog, which also carries the "noch offen"
  // line written before.
  Delivered empty("STRING");
  empty.text("");
  drop(empty, 50, 50);
  EXPECT_TRUE(types(tab).empty());
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_TRUE(contains(dialogs.texts, "Beim Gatter aus Palette Hinzufügen (DnD)"));
  EXPECT_TRUE(contains(dialogs.texts, "noch offen"));

  // A target neither STRING nor palette item, even carrying a valid type name, adds nothing and
  // opens no further dialog: the count stays at one.
  Delivered other("text/uri-list");
  gtk_selection_data_set(&other.raw, other.raw.target, 8,
                         reinterpret_cast<const guchar*>("and"), 3);
  drop(other, 50, 50);
  EXPECT_TRUE(types(tab).empty());
  EXPECT_EQ(dialogs.texts.size(), 1u);
}

TEST_F(PaletteTest, ListDragDeliversTheSelectedName) {
  build();
  // Rows are added only if the window found none, so the test has something to select.
  if (window->m_CircuitList.size() == 0) {
    window->m_CircuitList.append("a-b");
    window->m_CircuitList.append("halbaddierer");
  }
  Delivered d("STRING");
  Gtk::SelectionData data = d.data();
  window->on_list_drag_data_get(looseContext(), data, 0, GDK_CURRENT_TIME);
  EXPECT_EQ(data.get_text(), "");

  // If no row reads "halbaddierer", row stays 0 and the first row is selected.
  guint row = 0;
  for (guint i = 0; i < window->m_CircuitList.size(); ++i)
    if (window->m_CircuitList.get_text(i) == "halbaddierer") row = i;
  window->m_CircuitList.get_selection()->select(Gtk::TreePath(Glib::ustring::format(row)));
  window->on_list_drag_data_get(looseContext(), data, 0, GDK_CURRENT_TIME);
  EXPECT_EQ(data.get_text(), "halbaddierer");
}

TEST_F(PaletteTest, DropIsCentredAtTheDropPointAtAZoom) {
  build();
  CircuitTab* tab = newTab();
  // At zoom 1.5 the drop point in widget pixels differs from circuit coordinates, which the click
  // below checks.
  tab->widget.setZoom(1.5);
  settle(50);
  Delivered gate(kItemTarget);
  gate.item(window->m_Palette, *button(group(1), "and"));
  drop(gate, 240, 180);
  ASSERT_EQ(tab->widget.selectedVisuals.size(), 1u);
  CircuitChildVisual* v = tab->widget.selectedVisuals.front();
  // A real click on the drop point hits the new gate.
  tab->widget.deselectAll();
  tab->widget.queue_draw();
  settle(50);
  int ox = 0, oy = 0;
  tab->widget.get_window()->get_origin(ox, oy);
  clickAt(ox + 240, oy + 180);
  ASSERT_EQ(tab->widget.selectedVisuals.size(), 1u);
  EXPECT_EQ(tab->widget.selectedVisuals.front(), v);
  EXPECT_EQ(types(tab).size(), 1u);
}

// The real thing: a gate dragged from the palette onto the canvas with the mouse.
TEST_F(PaletteTest, RealDragFromThePaletteAddsAGate) {
  build();
  CircuitTab* tab = newTab();
  // Both groups are opened so their buttons are shown and have positions for the pointer.
  expand(group(1));
  expand(group(0));
  int fx = 0, fy = 0, tx = 0, ty = 0;
  rootCentre(*button(group(1), "or"), fx, fy);
  int ox = 0, oy = 0;
  tab->widget.get_window()->get_origin(ox, oy);
  tx = ox + 180;
  ty = oy + 140;
  dragTo(fx, fy, tx, ty);
  ASSERT_EQ(types(tab), (std::vector<std::string>{"or"}));
  EXPECT_EQ(tab->widget.selectedVisuals.size(), 1u);
  EXPECT_EQ(tab->getCurrentUndoAction(), "Komponente hinzufügen");
  EXPECT_TRUE(dialogs.texts.empty());

  // The "in" button dragged onto the canvas adds nothing and asks nothing.
  rootCentre(*button(group(0), "in"), fx, fy);
  dragTo(fx, fy, tx + 100, ty + 60);
  EXPECT_EQ(types(tab).size(), 1u);
  EXPECT_TRUE(tab->shownCircuit->inputs.empty());
  EXPECT_TRUE(dialogs.texts.empty());
}

// A circuit dragged from the circuit list with the mouse becomes a sub-circuit on the canvas.
TEST_F(PaletteTest, RealDragFromTheCircuitListAddsASubCircuit) {
  build();
  CircuitTab* tab = newTab();
  Gtk::ListViewText& list = window->m_CircuitList;
  if (list.size() == 0) list.append("halbaddierer");
  // The window itself wires the list's drag data.
  ASSERT_TRUE(g_signal_has_handler_pending(list.gobj(), g_signal_lookup("drag-data-get", GTK_TYPE_WIDGET),
                                           0, FALSE));
  // Starts at size() as a not-found mark that ASSERT_LT catches.
  guint row = list.size();
  for (guint i = 0; i < list.size(); ++i)
    if (list.get_text(i) == "halbaddierer") row = i;
  ASSERT_LT(row, list.size());
  settle(50);

  Gdk::Rectangle cell;
  // The cell area is in bin-window coordinates; 20 pixels into the row at half height is converted
  // to widget, then window coordinates, then by the window origin to root coordinates for dragTo.
  list.get_cell_area(Gtk::TreePath(Glib::ustring::format(row)), *list.get_column(0), cell);
  int bx = 0, by = 0;
  list.convert_bin_window_to_widget_coords(cell.get_x() + 20, cell.get_y() + cell.get_height() / 2,
                                           bx, by);
  int lx = 0, ly = 0, ox = 0, oy = 0;
  list.translate_coordinates(*window, bx, by, lx, ly);
  window->get_window()->get_origin(ox, oy);
  int cx = 0, cy = 0;
  tab->widget.get_window()->get_origin(cx, cy);
  dragTo(ox + lx, oy + ly, cx + 200, cy + 160);

  ASSERT_EQ(types(tab), (std::vector<std::string>{"halbaddierer"}));
  // After the drag the dragged row is still the one selected.
  EXPECT_EQ(list.get_selected().size(), 1u);
  EXPECT_EQ(tab->getCurrentUndoAction(), "Komponente hinzufügen");
  EXPECT_TRUE(dialogs.texts.empty());
}

// The window with every group open, written as a picture to look at.
TEST_F(PaletteTest, ScreenshotWithThePaletteOpen) {
  setPalette(true, true, true);
  build();
  CircuitTab* tab = newTab();
  // Only the first two groups are opened; the special group stays collapsed.
  for (int i = 0; i < 2; ++i) expand(group(i));
  Delivered gate(kItemTarget);
  gate.item(window->m_Palette, *button(group(1), "nand"));
  drop(gate, 160, 120);
  settle(200);
  int w = 0, h = 0;
  window->get_window()->get_size(w, h);
  Glib::RefPtr<Gdk::Pixbuf> shot =
      Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(window->get_window()), 0, 0, w, h);
  ASSERT_TRUE(shot);
  shot->save(std::string(LUMOX_BUILD_DIR) + "/tests/palette_window.png", "png");

  // The palette's icons make the left column anything but one flat colour.
  int px = 0, py = 0;
  window->m_Palette.translate_coordinates(*window, 0, 0, px, py);
  Gtk::Allocation a = window->m_Palette.get_allocation();
  const guint8* pixels = shot->get_pixels();
  const int stride = shot->get_rowstride(), channels = shot->get_n_channels();
  // The palette's top-left pixel is the reference colour.
  const guint8* first = pixels + py * stride + px * channels;
  int differing = 0;
  // Every third pixel in each direction is sampled, clamped to the shot's size; a 100 by 300
  // palette gives about 34 times 100 = 3400 samples, of which over 200 must differ from the
  // reference in red, green or blue.
  for (int y = py; y < std::min(h, py + a.get_height()); y += 3)
    for (int x = px; x < std::min(w, px + a.get_width()); x += 3) {
      const guint8* p = pixels + y * stride + x * channels;
      if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) ++differing;
    }
  EXPECT_GT(differing, 200);
  EXPECT_EQ(types(tab).size(), 1u);
}
