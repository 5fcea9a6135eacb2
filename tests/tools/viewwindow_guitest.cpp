// The component view under X, on tabs of the real main window: opened by a double click or the
// Show command, following the tab's simulation, selecting, zooming, nested views and tables
// from it, and elements that the tab deletes or replaces while the view is open.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/menu.h>
#include <gtkmm/messagedialog.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "editor/CircuitVisual.h"
#include "model/CircuitContainer.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"
#include "tools/TableWindow.h"
#include "tools/ViewWindow.h"

using testsupport::pumpEvents;
using testsupport::writeFile;

namespace {

// A switch feeds an embedded circuit (an inverter, a function and one more embedded circuit
// inside) and a sub-circuit from the file half.cir.
const char* kDemo = R"(<?xml version="1.0"?>
<schaltung name="demo" version="2">
  <settings type="complex"/>
  <circuit>
    <out name="y" pinCount="1"/>
    <component name="sw" cirid="switch" simulate="1" x="20" y="40">
      <settings type="complex"><PropValue name="size" type="int">1</PropValue></settings>
    </component>
    <component name="box" cirid="container" simulate="1" x="160" y="40">
      <circuit>
        <in name="i" value="0" pinCount="1"/>
        <out name="o" pinCount="1"/>
        <component name="n" cirid="not" simulate="1" x="40" y="20"/>
        <component name="f" cirid="function" simulate="1" x="40" y="100">
          <settings type="complex">
            <PropValue name="description" type="string">beide</PropValue>
            <PropValue name="size" type="int">2</PropValue>
            <PropValue name="term" type="string">x0 &amp; x1</PropValue>
          </settings>
        </component>
        <component name="inner" cirid="container" simulate="1" x="40" y="180">
          <circuit>
            <in name="a" value="0" pinCount="1"/>
            <out name="b" pinCount="1"/>
            <connect from="in.a" to="out.b"/>
          </circuit>
        </component>
        <connect from="in.i" to="n.a"/>
        <connect from="n.x" to="out.o"/>
      </circuit>
    </component>
    <component name="h" cirid="half" simulate="1" x="160" y="300"/>
    <connect from="sw.o0" to="box.i"/>
    <connect from="box.o" to="out.y"/>
    <connect from="sw.o0" to="h.a"/>
  </circuit>
</schaltung>
)";

const char* kHalf = R"(<?xml version="1.0"?>
<schaltung name="half" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="a" value="0" pinCount="1"/>
    <in name="b" value="0" pinCount="1"/>
    <out name="s" pinCount="1"/>
    <out name="c" pinCount="1"/>
    <component name="x" cirid="xor" simulate="1" x="40" y="10"/>
    <component name="g" cirid="and" simulate="1" x="40" y="80"/>
    <connect from="in.a" to="x.a"/>
    <connect from="in.b" to="x.b"/>
    <connect from="in.a" to="g.a"/>
    <connect from="in.b" to="g.b"/>
    <connect from="x.x" to="out.s"/>
    <connect from="g.x" to="out.c"/>
  </circuit>
</schaltung>
)";

using testsupport::settle;

// Lets the server deliver the exposes of the last changes.
void waitForDrawing() {
  bool done = false;
  Glib::signal_timeout().connect_once([&done]() { done = true; }, 200);
  while (!done) Gtk::Main::iteration(true);
  settle();
}

// Whether a one-pixel line drawn through the point shows red (a bit that is 1) on the screen,
// as opposed to grey (a bit that is 0); the line is smoothed over two rows.
bool redAt(Gtk::Widget& w, int x, int y) {
  Glib::RefPtr<Gdk::Pixbuf> p =
      Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(w.get_window()), x, y, 1, 1);
  if (!p) return false;
  const guint8* px = p->get_pixels();
  return px[0] > px[1] + 60 && px[0] > px[2] + 60;
}
bool greyAt(Gtk::Widget& w, int x, int y) {
  Glib::RefPtr<Gdk::Pixbuf> p =
      Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(w.get_window()), x, y, 1, 1);
  if (!p) return false;
  const guint8* px = p->get_pixels();
  return std::abs(px[0] - px[1]) < 16 && std::abs(px[0] - px[2]) < 16 && px[0] < 180;
}

