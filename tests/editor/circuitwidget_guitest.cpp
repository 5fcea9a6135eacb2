// The circuit canvas under a real X server: pointer and key events go through the server to the
// widget's window, and the test reads back the circuit, the selection and the signals.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/App.h"
#include "editor/CircuitWidget.h"
#include "editor/IOVisual.h"
#include "model/ClockComponent.h"
#include "model/Components.h"
#include "model/ToplevelCircuit.h"
#include "tests/common/TestSupport.h"

namespace {

// Collects std::cerr while it lives.
class CerrCapture {
 public:
  CerrCapture() : old(std::cerr.rdbuf(buffer.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old); }
  std::string text() const { return buffer.str(); }

 private:
  std::ostringstream buffer;
  std::streambuf* old;
};

// One shown canvas over a top-level circuit, with the recorded signals.
class Canvas {
 public:
  explicit Canvas(bool viewOnly = false, int w = 640, int h = 420, bool scrolled = false)
      : visual(new ToplevelCircuitVisual(&circuit)), widget(viewOnly, visual.get()) {
    widget.signal_circuitstate.connect([this](CircuitStateChanged s) { states.push_back(s); });
    widget.signal_selection_changed.connect([this] { ++selectionSignals; });
    // The box stands in for the page around the canvas: it sees the keys the canvas leaves.
    box.signal_key_press_event().connect([this](GdkEventKey*) {
      ++keysPassedOn;
      return true;
    });
    box.add(widget);
    if (scrolled) {
      scroller.add(box);
      window.add(scroller);
    } else {
      window.add(box);
    }
    window.set_default_size(w, h);
    window.move(0, 0);
  }

  ~Canvas() {
    window.hide();
    testsupport::pumpEvents();
  }

  CircuitChild* add(const std::string& type, int x, int y, const std::string& name = "") {
    CircuitChild* e = circuit.addComponent(type, name, x, y);
    EXPECT_NE(e, nullptr) << type;
    return e;
  }

  void show() {
    window.show_all();
    settle();
    widget.grab_focus();
    widget.update();
    settle();
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) {
      gdk_display_sync(gdk_display_get_default());
      testsupport::pumpEvents();
      g_usleep(3000);
    }
    testsupport::pumpEvents();
  }

  GdkWindow* win() { return widget.get_window()->gobj(); }

  void press(int x, int y, unsigned button = 1, int mods = 0) {
    ASSERT_TRUE(gdk_test_simulate_button(win(), x, y, button, GdkModifierType(mods), GDK_BUTTON_PRESS));
    settle();
  }
  void release(int x, int y, unsigned button = 1, int mods = 0) {
    ASSERT_TRUE(
        gdk_test_simulate_button(win(), x, y, button, GdkModifierType(mods), GDK_BUTTON_RELEASE));
    settle();
  }
  void click(int x, int y, unsigned button = 1, int mods = 0) {
    press(x, y, button, mods);
    release(x, y, button, mods);
  }
  // Real pointer motion: the server moves the pointer and reports the motion to the window.
  void moveTo(int x, int y) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(win(), &ox, &oy);
    gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + x, oy + y);
    settle();
  }
  void drag(int x1, int y1, int x2, int y2, unsigned button = 1, int mods = 0) {
    moveTo(x1, y1);
    press(x1, y1, button, mods);
    moveTo((x1 + x2) / 2, (y1 + y2) / 2);
    moveTo(x2, y2);
    release(x2, y2, button, mods);
  }
  // The key is sent where the pointer is, so that it does not move the pointer.
  void key(unsigned keyval, int mods = 0) {
    int x = 0, y = 0;
    gdk_window_get_pointer(win(), &x, &y, nullptr);
    ASSERT_TRUE(gdk_test_simulate_key(win(), x, y, keyval, GdkModifierType(mods), GDK_KEY_PRESS));
    ASSERT_TRUE(
        gdk_test_simulate_key(win(), x, y, keyval, GdkModifierType(mods), GDK_KEY_RELEASE));
    settle();
  }

  CircuitChildVisual* visualOf(CircuitChild* e) {
    auto it = visual->childVisuals.find(e);
    return it == visual->childVisuals.end() ? nullptr : it->second;
  }

  // Widget pixels of circuit points: the element's title, inner area, and pin strips.
  int px(double cx) { return static_cast<int>(std::lround(cx * widget.zoom)); }
  std::pair<int, int> title(CircuitChild* e) {
    CircuitChildVisual* v = visualOf(e);
    return {px(v->absX + v->width / 2.0), px(v->absY + 7)};
  }
  std::pair<int, int> inner(CircuitChild* e, int ix, int iy) {
    CircuitChildVisual* v = visualOf(e);
    return {px(v->absX + v->left + ix), px(v->absY + v->top + iy)};
  }
  std::pair<int, int> outPin(CircuitChild* e, int k) {
    CircuitChildVisual* v = visualOf(e);
    return {px(v->absX + v->width - 3), px(v->absY + v->top + k * v->spacing + v->spacing / 2)};
  }
  std::pair<int, int> inPin(CircuitChild* e, int k) {
    CircuitChildVisual* v = visualOf(e);
    return {px(v->absX + 3), px(v->absY + v->top + k * v->spacing + v->spacing / 2)};
  }
  // The circuit's own pins at the canvas edges; x is the strip coordinate.
  std::pair<int, int> ownIn(int k, int x) {
    return {px(x), px(visual->top + k * visual->spacing + visual->spacing / 2)};
  }
  std::pair<int, int> ownOut(int k) {
    return {px(visual->width - 3), px(visual->top + k * visual->spacing + visual->spacing / 2)};
  }
  // Widget pixel in the middle of circuit unit (cx, cy).
  std::pair<int, int> unit(int cx, int cy) {
    return {static_cast<int>((cx + 0.5) * widget.zoom), static_cast<int>((cy + 0.5) * widget.zoom)};
  }
  // Where the wires of own output k end: the end dot inside the canvas, left of the name.
  std::pair<int, int> ownOutDot(int k, int offset = 1) {
    CircuitIO* p = circuit.outputs.at(k);
    return unit(visual->width + p->toX - offset, p->toY);
  }
  // Where the wires of own input k start: its dot right of the toggle and the name.
  std::pair<int, int> ownInDot(int k, int offset = 0) {
    CircuitIO* p = circuit.inputs.at(k);
    return unit(visual->left + p->fromX + offset, p->fromY);
  }

  // What the window shows now.
  Glib::RefPtr<Gdk::Pixbuf> shot() {
    settle();
    const Gtk::Allocation a = widget.get_allocation();
    return Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(widget.get_window()), 0, 0,
                               std::min(a.get_width(), 1600), std::min(a.get_height(), 1200));
  }

  int count(CircuitStateChanged s) const {
    int n = 0;
    for (auto x : states) n += x == s;
    return n;
  }

  ToplevelCircuit circuit;
  std::unique_ptr<ToplevelCircuitVisual> visual;
  Gtk::Window window;
  Gtk::ScrolledWindow scroller;
  Gtk::EventBox box;
  CircuitWidget widget;
  std::vector<CircuitStateChanged> states;
  int selectionSignals = 0;
  int keysPassedOn = 0;
};