// Writes a picture of the screen into LUMOX_SHOT_DIR when that is set.
void screenshot(const std::string& name) {
  const char* dir = std::getenv("LUMOX_SHOT_DIR");
  if (!dir) return;
  waitForDrawing();
  Glib::RefPtr<Gdk::Window> root = Gdk::Window::get_default_root_window();
  int w = 0, h = 0;
  root->get_size(w, h);
  Glib::RefPtr<Gdk::Pixbuf> shot =
      Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(root), 0, 0, w, h);
  if (shot) shot->save(std::string(dir) + "/" + name + ".png", "png");
}

// The top message of a status bar, whichever context wrote it.
std::string statusText(Gtk::Statusbar& bar) {
  GtkWidget* area = GTK_WIDGET(bar.get_message_area()->gobj());
  GtkWidget* label = nullptr;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* k = kids; k && !label; k = k->next)
    if (GTK_IS_LABEL(k->data)) label = GTK_WIDGET(k->data);
  g_list_free(kids);
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// Answers every message dialog that opens with OK and remembers its text.
class Answer : public testsupport::MessageCatcher {
 public:
  Answer() : MessageCatcher(40) {}
};

int viewWindowsOnScreen() {
  int n = 0;
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (dynamic_cast<ViewWindow*>(w) && w->get_visible()) ++n;
  return n;
}

class ViewWindowTest : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    prepareApp();
    writeFile(App::cir_path + "/half.cir", kHalf);
    demoFile = App::cir_path + "/demo.cir";
    writeFile(demoFile, kDemo);
    window = new MainWindow();
    adoptWindow(window, true);
    window->set_default_size(640, 700);
    window->move(0, 0);
    window->show();
    settle();
    tab = window->openCircuit(demoFile, "");
    ASSERT_NE(nullptr, tab);
    settle();
    tab->widget.update();
    settle();
    box = container("box");
    half = container("h");
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, half);
  }
  void TearDown() override {
    if (window) {
      for (CircuitTab* t = window->getCurrentTab(); t; t = window->getCurrentTab()) {
        t->changed(false);
        if (!window->closeTab(t)) break;
      }
      delete window;
    }
    releaseApp();
    settle();
  }

  CircuitContainer* container(const std::string& name) {
    return dynamic_cast<CircuitContainer*>(tab->circuit->findChildByName(name));
  }
  CircuitChildVisual* tabVisual(CircuitChild* e) {
    bool created = false;
    return tab->widget.visual->adjoinVisual(e, created);
  }

  // Real button events on a canvas at a point of its window.
  static void press(CircuitWidget& w, int x, int y, unsigned button = 1, int mods = 0) {
    ASSERT_TRUE(gdk_test_simulate_button(w.get_window()->gobj(), x, y, button,
                                         GdkModifierType(mods), GDK_BUTTON_PRESS));
    settle();
  }
  static void release(CircuitWidget& w, int x, int y, unsigned button = 1, int mods = 0) {
    ASSERT_TRUE(gdk_test_simulate_button(w.get_window()->gobj(), x, y, button,
                                         GdkModifierType(mods), GDK_BUTTON_RELEASE));
    settle();
  }
  static void click(CircuitWidget& w, int x, int y, unsigned button = 1, int mods = 0) {
    press(w, x, y, button, mods);
    release(w, x, y, button, mods);
  }
  // Two clicks in quick succession: GTK adds the double press after the second one.
  static void doubleClick(CircuitWidget& w, int x, int y) {
    GdkWindow* win = w.get_window()->gobj();
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(gdk_test_simulate_button(win, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
      ASSERT_TRUE(gdk_test_simulate_button(win, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE));
    }
    settle();
  }
  // On an element's title bar, or its inner area, on the canvas it is drawn on.
  static void clickTitle(CircuitWidget& w, CircuitChildVisual* v, int mods = 0) {
    ASSERT_NE(nullptr, v);
    click(w, static_cast<int>((v->absX + v->width / 2) * w.zoom),
          static_cast<int>((v->absY + 5) * w.zoom), 1, mods);
  }
  static void doubleClickTitle(CircuitWidget& w, CircuitChildVisual* v) {
    ASSERT_NE(nullptr, v);
    doubleClick(w, v->absX + v->width / 2, v->absY + 5);
  }
  static void key(Gtk::Window& window, unsigned keyval) {
    GdkWindow* win = window.get_window()->gobj();
    ASSERT_TRUE(gdk_test_simulate_key(win, 10, 10, keyval, GdkModifierType(0), GDK_KEY_PRESS));
    ASSERT_TRUE(gdk_test_simulate_key(win, 10, 10, keyval, GdkModifierType(0), GDK_KEY_RELEASE));
    settle();
  }

  // The views of the tab, in the order they were opened.
  std::vector<ViewWindow*> views() {
    std::vector<ViewWindow*> found;
    for (TabSubwindow* w : tab->subwindows)
      if (ViewWindow* v = dynamic_cast<ViewWindow*>(w)) found.push_back(v);
    return found;
  }
  ViewWindow* openView(CircuitContainer* c) {
    const std::size_t before = tab->subwindows.size();
    tab->openViewWindow(c);
    settle();
    if (tab->subwindows.size() != before + 1) return nullptr;
    ViewWindow* v = dynamic_cast<ViewWindow*>(tab->subwindows.back());
    if (v) {
      v->move(660, 0);
      settle();
      v->widget.update();
      settle();
    }
    return v;
  }
  // The view's visual of an element inside the shown container.
  static CircuitChildVisual* inView(ViewWindow& v, CircuitChild* e) {
    return v.visual->findVisual(e);
  }
  static void runAction(ViewWindow& v, const char* name) {
    Glib::RefPtr<Gtk::Action> a = v.actionGroup->get_action(name);
    ASSERT_TRUE(a) << name;
    a->activate();
    settle();
  }
  // A point of the shown circuit's inner area where no element lies: right of the inverter.
  static void clickEmpty(ViewWindow& v) {
    CircuitChildVisual* nv = v.visual->findVisual(v.visual->getObj()->findChildByName("n"));
    ASSERT_NE(nullptr, nv);
    click(v.widget, nv->absX + nv->width + 12, nv->absY + 5);
  }
  static bool showSensitive(ViewWindow& v) { return v.actionGroup->get_action("Show")->get_sensitive(); }

  MainWindow* window = nullptr;
  CircuitTab* tab = nullptr;
  CircuitContainer* box = nullptr;
  CircuitContainer* half = nullptr;
  std::string demoFile;
};

}  // namespace

TEST_F(ViewWindowTest, ADoubleClickInTheTabOpensALiveViewOfAnEmbeddedCircuit) {
  doubleClickTitle(tab->widget, tabVisual(box));
  ASSERT_EQ(1u, views().size());
  ViewWindow* v = views().front();
  v->move(660, 0);
  settle();
  EXPECT_TRUE(v->get_visible());
  EXPECT_EQ(Updatable::SUBWINDOW_VIEW, v->type);
  EXPECT_EQ(box, v->child);
  EXPECT_EQ(tab, v->tab);
  EXPECT_EQ("Lumox | demo.cir>box", v->get_title());
  EXPECT_EQ("Lumox Komponenten-Ansicht", statusText(v->statusbar));
  EXPECT_FALSE(showSensitive(*v));
  EXPECT_TRUE(v->widget.viewOnly);
  EXPECT_EQ(v->visual, v->widget.visual);

  // The inverter's input stub in the view follows the switch clicked in the tab.
  CircuitChild* n = box->findChildByName("n");
  CircuitChildVisual* nv = inView(*v, n);
  ASSERT_NE(nullptr, nv);
  waitForDrawing();
  EXPECT_TRUE(greyAt(v->widget, nv->absX + 2, nv->absY + 22));
  CircuitChildVisual* sw = tabVisual(tab->circuit->findChildByName("sw"));
  ASSERT_NE(nullptr, sw);
  const int swX = sw->absX + sw->width - sw->right - 5, swY = sw->absY + sw->top + 6;
  click(tab->widget, swX, swY);
  EXPECT_EQ(1, box->getInput("i")->value);
  EXPECT_EQ(0, box->getOutput("o")->value);
  waitForDrawing();
  EXPECT_TRUE(redAt(v->widget, nv->absX + 2, nv->absY + 22));
  screenshot("view-beside-tab");
  click(tab->widget, swX, swY);
  waitForDrawing();
  EXPECT_TRUE(greyAt(v->widget, nv->absX + 2, nv->absY + 22));

  // A plain click only selects; a button other than 1 opens nothing.
  clickTitle(tab->widget, tabVisual(half));
  EXPECT_EQ(1u, views().size());
}