std::vector<CircuitChild*> selectedElements(CircuitWidget& w) {
  std::vector<CircuitChild*> out;
  for (auto* v : w.selectedVisuals) out.push_back(v->getObj());
  return out;
}

unsigned pixelAt(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y) {
  const guint8* p = pb->get_pixels() + y * pb->get_rowstride() + x * pb->get_n_channels();
  return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
}

// Pixels of the grey used by the empty-canvas hint, in the band around the middle.
int hintPixels(const Glib::RefPtr<Gdk::Pixbuf>& pb) {
  int n = 0;
  const int mid = pb->get_height() / 2;
  for (int y = std::max(0, mid - 40); y < std::min(pb->get_height(), mid + 40); ++y)
    for (int x = 0; x < pb->get_width(); ++x) {
      const unsigned c = pixelAt(pb, x, y);
      const int r = c >> 16, g = (c >> 8) & 0xff, b = c & 0xff;
      if (r == g && g == b && r >= 150 && r <= 160) ++n;
    }
  return n;
}

}  // namespace

// ---------------------------------------------------------------- wiring and clicks

TEST(CircuitWidgetGui, WiresSwitchToLedByDragAndTheSwitchClickLightsIt) {
  Canvas c;
  CircuitChild* sw = c.add("switch", 10, 20, "s");
  CircuitChild* led = c.add("led", 200, 20, "l");
  c.show();
  ASSERT_NE(c.visualOf(sw), nullptr);
  ASSERT_NE(c.visualOf(led), nullptr);

  auto from = c.outPin(sw, 0);
  CircuitIO* ledIn = led->inputs.at(0);
  CircuitChildVisual* lv = c.visualOf(led);
  // The LED takes its wire half-way down its left edge.
  const int tx = c.px(lv->absX + 4), ty = c.px(lv->absY + ledIn->toY);

  c.moveTo(from.first, from.second);
  c.press(from.first, from.second);
  EXPECT_EQ(c.widget.mode, CircuitWidget::MODE_WIRING);
  ASSERT_EQ(c.widget.selectedIOs.size(), 1u);
  EXPECT_EQ(c.widget.selectedIOs.front(), sw->outputs.at(0));
  c.moveTo((from.first + tx) / 2, ty + 30);
  EXPECT_TRUE(c.widget.bandSaved) << "the rubber line is drawn over a saved picture";
  c.moveTo(tx, ty);
  c.release(tx, ty);
  EXPECT_FALSE(c.widget.bandSaved);
  EXPECT_EQ(c.widget.mode, CircuitWidget::MODE_IDLE);
  ASSERT_EQ(ledIn->source, sw->outputs.at(0));
  EXPECT_EQ(c.count(STATE_CONNECT_START), 1);
  EXPECT_EQ(c.count(STATE_CONNECTED), 1);
  EXPECT_EQ(ledIn->value, 0);

  // A click on the bit cell of the switch (the right part of its face) toggles it.
  c.states.clear();
  CircuitChildVisual* sv = c.visualOf(sw);
  const int innerW = sv->width - sv->left - sv->right;
  auto cell = c.inner(sw, innerW - 10, 10);
  c.click(cell.first, cell.second);
  EXPECT_EQ(sw->outputs.at(0)->value, 1);
  EXPECT_EQ(ledIn->value, 1) << "the LED's input follows the switch";
  EXPECT_EQ(c.count(STATE_VALUES_CHANGED), 1);
  c.click(cell.first, cell.second);
  EXPECT_EQ(ledIn->value, 0);
}

TEST(CircuitWidgetGui, SwitchClickWorksWithMovingOffButNotInAViewOnlyWidget) {
  {
    Canvas c;
    CircuitChild* sw = c.add("switch", 30, 30, "s");
    c.show();
    c.widget.movable = false;
    CircuitChildVisual* sv = c.visualOf(sw);
    auto cell = c.inner(sw, sv->width - sv->left - sv->right - 10, 10);
    c.click(cell.first, cell.second);
    EXPECT_EQ(sw->outputs.at(0)->value, 1);
    EXPECT_EQ(c.widget.mode, CircuitWidget::MODE_IDLE);
    EXPECT_EQ(selectedElements(c.widget), std::vector<CircuitChild*>{sw});
  }
  {
    Canvas c(true);
    CircuitChild* sw = c.add("switch", 30, 30, "s");
    c.show();
    CircuitChildVisual* sv = c.visualOf(sw);
    auto cell = c.inner(sw, sv->width - sv->left - sv->right - 10, 10);
    c.click(cell.first, cell.second);
    EXPECT_EQ(sw->outputs.at(0)->value, 0);
    EXPECT_EQ(selectedElements(c.widget), std::vector<CircuitChild*>{sw})
        << "a view-only canvas still selects";
    // No moving, no band, no pin selection there.
    auto t = c.title(sw);
    c.drag(t.first, t.second, t.first + 50, t.second + 40);
    EXPECT_EQ(sw->posX, 30);
    EXPECT_TRUE(c.states.empty());
  }
}