TEST_F(ViewWindowTest, TheShowCommandOpensAViewOfAFileSubCircuit) {
  clickTitle(tab->widget, tabVisual(half));
  ASSERT_EQ(1u, tab->widget.selectedVisuals.size());
  window->m_refActionGroup->get_action("Show")->activate();
  settle();
  ASSERT_EQ(1u, views().size());
  ViewWindow* v = views().front();
  v->move(660, 0);
  settle();
  EXPECT_EQ(half, v->child);
  EXPECT_EQ("Lumox | demo.cir>h", v->get_title());
  CircuitChild* x = half->findChildByName("x");
  ASSERT_NE(nullptr, inView(*v, x));
  ASSERT_NE(nullptr, inView(*v, half->findChildByName("g")));
  EXPECT_EQ(0, x->outputs.front()->value);

  CircuitChildVisual* sw = tabVisual(tab->circuit->findChildByName("sw"));
  click(tab->widget, sw->absX + sw->width - sw->right - 5, sw->absY + sw->top + 6);
  EXPECT_EQ(1, x->outputs.front()->value);
  CircuitChildVisual* xv = inView(*v, x);
  waitForDrawing();
  EXPECT_TRUE(redAt(v->widget, xv->absX + xv->width - 2, xv->absY + 22));
  screenshot("view-of-file-subcircuit");

  // Show with nothing of the kind selected opens nothing more.
  tab->widget.deselectAll();
  window->m_refActionGroup->get_action("Show")->activate();
  settle();
  EXPECT_EQ(1u, views().size());
}

TEST_F(ViewWindowTest, SelectingInsideTheViewSetsTheStatusTexts) {
  ViewWindow* v = openView(box);
  ASSERT_NE(nullptr, v);
  CircuitChild* n = box->findChildByName("n");
  CircuitChild* f = box->findChildByName("f");
  CircuitChild* inner = box->findChildByName("inner");

  clickTitle(v->widget, inView(*v, n));
  EXPECT_EQ("Komponente n: not () ", statusText(v->statusbar));
  EXPECT_TRUE(showSensitive(*v));
  clickTitle(v->widget, inView(*v, f));
  EXPECT_EQ("Komponente f: function (beide) y = x0 & x1", statusText(v->statusbar));
  clickTitle(v->widget, inView(*v, inner), GDK_CONTROL_MASK);
  EXPECT_EQ("2 Komponenten", statusText(v->statusbar));
  EXPECT_TRUE(showSensitive(*v));

  // An empty spot brings the view's own line back; the own pins are not selectable here.
  clickEmpty(*v);
  EXPECT_TRUE(v->widget.selectedVisuals.empty());
  EXPECT_EQ("Lumox Komponenten-Ansicht", statusText(v->statusbar));
  EXPECT_FALSE(showSensitive(*v));
  click(v->widget, 5, v->visual->top + 7);
  EXPECT_TRUE(v->widget.selectedIOs.empty());
  EXPECT_EQ(0, box->getInput("i")->value);
  EXPECT_EQ("Lumox Komponenten-Ansicht", statusText(v->statusbar));

  // Nothing of the view changes the tab's selection, and nothing is moved.
  const int nx = n->posX, ny = n->posY;
  clickTitle(v->widget, inView(*v, n));
  EXPECT_TRUE(tab->widget.selectedVisuals.empty());
  EXPECT_EQ(nx, n->posX);
  EXPECT_EQ(ny, n->posY);
  EXPECT_FALSE(tab->modified);
}

TEST_F(ViewWindowTest, NestedViewsAndTablesFromTheView) {
  ViewWindow* v = openView(box);
  ASSERT_NE(nullptr, v);
  CircuitChild* n = box->findChildByName("n");
  CircuitChild* f = box->findChildByName("f");
  auto* inner = dynamic_cast<CircuitContainer*>(box->findChildByName("inner"));
  ASSERT_NE(nullptr, inner);

  doubleClickTitle(v->widget, inView(*v, n));
  EXPECT_EQ(1u, tab->subwindows.size());
  doubleClickTitle(v->widget, inView(*v, inner));
  ASSERT_EQ(2u, views().size());
  ViewWindow* nested = views().back();
  EXPECT_EQ(inner, nested->child);
  EXPECT_EQ("Lumox | demo.cir>box>inner", nested->get_title());
  // The nested view also belongs to the tab: a refresh of the tab reaches it.
  EXPECT_EQ(tab, nested->tab);

  // Tables: of the one selected element, of the shown circuit, and none for two.
  struct Case {
    std::vector<CircuitChild*> selected;
    CircuitChild* table;
  };
  const std::vector<Case> cases = {{{f}, f}, {{}, box}, {{n, f}, nullptr}};
  for (const Case& c : cases) {
    v->widget.deselectAll();
    for (CircuitChild* e : c.selected) {
      CircuitChildVisual* ev = inView(*v, e);
      ev->selected = true;
      v->widget.selectedVisuals.push_back(ev);
    }
    v->widget.on_selection_changed();
    const std::size_t before = tab->subwindows.size();
    runAction(*v, "Table");
    if (c.table == nullptr) {
      EXPECT_EQ(before, tab->subwindows.size());
      continue;
    }
    ASSERT_EQ(before + 1, tab->subwindows.size());
    TableWindow* t = dynamic_cast<TableWindow*>(tab->subwindows.back());
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(c.table, t->child);
  }
  TableWindow* fTable = dynamic_cast<TableWindow*>(*std::next(tab->subwindows.begin(), 2));
  ASSERT_EQ(4u, tab->subwindows.size());
  ASSERT_NE(nullptr, fTable);
  EXPECT_EQ(4u, fTable->store->children().size());

  // Closed by the user, the nested view leaves the tab's list; the other windows stay.
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  ev->any.window = GDK_WINDOW(g_object_ref(nested->get_window()->gobj()));
  ev->any.send_event = TRUE;
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  settle();
  EXPECT_EQ(1u, views().size());
  EXPECT_EQ(v, views().front());
  EXPECT_EQ(3u, tab->subwindows.size());
  tab->updateAll();
  settle();

  // The tab's refusal for an element without outputs, with its message.
  {
    Answer answer;
    CircuitChild* lamp = box->addComponent("led", "lampe", 200, 20);
    ASSERT_NE(nullptr, lamp);
    tab->updateAll();
    settle();
    v->widget.deselectAll();
    clickTitle(v->widget, inView(*v, lamp));
    const std::size_t before = tab->subwindows.size();
    runAction(*v, "Table");
    EXPECT_EQ(before, tab->subwindows.size());
    ASSERT_EQ(1u, answer.texts.size());
    EXPECT_EQ("<big>Keine Wertetabelle</big>\n\nFür eine Komponenten ohne Ausgänge wird keine "
              "Wertetabelle angezeigt.",
              answer.texts.front());
  }
}

TEST_F(ViewWindowTest, ThePopupMenuComesWithButtonThreeAndTheMenuKey) {
  ViewWindow* v = openView(box);
  ASSERT_NE(nullptr, v);
  Gtk::Menu* menu = dynamic_cast<Gtk::Menu*>(v->uiManager->get_widget("/PopupMenu"));
  ASSERT_NE(nullptr, menu);
  std::vector<std::string> labels;
  for (Gtk::Widget* item : menu->get_children())
    if (Gtk::MenuItem* mi = dynamic_cast<Gtk::MenuItem*>(item))
      if (Gtk::Label* l = dynamic_cast<Gtk::Label*>(mi->get_child())) labels.push_back(l->get_text());
  EXPECT_EQ((std::vector<std::string>{"Anzeigen", "Wertetabelle"}), labels);

  CircuitChildVisual* nv = inView(*v, box->findChildByName("n"));
  click(v->widget, nv->absX + nv->width / 2, nv->absY + 5, 3);
  EXPECT_TRUE(menu->get_visible());
  EXPECT_EQ(1u, v->widget.selectedVisuals.size());  // the press selected first
  menu->popdown();
  settle();

  click(v->widget, nv->absX + nv->width / 2, nv->absY + 5, 2);
  EXPECT_FALSE(menu->get_visible());

  v->widget.grab_focus();
  settle();
  key(*v, GDK_Menu);
  EXPECT_TRUE(menu->get_visible());
  menu->popdown();
  settle();
}