TEST(CircuitWidgetGui, RefusedAndRepeatedConnections) {
  Canvas c;
  c.circuit.addIn("a", 1, "", 0);
  c.circuit.addIn("b", 1, "", 0);
  c.circuit.addIn("w", 2, "", 0);
  c.circuit.addOut("x", 1, "");
  CircuitChild* g = c.add("and", 80, 20, "g");
  CircuitChild* n = c.add("not", 80, 120, "n");
  c.show();
  auto a = c.ownIn(0, 30);
  auto b = c.ownIn(1, 30);
  auto w = c.ownIn(2, 30);

  // Own input to own input, output to output: refused without a word.
  c.drag(a.first, a.second, b.first, b.second);
  auto gx = c.outPin(g, 0), nx = c.outPin(n, 0);
  c.drag(gx.first, gx.second, nx.first, nx.second);
  // Different widths: refused.
  auto ga = c.inPin(g, 0);
  c.drag(w.first, w.second, ga.first, ga.second);
  EXPECT_TRUE(c.states.empty());
  EXPECT_EQ(g->inputs.at(0)->source, nullptr);
  EXPECT_TRUE(c.circuit.inputs.at(0)->targets.empty());

  // Own input to a child input, a child's output back to its own input, child to own output.
  c.drag(a.first, a.second, ga.first, ga.second);
  EXPECT_EQ(g->inputs.at(0)->source, c.circuit.inputs.at(0));
  auto gb = c.inPin(g, 1);
  c.drag(gx.first, gx.second, gb.first, gb.second);
  EXPECT_EQ(g->inputs.at(1)->source, g->outputs.at(0));
  auto x = c.ownOut(0);
  c.drag(nx.first, nx.second, x.first, x.second);
  EXPECT_EQ(c.circuit.outputs.at(0)->source, n->outputs.at(0));
  EXPECT_EQ(c.count(STATE_CONNECTED), 3);

  // Onto an input that is driven already: reported, but the old wire stays.
  c.states.clear();
  c.drag(b.first, b.second, ga.first, ga.second);
  EXPECT_EQ(c.count(STATE_CONNECT_START), 1);
  EXPECT_EQ(c.count(STATE_CONNECTED), 1);
  EXPECT_EQ(g->inputs.at(0)->source, c.circuit.inputs.at(0));
  EXPECT_TRUE(c.circuit.inputs.at(1)->targets.empty());
}

// Wires are drawn into the dots of the circuit's own pins; there a wire is dropped or started
// as on the pin's name, at any zoom. Beside a dot the canvas stays empty.
TEST(CircuitWidgetGui, WiresEndAndStartOnTheDotsOfTheOwnPins) {
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    Canvas c;
    c.circuit.addIn("a", 1, "", 0);
    c.circuit.addOut("x", 1, "");
    c.circuit.addOut("y", 1, "");
    c.circuit.addOut("z", 1, "");
    CircuitChild* n = c.add("not", 80, 20, "n");
    CircuitChild* g = c.add("and", 80, 100, "g");
    c.show();
    c.widget.setZoom(zoom);
    c.widget.update();
    c.settle();
    CircuitIO* x = c.circuit.outputs.at(0);
    CircuitIO* y = c.circuit.outputs.at(1);
    CircuitIO* z = c.circuit.outputs.at(2);

    // Both units of the drawn dot take the wire.
    auto nx = c.outPin(n, 0);
    auto dot = c.ownOutDot(0, 1);
    c.drag(nx.first, nx.second, dot.first, dot.second);
    EXPECT_EQ(x->source, n->outputs.at(0));
    EXPECT_EQ(x->value, 1) << "the own output shows the inverter's 1";
    auto gx = c.outPin(g, 0);
    dot = c.ownOutDot(1, 2);
    c.drag(gx.first, gx.second, dot.first, dot.second);
    EXPECT_EQ(y->source, g->outputs.at(0));
    EXPECT_EQ(c.count(STATE_CONNECTED), 2);

    // Well left of the dot lies the empty canvas.
    c.states.clear();
    dot = c.ownOutDot(2, 12);
    c.drag(gx.first, gx.second, dot.first, dot.second);
    EXPECT_EQ(z->source, nullptr);
    EXPECT_TRUE(c.states.empty());

    // The own input's dot starts a wire.
    auto from = c.ownInDot(0);
    auto ga = c.inPin(g, 0);
    c.drag(from.first, from.second, ga.first, ga.second);
    EXPECT_EQ(g->inputs.at(0)->source, c.circuit.inputs.at(0));
  }
}

TEST(CircuitWidgetGui, OwnInputTogglesByButtonAndWidthIsRespected) {
  Canvas c;
  c.circuit.addIn("a", 1, "", 0);
  c.circuit.addIn("v", 4, "", 0);
  CircuitChild* led = c.add("led", 100, 10, "l");
  c.show();
  c.circuit.connect("in.a", "l.i");
  CircuitIO* a = c.circuit.inputs.at(0);
  CircuitIO* v = c.circuit.inputs.at(1);

  auto ta = c.ownIn(0, 8);
  c.click(ta.first, ta.second);
  EXPECT_EQ(a->value, 1);
  EXPECT_EQ(led->inputs.at(0)->value, 1);
  EXPECT_EQ(c.count(STATE_VALUES_CHANGED), 1);
  c.click(ta.first, ta.second);
  EXPECT_EQ(a->value, 0);
  c.click(ta.first, ta.second, 2);
  c.click(ta.first, ta.second, 2);
  EXPECT_EQ(a->value, 1) << "button 2 always sets";
  c.click(ta.first, ta.second, 3);
  EXPECT_EQ(a->value, 1) << "button 3 on the toggle does nothing";

  struct Case {
    unsigned short before, after;
  } cases[] = {{0, 1}, {1, 0}, {2, 1}, {4, 1}, {3, 0}};
  auto tv = c.ownIn(1, 8);
  for (const Case& k : cases) {
    v->value = k.before;
    c.click(tv.first, tv.second);
    EXPECT_EQ(v->value, k.after) << "from " << k.before;
  }
  EXPECT_TRUE(c.widget.selectedIOs.empty());

  // Further right on the strip the pin is selected instead.
  auto sa = c.ownIn(0, 22);
  c.click(sa.first, sa.second);
  ASSERT_EQ(c.widget.selectedIOs.size(), 1u);
  EXPECT_EQ(c.widget.selectedIOs.front(), a);
  EXPECT_TRUE(a->selected);
  EXPECT_EQ(a->value, 1);
}

// ---------------------------------------------------------------- moving

TEST(CircuitWidgetGui, MovesTheSelectionByDragAndByArrowKeys) {
  Canvas c;
  CircuitChild* g = c.add("and", 60, 50, "g");
  CircuitChild* h = c.add("or", 200, 50, "h");
  c.show();

  // Within the dead zone nothing moves, and the release counts as a click.
  auto t = c.title(g);
  c.drag(t.first, t.second, t.first + 3, t.second - 3);
  EXPECT_EQ(g->posX, 60);
  EXPECT_EQ(g->posY, 50);
  EXPECT_TRUE(c.states.empty());
  EXPECT_EQ(selectedElements(c.widget), std::vector<CircuitChild*>{g});

  // Four units move, with one start and one end report.
  c.drag(t.first, t.second, t.first + 40, t.second + 24);
  EXPECT_EQ(g->posX, 100);
  EXPECT_EQ(g->posY, 74);
  EXPECT_EQ(c.count(STATE_MOVE_START), 1);
  EXPECT_EQ(c.count(STATE_MOVED), 1);
  EXPECT_EQ(c.widget.mode, CircuitWidget::MODE_IDLE);
  EXPECT_FALSE(c.widget.moved);

  // Ctrl adds the second element; both move together with the keys.
  c.states.clear();
  auto th = c.title(h);
  c.click(th.first, th.second, 1, GDK_CONTROL_MASK);
  ASSERT_EQ(c.widget.selectedVisuals.size(), 2u);
  EXPECT_EQ(c.widget.selectedVisuals.front()->getObj(), h) << "a click puts the element first";
  c.key(GDK_Right);
  c.key(GDK_Down, GDK_MOD1_MASK);
  EXPECT_EQ(g->posX, 110);
  EXPECT_EQ(g->posY, 75);
  EXPECT_EQ(h->posX, 210);
  EXPECT_EQ(h->posY, 51);
  c.key(GDK_Up);
  c.key(GDK_Left);
  EXPECT_EQ(g->posX, 100);
  EXPECT_EQ(g->posY, 65);
  EXPECT_EQ(c.count(STATE_MOVE_START), 4);
  EXPECT_EQ(c.count(STATE_MOVED), 4);

  // A letter is consumed while elements are selected, and passed on once none are.
  c.key(GDK_a);
  EXPECT_EQ(c.keysPassedOn, 0);
  c.widget.deselectAll();
  c.key(GDK_a);
  EXPECT_EQ(c.keysPassedOn, 1);
}

TEST(CircuitWidgetGui, MovingStopsAtTheLeftEdgeAndArrowKeysKeepCoordinatesPositive) {
  Canvas c;
  CircuitChild* g = c.add("and", 40, 60, "g");
  CircuitChild* h = c.add("and", 8, 160, "h");
  c.show();
  auto tg = c.title(g);
  c.click(tg.first, tg.second);
  auto th = c.title(h);
  c.click(th.first, th.second, 1, GDK_CONTROL_MASK);
  ASSERT_EQ(c.widget.selectedVisuals.size(), 2u);

  // 20 left would put h below 0: the whole selection keeps its x; y still follows.
  c.moveTo(th.first, th.second);
  c.press(th.first, th.second);
  c.moveTo(th.first - 20, th.second + 10);
  EXPECT_EQ(g->posX, 40);
  EXPECT_EQ(h->posX, 8);
  EXPECT_EQ(h->posY, 170);
  // Back to the right: the full offset from the press point, counted from where it stopped.
  c.moveTo(th.first + 30, th.second + 10);
  EXPECT_EQ(g->posX, 70);
  EXPECT_EQ(h->posX, 38);
  c.release(th.first + 30, th.second + 10);
  EXPECT_EQ(c.count(STATE_MOVED), 1);

  // An arrow step that would cross 0 leaves that coordinate of that element only.
  h->posX = 5;
  c.key(GDK_Left);
  EXPECT_EQ(h->posX, 5);
  EXPECT_EQ(g->posX, 60);
}

TEST(CircuitWidgetGui, EscapeDuringAMoveStillReportsTheMove) {
  Canvas c;
  CircuitChild* g = c.add("and", 60, 60, "g");
  c.show();
  auto t = c.title(g);
  c.moveTo(t.first, t.second);
  c.press(t.first, t.second);
  c.moveTo(t.first + 30, t.second);
  ASSERT_EQ(g->posX, 90);
  c.key(GDK_Escape);
  EXPECT_EQ(c.widget.mode, CircuitWidget::MODE_IDLE);
  c.moveTo(t.first + 60, t.second);
  EXPECT_EQ(g->posX, 90) << "Escape ends the move";
  c.release(t.first + 60, t.second);
  EXPECT_EQ(c.count(STATE_MOVE_START), 1);
  EXPECT_EQ(c.count(STATE_MOVED), 1) << "the page must learn of the changed position";
}

// ---------------------------------------------------------------- selecting

TEST(CircuitWidgetGui, BandSelectsWhatLiesFullyInsideInEitherDirection) {
  Canvas c;
  CircuitChild* a = c.add("and", 40, 40, "a");
  CircuitChild* b = c.add("or", 140, 60, "b");
  CircuitChild* d = c.add("xor", 300, 40, "d");
  c.show();
  CircuitChildVisual* vb = c.visualOf(b);
  CircuitChildVisual* vd = c.visualOf(d);
  // From below right of b to above left of a; d is cut by the band.
  const int x1 = c.px(vb->absX + vb->width + 5), y1 = c.px(vb->absY + vb->height + 5);
  const int x2 = c.px(c.visualOf(a)->absX - 5), y2 = c.px(c.visualOf(a)->absY - 5);
  const int xd = c.px(vd->absX + vd->width / 2);
  c.drag(x1, y1, x2, y2);
  std::vector<CircuitChild*> sel = selectedElements(c.widget);
  ASSERT_EQ(sel.size(), 2u);
  EXPECT_TRUE((sel == std::vector<CircuitChild*>{a, b}) || (sel == std::vector<CircuitChild*>{b, a}));
  EXPECT_TRUE(c.visualOf(a)->selected && c.visualOf(b)->selected);
  EXPECT_FALSE(vd->selected);
  EXPECT_FALSE(c.widget.bandSaved);

  // With two selected, a click on another adds it; a click on a selected one keeps all.
  auto td = c.title(d);
  c.click(td.first, td.second);
  EXPECT_EQ(c.widget.selectedVisuals.size(), 3u);
  auto ta = c.title(a);
  c.click(ta.first, ta.second);
  EXPECT_EQ(c.widget.selectedVisuals.size(), 3u);

  // A band over part of d, started on empty space, first deselects and then finds nothing.
  c.drag(xd, y2, x1 + 200, y1);
  EXPECT_TRUE(c.widget.selectedVisuals.empty());
  for (auto* e : {a, b, d}) EXPECT_FALSE(c.visualOf(e)->selected);

  // The other direction gives the same. The band is drawn over the saved picture while the
  // pointer moves and wiped off at the release.
  const int edgeY = (y1 + y2) / 2;
  ASSERT_EQ(pixelAt(c.shot(), x1, edgeY), 0xccccccu);
  c.moveTo(x2, y2);
  c.press(x2, y2);
  c.moveTo(x1 - 20, y1 - 20);
  c.moveTo(x1, y1);
  const unsigned band = pixelAt(c.shot(), x1, edgeY);
  EXPECT_NE(band, 0xccccccu);
  EXPECT_GT(band >> 16, (band & 0xff) + 0x30) << "the band's yellowish brown";
  EXPECT_EQ(pixelAt(c.shot(), x1 - 20, edgeY), 0xccccccu) << "the earlier outline is gone";
  c.release(x1, y1);
  EXPECT_EQ(pixelAt(c.shot(), x1, edgeY), 0xccccccu);
  EXPECT_EQ(c.widget.selectedVisuals.size(), 2u);
}