TEST_F(ViewWindowTest, ZoomKeysZoomTheViewOnly) {
  ViewWindow* v = openView(box);
  ASSERT_NE(nullptr, v);
  v->widget.grab_focus();
  settle();
  const double tabZoom = tab->widget.zoom;
  key(*v, GDK_plus);
  EXPECT_DOUBLE_EQ(1.1, v->widget.zoom);
  key(*v, GDK_plus);
  EXPECT_DOUBLE_EQ(1.1 * 1.1, v->widget.zoom);
  key(*v, GDK_minus);
  EXPECT_DOUBLE_EQ(1.1 * 1.1 * 0.9, v->widget.zoom);
  EXPECT_EQ(tabZoom, tab->widget.zoom);

  // Zoomed, a click still finds the element under the pointer.
  CircuitChild* f = box->findChildByName("f");
  clickTitle(v->widget, inView(*v, f));
  ASSERT_EQ(1u, v->widget.selectedVisuals.size());
  EXPECT_EQ(f, v->widget.selectedVisuals.front()->getObj());
  screenshot("view-zoomed");

  key(*v, GDK_numbersign);
  EXPECT_DOUBLE_EQ(1.0, v->widget.zoom);
  EXPECT_EQ(tabZoom, tab->widget.zoom);
  runAction(*v, "ZoomOut");
  EXPECT_DOUBLE_EQ(0.9, v->widget.zoom);
  runAction(*v, "Zoom100");
  EXPECT_DOUBLE_EQ(1.0, v->widget.zoom);
}

TEST_F(ViewWindowTest, RefreshRunsFromTheSelectionOrFromTheShownCircuit) {
  ViewWindow* v = openView(box);
  ASSERT_NE(nullptr, v);
  CircuitChild* n = box->findChildByName("n");
  CircuitIO* in = box->getInput("i");
  ASSERT_EQ(1, n->outputs.front()->value);

  // The inverter alone does not look at the circuit's input.
  in->value = 1;
  clickTitle(v->widget, inView(*v, n));
  v->widget.grab_focus();
  key(*v, GDK_F5);
  EXPECT_EQ(1, n->outputs.front()->value);

  // With nothing selected the run starts at the circuit and passes the input on.
  clickEmpty(*v);
  ASSERT_TRUE(v->widget.selectedVisuals.empty());
  key(*v, GDK_F5);
  EXPECT_EQ(0, n->outputs.front()->value);
  EXPECT_EQ(0, box->getOutput("o")->value);
}