TEST(CircuitWidgetGui, ClickSelectionRules) {
  Canvas c;
  CircuitChild* a = c.add("and", 40, 40, "a");
  CircuitChild* b = c.add("or", 160, 40, "b");
  c.show();
  auto ta = c.title(a), tb = c.title(b);
  c.click(ta.first, ta.second);
  c.click(tb.first, tb.second);
  EXPECT_EQ(selectedElements(c.widget), std::vector<CircuitChild*>{b}) << "one selected: replaced";
  EXPECT_FALSE(c.visualOf(a)->selected);

  // A pin counts as the one selected thing.
  auto pa = c.inPin(a, 0);
  c.click(pa.first, pa.second);
  EXPECT_TRUE(c.widget.selectedVisuals.empty());
  ASSERT_EQ(c.widget.selectedIOs.size(), 1u);
  EXPECT_EQ(c.widget.selectedIOs.front(), a->inputs.at(0));
  c.click(tb.first, tb.second);
  EXPECT_TRUE(c.widget.selectedIOs.empty());
  EXPECT_FALSE(a->inputs.at(0)->selected);

  // Empty space and the canvas title deselect, and say so.
  const int before = c.selectionSignals;
  c.click(c.px(400), c.px(300));
  EXPECT_TRUE(c.widget.selectedVisuals.empty());
  EXPECT_GT(c.selectionSignals, before);
  const int again = c.selectionSignals;
  c.click(c.px(400), c.px(300));
  EXPECT_GT(c.selectionSignals, again) << "also when nothing was selected";

  // A band started with button 2 on a selected element's input strip changes nothing.
  c.click(ta.first, ta.second);
  c.click(tb.first, tb.second, 1, GDK_CONTROL_MASK);
  auto pb = c.inPin(b, 0);
  c.drag(pb.first, pb.second, c.px(5), c.px(200), 2);
  EXPECT_EQ(c.widget.selectedVisuals.size(), 2u);
}

TEST(CircuitWidgetGui, PinKeysStepAndReorder) {
  Canvas c;
  CircuitChild* g = c.add("and", 60, 40, "g");
  g->properties.set_int("size", 3);
  g->on_propertyChanged();
  c.show();
  ASSERT_EQ(g->inputs.size(), 3u);
  CircuitInput* i0 = g->inputs[0];
  CircuitInput* i2 = g->inputs[2];

  auto p2 = c.inPin(g, 2);
  c.click(p2.first, p2.second);
  ASSERT_EQ(c.widget.selectedIOs.size(), 1u);
  c.key(GDK_Up, GDK_SHIFT_MASK);
  EXPECT_EQ(g->inputs[1], i2) << "Shift+Up moves the pin one place up";
  EXPECT_TRUE(i2->selected);
  EXPECT_EQ(c.widget.selectedIOs.front(), i2);
  c.key(GDK_Up);
  EXPECT_EQ(c.widget.selectedIOs.front(), i0) << "Up selects the pin above";
  EXPECT_FALSE(i2->selected);
  EXPECT_EQ(c.keysPassedOn, 0);
  c.key(GDK_Up);
  EXPECT_EQ(c.keysPassedOn, 1) << "Up at the first pin is not consumed";
  c.key(GDK_Down);
  c.key(GDK_Down);
  CircuitIO* last = c.widget.selectedIOs.front();
  EXPECT_EQ(last, g->inputs[2]);
  c.key(GDK_Down, GDK_SHIFT_MASK);
  EXPECT_EQ(c.keysPassedOn, 2) << "Shift+Down on the last pin is not consumed";
  EXPECT_TRUE(c.states.empty());
}

// ---------------------------------------------------------------- stale selection

TEST(CircuitWidgetGui, SelectionNeverKeepsDeletedVisualsOrPins) {
  Canvas c;
  CircuitChild* a = c.add("and", 40, 40, "a");
  CircuitChild* s = c.add("switch", 160, 40, "s");
  c.add("or", 300, 40, "o");
  c.show();
  // Everything selected, as the page's select-all does it.
  for (auto& entry : c.visual->childVisuals) {
    entry.second->selected = true;
    c.widget.selectedVisuals.push_back(entry.second);
  }
  ASSERT_EQ(c.widget.selectedVisuals.size(), 3u);

  // The element goes without its visual being taken out first.
  c.circuit.removeComponent(a);
  c.widget.update();
  EXPECT_EQ(c.widget.selectedVisuals.size(), 2u);
  for (auto* v : c.widget.selectedVisuals) EXPECT_TRUE(v->elementAlive());

  // The page's way: the visual is deleted and unmapped, then the element.
  CircuitChildVisual* sv = c.visualOf(s);
  c.visual->childVisuals.erase(s);
  delete sv;
  c.circuit.removeComponent(s);
  c.widget.update();
  ASSERT_EQ(c.widget.selectedVisuals.size(), 1u);
  EXPECT_EQ(c.widget.selectedVisuals.front()->getObj()->name, "o");

  // A redraw that comes first drops the dead element's visual; the selection learns of it.
  CircuitChild* extra = c.add("not", 300, 120, "e");
  c.widget.update();
  c.settle();
  c.visualOf(extra)->selected = true;
  c.widget.selectedVisuals.push_front(c.visualOf(extra));
  c.circuit.removeComponent(extra);
  c.widget.queue_draw();
  c.settle();
  EXPECT_EQ(c.visual->childVisuals.count(extra), 0u) << "the painting dropped the visual";
  ASSERT_EQ(c.widget.selectedVisuals.size(), 1u);
  EXPECT_EQ(c.widget.selectedVisuals.front()->getObj()->name, "o");

  // A selected pin that its element rebuilds.
  CircuitChild* sw = c.add("switch", 160, 120, "t");
  c.widget.update();
  auto p = c.outPin(sw, 0);
  c.click(p.first, p.second, 3);
  ASSERT_EQ(c.widget.selectedIOs.size(), 1u);
  sw->properties.set_int("size", 4);
  sw->on_propertyChanged();
  ASSERT_EQ(sw->outputs.size(), 4u);
  c.widget.update();
  EXPECT_TRUE(c.widget.selectedIOs.empty());
  for (auto* o : sw->outputs) EXPECT_FALSE(o->selected);

  // The events that read the selection first drop what is gone, too.
  c.widget.selectedVisuals.push_back(c.visualOf(sw));
  c.visualOf(sw)->selected = true;
  c.circuit.removeComponent(sw);
  c.click(c.px(500), c.px(350));
  EXPECT_TRUE(c.widget.selectedVisuals.empty());
}

// ---------------------------------------------------------------- faces

TEST(CircuitWidgetGui, SwitchIndicatorAndClockFacesReactToClicks) {
  Canvas c;
  CircuitChild* s8 = c.add("8switch", 20, 20, "s");
  CircuitChild* s4 = c.add("switch", 20, 120, "v");
  s4->properties.set_int("size", 4);
  s4->properties.set_bool("vertical", true);
  s4->on_propertyChanged();
  CircuitChild* ind = c.add("indicator", 260, 120, "i");
  CircuitChild* clk = c.add("clock", 400, 20, "c");
  c.show();
  Switch* sw8 = static_cast<Switch*>(s8);
  Switch* sw4 = static_cast<Switch*>(s4);
  CircuitChildVisual* v8 = c.visualOf(s8);
  ASSERT_EQ(v8->width - v8->left - v8->right, 170);

  auto at = [&](CircuitChild* e, int x, int y) {
    auto p = c.inner(e, x, y);
    c.click(p.first, p.second);
  };
  at(s8, 165, 20);
  EXPECT_EQ(sw8->getValue(0), 1);
  EXPECT_EQ(c.count(STATE_VALUES_CHANGED), 1);
  at(s8, 20, 20);
  EXPECT_EQ(sw8->getValue(7), 1);
  at(s8, 10, 20);
  for (int k = 1; k < 7; ++k) EXPECT_EQ(sw8->getValue(k), 0) << k;
  EXPECT_FALSE(s8->properties.get_bool("vertical"));
  at(s8, 5, 20);
  EXPECT_TRUE(s8->properties.get_bool("vertical"));
  EXPECT_EQ(c.count(STATE_VALUES_CHANGED), 2) << "beside the cells and on the handle: no report";
  EXPECT_EQ(v8->width - v8->left - v8->right, 20) << "the click lays the canvas out again";

  at(s4, 10, 10);
  EXPECT_EQ(sw4->getValue(0), 1);
  at(s4, 10, 29);
  EXPECT_EQ(sw4->getValue(0), 0);
  at(s4, 10, 70);
  EXPECT_EQ(sw4->getValue(3), 1);
  at(s4, 10, 89);
  EXPECT_EQ(sw4->getValue(3), 0);

  c.widget.update();
  at(ind, 20, 20);
  EXPECT_TRUE(ind->properties.get_bool("vertical"));
  EXPECT_EQ(ind->inputs.at(0)->value, 0);

  ClockComponent* clock = static_cast<ClockComponent*>(clk);
  at(clk, 10, 10);
  EXPECT_TRUE(clk->properties.get_bool("run"));
  EXPECT_TRUE(clock->running);
  at(clk, 10, 10);
  EXPECT_FALSE(clk->properties.get_bool("run"));
  EXPECT_FALSE(clock->running);
}

// ---------------------------------------------------------------- zoom, hint, plan, pictures

TEST(CircuitWidgetGui, ZoomScalesSizeAndPointer) {
  Canvas c;
  CircuitChild* g = c.add("and", 60, 40, "g");
  c.show();
  const int w = c.visual->width, h = c.visual->height;
  c.widget.setZoom(2.0);
  c.settle();
  int rw = 0, rh = 0;
  c.widget.get_size_request(rw, rh);
  EXPECT_EQ(rw, 2 * w);
  EXPECT_EQ(rh, 2 * h);
  int cx = 0, cy = 0;
  c.widget.mouseToCircuit(201, 99, cx, cy);
  EXPECT_EQ(cx, 100);
  EXPECT_EQ(cy, 49);

  auto t = c.title(g);
  c.drag(t.first, t.second, t.first + 40, t.second);
  EXPECT_EQ(g->posX, 80) << "40 pixels at zoom 2 are 20 units";

  for (int i = 0; i < 20; ++i) c.widget.zoomIn();
  EXPECT_NEAR(c.widget.zoom, 2.0 * std::pow(1.1, 20), 1e-9);
  c.widget.setZoom(1.0);
  for (int i = 0; i < 50; ++i) c.widget.zoomOut();
  EXPECT_NEAR(c.widget.zoom, std::pow(0.9, 50), 1e-12);
  c.shot();
  {
    CerrCapture err;
    c.widget.setZoom(0.0);
    c.widget.setZoom(std::nan(""));
    c.widget.setZoom(-1.0);
    EXPECT_NE(err.text().find("Zoom"), std::string::npos);
  }
  EXPECT_NEAR(c.widget.zoom, std::pow(0.9, 50), 1e-12);
}

// Far beyond any use the zoom is held where the drawing still works; the page shows the
// canvas in a scrolled window, so only the visible part is painted.
TEST(CircuitWidgetGui, ZoomIsHeldWhereDrawingWorks) {
  Canvas c(false, 400, 300, true);
  c.add("and", 60, 40, "g");
  c.add("text", 10, 10, "t");
  c.show();
  struct Case {
    double asked, kept;
  } cases[] = {{1e300, 100.0}, {1e-300, 0.001}, {100.0, 100.0}, {0.001, 0.001}, {1.0, 1.0}};
  for (const Case& k : cases) {
    c.widget.setZoom(k.asked);
    c.widget.update();
    c.shot();
    EXPECT_EQ(c.widget.zoom, k.kept) << k.asked;
  }
}

TEST(CircuitWidgetGui, EmptyCanvasHintOnlyWhileEmptyAndEditable) {
  {
    Canvas c;
    c.show();
    EXPECT_GT(hintPixels(c.shot()), 200);
    if (const char* keep = std::getenv("LUMOX_SHOT_DIR"))
      c.shot()->save(std::string(keep) + "/widget-empty.png", "png");
    c.circuit.addIn("a", 1, "", 0);
    c.widget.update();
    EXPECT_LT(hintPixels(c.shot()), 60);
  }
  {
    Canvas c(true);
    c.show();
    EXPECT_LT(hintPixels(c.shot()), 60);
  }
}