// The tab deletes, renames and replaces what the view shows: the view keeps no visual of a
// gone element, and drawing, clicking and the view's commands afterwards touch nothing gone.
TEST_F(ViewWindowTest, ElementsGoneThroughTheTabLeaveNothingBehindInTheView) {
  ViewWindow* v = openView(box);
  ASSERT_NE(nullptr, v);
  CircuitChild* n = box->findChildByName("n");
  CircuitChild* f = box->findChildByName("f");
  CircuitChildVisual* nv = inView(*v, n);
  const int nx = nv->absX + nv->width / 2, ny = nv->absY + 5;
  clickTitle(v->widget, nv);
  clickTitle(v->widget, inView(*v, f), GDK_CONTROL_MASK);
  ASSERT_EQ(2u, v->widget.selectedVisuals.size());

  // Deleted inside the entered embedded circuit.
  tab->openContainerView(dynamic_cast<EditableCircuit*>(box));
  ASSERT_EQ(box, tab->shownCircuit);
  clickTitle(tab->widget, tabVisual(n));
  tab->command_delete();
  settle();
  ASSERT_EQ(nullptr, box->findChildByName("n"));
  ASSERT_EQ(1u, views().size());
  EXPECT_EQ(1u, v->widget.selectedVisuals.size());
  EXPECT_EQ("Komponente f: function (beide) y = x0 & x1", statusText(v->statusbar));
  for (auto& entry : v->visual->childVisuals) EXPECT_TRUE(entry.second->elementAlive());
  EXPECT_EQ(box->children.size(), v->visual->childVisuals.size());

  // Drawing, clicking where it was, refreshing, and the commands are safe.
  v->widget.queue_draw();
  waitForDrawing();
  click(v->widget, nx, ny);
  doubleClick(v->widget, nx, ny);
  EXPECT_TRUE(v->widget.selectedVisuals.empty());
  key(*v, GDK_F5);
  runAction(*v, "Show");
  runAction(*v, "Table");
  EXPECT_EQ(2u, tab->subwindows.size());  // the table of the shown circuit

  // An element made later (perhaps where the old one lived) gets a visual of its own.
  CircuitChild* fresh = box->addComponent("and", "neu", 40, 20);
  ASSERT_NE(nullptr, fresh);
  tab->updateAll();
  settle();
  CircuitChildVisual* freshVisual = inView(*v, fresh);
  ASSERT_NE(nullptr, freshVisual);
  EXPECT_EQ(fresh, freshVisual->getObj());
  clickTitle(v->widget, freshVisual);
  EXPECT_EQ("Komponente neu: and () ", statusText(v->statusbar));

  // Renamed through the tab: the same visual, which shows the new name.
  ASSERT_TRUE(box->findChildByName("f") != nullptr);
  CircuitChildVisual* fv = inView(*v, f);
  ASSERT_TRUE(dynamic_cast<EditableCircuit*>(box)->changeElementName(f, "g"));
  tab->updateAll();
  settle();
  EXPECT_EQ(fv, inView(*v, f));
  clickTitle(v->widget, fv);
  EXPECT_EQ("Komponente g: function (beide) y = x0 & x1", statusText(v->statusbar));
  tab->closeContainerView(true);
  settle();

  // The shown circuit itself deleted: its view and the table go, the rest stays.
  ViewWindow* ofHalf = openView(half);
  ASSERT_NE(nullptr, ofHalf);
  clickTitle(tab->widget, tabVisual(box));
  tab->command_delete();
  settle();
  ASSERT_EQ(1u, tab->subwindows.size());
  EXPECT_EQ(ofHalf, tab->subwindows.front());
  EXPECT_EQ(1, viewWindowsOnScreen());
}

// Every way the tab replaces its whole circuit closes the views.
TEST_F(ViewWindowTest, ReplacingTheCircuitOrClosingTheTabClosesItsViews) {
  const std::vector<std::pair<std::string, std::function<void()>>> ways = {
      {"undo",
       [&] {
         tab->circuit->addComponent("or", "", 400, 400);
         tab->bookUndoStep("Komponente hinzufügen");
         tab->command_undo();
       }},
      {"reload", [&] { tab->command_reload(); }},
      {"clear", [&] { tab->clear(); }},
      {"close", [&] { ASSERT_TRUE(window->closeTab(tab)); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.first);
    for (CircuitTab* t = window->getCurrentTab(); t; t = window->getCurrentTab()) {
      t->changed(false);
      ASSERT_TRUE(window->closeTab(t));
    }
    tab = window->openCircuit(demoFile, "");
    ASSERT_NE(nullptr, tab);
    tab->widget.update();
    settle();
    CircuitContainer* b = container("box");
    ASSERT_NE(nullptr, b);
    ViewWindow* v = openView(b);
    ASSERT_NE(nullptr, v);
    ViewWindow* nested = openView(dynamic_cast<CircuitContainer*>(b->findChildByName("inner")));
    ASSERT_NE(nullptr, nested);
    clickTitle(v->widget, inView(*v, b->findChildByName("n")));
    ASSERT_EQ(2, viewWindowsOnScreen());
    way.second();
    settle();
    EXPECT_EQ(0, viewWindowsOnScreen());
    if (way.first != "close") {
      EXPECT_TRUE(tab->subwindows.empty());
      tab->updateAll();
    }
    settle();
  }
  tab = nullptr;
}