TEST(CircuitWidgetGui, PlanPictureIsLoadedFromThePlanFolderAndPainted) {
  const std::string dir = testsupport::makeTempDir("plan");
  App::plan_path = dir;
  {
    auto img = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 50, 40);
    auto ctx = Cairo::Context::create(img);
    ctx->set_source_rgb(0, 0, 1);
    ctx->paint();
    img->write_to_png(dir + "/blue.png");
    testsupport::writeFile(dir + "/broken.png", "not a picture");
  }
  Canvas c;
  c.circuit.addIn("a", 1, "", 0);
  c.show();
  const int l = c.visual->left, t = c.visual->top;
  c.widget.setPlan("blue.png", 100, 50, 2.0, 1.0, false, true);
  ASSERT_TRUE(c.widget.planImage);
  c.widget.update();
  auto pb = c.shot();
  EXPECT_EQ(pixelAt(pb, l + 100 + 2, t + 50 + 2), 0x0000ffu);
  EXPECT_EQ(pixelAt(pb, l + 100 + 98, t + 50 + 78), 0x0000ffu) << "one picture pixel spans 2 units";
  EXPECT_NE(pixelAt(pb, l + 100 + 102, t + 50 + 10), 0x0000ffu);
  EXPECT_NE(pixelAt(pb, l + 98, t + 50 + 10), 0x0000ffu);

  // An empty name keeps the picture with the new values.
  c.widget.setPlan("", 0, 0, 1.0, 1.0, true, true);
  ASSERT_TRUE(c.widget.planImage);
  c.widget.update();
  pb = c.shot();
  EXPECT_EQ(pixelAt(pb, l + 2, t + 2), 0x0000ffu);
  EXPECT_NE(pixelAt(pb, l + 60, t + 2), 0x0000ffu);

  struct Bad {
    const char* name;
  } bad[] = {{"missing.png"}, {"broken.png"}, {"../plan-outside.png"}, {"/etc/passwd"}, {"."}};
  testsupport::writeFile(dir + "/../plan-outside.png", testsupport::readFile(dir + "/blue.png"));
  for (const Bad& b : bad) {
    c.widget.setPlan("blue.png", 0, 0, 1.0, 1.0, true, true);
    ASSERT_TRUE(c.widget.planImage);
    CerrCapture err;
    c.widget.setPlan(b.name, 5, 6, 1.0, 0.5, true, true);
    EXPECT_FALSE(c.widget.planImage) << b.name;
    EXPECT_EQ(err.text(), "Die Datei für den Plan konnte nicht geladen werden.\n") << b.name;
    EXPECT_EQ(c.widget.planX, 5);
    EXPECT_EQ(c.widget.planFile, b.name);
  }
  c.shot();  // painting without a picture

  // A scale of 0 from a damaged file paints no picture rather than failing in the painting.
  c.widget.setPlan("blue.png", 0, 0, 0.0, 1.0, false, true);
  ASSERT_TRUE(c.widget.planImage);
  c.widget.update();
  pb = c.shot();
  EXPECT_EQ(pixelAt(pb, l + 2, t + 2), 0xccccccu);
  EXPECT_LT(pixelAt(pb, 9, t + 7) >> 16, 0x30u) << "the circuit over it is still painted";

  c.widget.clear();
  EXPECT_EQ(c.widget.planFile, "");
  EXPECT_FALSE(c.widget.planShow);
  EXPECT_DOUBLE_EQ(c.widget.planAlpha, 0.3);
  EXPECT_TRUE(c.visual->childVisuals.empty());
}

// Pictures of a small circuit at 100 % and 200 % for a person to look at.
TEST(CircuitWidgetGui, ScreenshotsAtBothZooms) {
  App::etc_lumox_path = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
  Canvas c(false, 900, 600);
  c.circuit.addIn("a", 1, "", 0);
  c.circuit.addIn("b", 1, "", 0);
  c.circuit.addOut("x", 1, "");
  c.add("switch", 10, 20, "s");
  c.add("8switch", 10, 120, "bits");
  c.add("and", 240, 30, "und");
  c.add("xor", 240, 110, "xor");
  c.add("led", 400, 30, "lampe");
  c.add("8indicator", 300, 200, "anzeige");
  c.add("clock", 420, 110, "takt");
  c.add("text", 40, 260, "hinweis");
  c.show();
  c.circuit.connect("s.o0", "und.a");
  c.circuit.connect("in.a", "und.b");
  c.circuit.connect("in.b", "xor.a");
  c.circuit.connect("und.x", "xor.b");
  c.circuit.connect("und.x", "lampe.i");
  c.circuit.connect("xor.x", "out.x");
  for (int k = 0; k < 8; ++k) {
    std::ostringstream from, to;
    from << "bits.o" << k;
    to << "anzeige.i" << k;
    c.circuit.connect(from.str(), to.str());
  }
  auto cell = c.inner(c.circuit.findChildByName("s"), 20, 10);
  c.click(cell.first, cell.second);
  auto a = c.ownIn(0, 8);
  c.click(a.first, a.second);
  auto bits = c.inner(c.circuit.findChildByName("bits"), 145, 10);
  c.click(bits.first, bits.second);
  EXPECT_EQ(c.circuit.findChildByName("lampe")->inputs.at(0)->value, 1);

  const std::string out = testsupport::homeDir();
  c.shot()->save(out + "/widget-100.png", "png");
  c.widget.setZoom(2.0);
  c.widget.update();
  c.shot()->save(out + "/widget-200.png", "png");
  if (const char* keep = std::getenv("LUMOX_SHOT_DIR")) {
    c.widget.setZoom(1.0);
    c.shot()->save(std::string(keep) + "/widget-100.png", "png");
    c.widget.setZoom(2.0);
    c.shot()->save(std::string(keep) + "/widget-200.png", "png");
  }
}

// A circuit read from a file, with a sub-circuit and a text, shown after loading; and every
// example circuit of the data folder, when there are any.
TEST(CircuitWidgetGui, ScreenshotsOfCircuitFiles) {
  const std::string dir = testsupport::makeTempDir("cir");
  testsupport::writeFile(dir + "/halb.cir", R"(<?xml version="1.0"?>
<schaltung name="halb" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="a" value="0" pinCount="1"/>
    <in name="b" value="0" pinCount="1"/>
    <out name="s" pinCount="1"/>
    <out name="c" pinCount="1"/>
    <component name="x" cirid="xor" simulate="1" x="40" y="10"/>
    <component name="u" cirid="and" simulate="1" x="40" y="70"/>
    <connect from="in.a" to="x.a"/>
    <connect from="in.b" to="x.b"/>
    <connect from="in.a" to="u.a"/>
    <connect from="in.b" to="u.b"/>
    <connect from="x.x" to="out.s"/>
    <connect from="u.x" to="out.c"/>
  </circuit>
</schaltung>
)");
  testsupport::writeFile(dir + "/beispiel.cir", R"(<?xml version="1.0"?>
<schaltung name="beispiel" version="2">
  <settings type="complex"/>
  <circuit>
    <in name="ein" value="1" pinCount="1"/>
    <out name="summe" pinCount="1"/>
    <component name="A" cirid="switch" simulate="1" x="10" y="20"/>
    <component name="B" cirid="switch" simulate="1" x="10" y="100"/>
    <component name="H" cirid="halb" simulate="1" x="150" y="40"/>
    <component name="S" cirid="led" simulate="1" x="330" y="20"/>
    <component name="C" cirid="led" simulate="1" x="330" y="100"/>
    <component name="k" cirid="node" simulate="1" x="120" y="200"/>
    <component name="n" cirid="not" simulate="1" x="200" y="190"/>
    <connect from="A.o0" to="H.a"/>
    <connect from="B.o0" to="H.b"/>
    <connect from="H.s" to="S.i"/>
    <connect from="H.c" to="C.i"/>
    <connect from="in.ein" to="k.i"/>
    <connect from="k.o" to="n.a"/>
    <connect from="n.x" to="out.summe"/>
  </circuit>
</schaltung>
)");
  App::cir_path = dir;
  App::etc_lumox_path = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
  std::vector<std::string> files{dir + "/beispiel.cir"};
  const std::string examples = std::string(LUMOX_SOURCE_DIR) + "/data/cir";
  if (Glib::file_test(examples, Glib::FILE_TEST_IS_DIR)) {
    Glib::Dir d(examples);
    for (const std::string& name : d)
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cir") == 0)
        files.push_back(examples + "/" + name);
  }
  const char* keep = std::getenv("LUMOX_SHOT_DIR");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Canvas c(false, 700, 450);
    if (file.compare(0, examples.size(), examples) == 0) App::cir_path = examples;
    ASSERT_TRUE(c.circuit.loadFile(file));
    c.circuit.update();
    c.show();
    EXPECT_LT(hintPixels(c.shot()), 60) << "no hint over a circuit";
    if (file == dir + "/beispiel.cir") {
      // Both switches on: the half adder's carry lights C, its sum leaves S dark.
      for (const char* name : {"A", "B"}) {
        CircuitChild* sw = c.circuit.findChildByName(name);
        ASSERT_NE(sw, nullptr);
        CircuitChildVisual* v = c.visualOf(sw);
        auto cell = c.inner(sw, v->width - v->left - v->right - 10, 10);
        c.click(cell.first, cell.second);
      }
      EXPECT_EQ(c.circuit.findChildByName("C")->inputs.at(0)->value, 1);
      EXPECT_EQ(c.circuit.findChildByName("S")->inputs.at(0)->value, 0);
    }
    const std::string base = Glib::path_get_basename(file);
    const std::string out = keep != nullptr ? std::string(keep) : testsupport::homeDir();
    c.shot()->save(out + "/" + base + "-100.png", "png");
    c.widget.setZoom(2.0);
    c.widget.update();
    c.shot()->save(out + "/" + base + "-200.png", "png");
  }
}

// Tab leaves the canvas for the next widget; arrow keys that the canvas does not use keep the
// focus on it.
TEST(CircuitWidgetGui, FocusLeavesByTabButStaysOnArrows) {
  ToplevelCircuit circuit;
  ToplevelCircuitVisual visual(&circuit);
  Gtk::Window window;
  Gtk::VBox box;
  Gtk::Button before("vorher"), after("nachher");
  CircuitWidget widget(false, &visual);
  widget.set_size_request(300, 200);
  box.pack_start(before);
  box.pack_start(widget);
  box.pack_start(after);
  window.add(box);
  window.show_all();
  Canvas::settle();
  auto key = [&](unsigned keyval) {
    GdkWindow* w = widget.get_window()->gobj();
    ASSERT_TRUE(gdk_test_simulate_key(w, 10, 10, keyval, GdkModifierType(0), GDK_KEY_PRESS));
    ASSERT_TRUE(gdk_test_simulate_key(w, 10, 10, keyval, GdkModifierType(0), GDK_KEY_RELEASE));
    Canvas::settle();
  };
  widget.grab_focus();
  Canvas::settle();
  ASSERT_TRUE(widget.has_focus());
  key(GDK_Down);
  EXPECT_TRUE(widget.has_focus());
  key(GDK_Right);
  EXPECT_TRUE(widget.has_focus());
  key(GDK_Tab);
  EXPECT_FALSE(widget.has_focus());
  EXPECT_TRUE(after.has_focus());

  // A press on the canvas takes the focus back.
  after.grab_focus();
  Canvas::settle();
  ASSERT_TRUE(gdk_test_simulate_button(widget.get_window()->gobj(), 50, 50, 1, GdkModifierType(0),
                                       GDK_BUTTON_PRESS));
  ASSERT_TRUE(gdk_test_simulate_button(widget.get_window()->gobj(), 50, 50, 1, GdkModifierType(0),
                                       GDK_BUTTON_RELEASE));
  Canvas::settle();
  EXPECT_TRUE(widget.has_focus());
  window.hide();
  Canvas::settle();
}

// The component view's way: a view-only canvas over a parentless visual of an inner circuit.
TEST(CircuitWidgetGui, ViewOnlyCanvasOverAnInnerCircuit) {
  ToplevelCircuit top;
  CircuitChild* inner = top.addComponent("container", "innen", 0, 0);
  ASSERT_NE(inner, nullptr);
  auto* container = static_cast<CircuitContainer*>(inner);
  container->addIn("a", 1, "", 0);
  CircuitChild* g = container->addComponent("not", "n", 30, 20);
  container->connect("in.a", "n.a");
  CircuitContainerVisual visual(container, nullptr);
  Gtk::Window window;
  CircuitWidget widget(true, &visual);
  std::vector<CircuitStateChanged> states;
  widget.signal_circuitstate.connect([&](CircuitStateChanged s) { states.push_back(s); });
  int selections = 0;
  widget.signal_selection_changed.connect([&] { ++selections; });
  window.add(widget);
  window.show_all();
  Canvas::settle();
  widget.update();
  Canvas::settle();
  EXPECT_FALSE(widget.movable);
  ASSERT_GT(visual.width, 40);

  CircuitChildVisual* gv = visual.childVisuals.at(g);
  GdkWindow* w = widget.get_window()->gobj();
  auto click = [&](int x, int y) {
    ASSERT_TRUE(gdk_test_simulate_button(w, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
    ASSERT_TRUE(gdk_test_simulate_button(w, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE));
    Canvas::settle();
  };
  click(gv->absX + gv->width / 2, gv->absY + 5);
  ASSERT_EQ(widget.selectedVisuals.size(), 1u);
  EXPECT_EQ(widget.selectedVisuals.front()->getObj(), g);
  EXPECT_GE(selections, 1);
  // The own input strip neither toggles nor selects the pin.
  click(5, visual.top + 7);
  EXPECT_EQ(container->inputs.at(0)->value, 0);
  EXPECT_TRUE(widget.selectedIOs.empty());
  EXPECT_TRUE(widget.selectedVisuals.empty());
  EXPECT_TRUE(states.empty());
  window.hide();
  Canvas::settle();
}
