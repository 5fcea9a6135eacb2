// Layout, hit tests and painting of the visuals on image surfaces, without a display.
#include <gtest/gtest.h>

#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/App.h"
#include "editor/CircuitVisual.h"
#include "editor/ClockVisual.h"
#include "editor/DigitalZifferVisual.h"
#include "editor/GateVisual.h"
#include "editor/IOVisual.h"
#include "editor/LEDVisual.h"
#include "editor/NodeVisual.h"
#include "editor/TextVisual.h"
#include "model/Components.h"
#include "model/DisplayComponents.h"
#include "model/EditableCircuit.h"
#include "model/ToplevelCircuit.h"
#include "tests/common/TestSupport.h"

namespace {

// Lays out, hit-tests and paints circuit visuals on in-memory Cairo image surfaces, then checks
// sizes, pin points, hit areas and sampled pixel colours. Canvas wraps an ARGB32 surface and reads
// pixels back with the premultiplied alpha divided out. VisualTest builds a fresh EditableCircuit
// with a ToplevelCircuitVisual over it, sets the global data path, wiring style and simulation
// type, and offers helpers to add, link, lay out and paint. A child's size and pin points are read
// only after layout, and paint always clears, lays out and paints in that order. The wire-geometry
// tests check point lists directly, and the example tests load every shipped circuit file.
struct Rgba {
  double r, g, b, a;
};

// A transparent surface: a pixel's colour divided by its coverage is the colour drawn.
class Canvas {
 public:
  // The default 600 by 400 surface fits every fixture circuit; the example tests ask for 1000 by
  // 800 or a single pixel.
  explicit Canvas(int w = 600, int h = 400)
      : surface(Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h)),
        ctx(Cairo::Context::create(surface)) {}

  Rgba at(int x, int y) {
    // flush makes pending drawing visible in the raw data before it is read.
    surface->flush();
    // Rows lie stride bytes apart, which can exceed 4 times the width; each pixel is one
    // native-endian 32-bit word.
    const unsigned char* p = surface->get_data() + y * surface->get_stride() + 4 * x;
    const uint32_t v = *reinterpret_cast<const uint32_t*>(p);
    // Alpha sits in the top byte and red, green and blue below it, each already multiplied by
    // alpha; for a half-covered 0.8 red line, red 0x66 over alpha 0x80 gives back about 0.8.
    const double a = ((v >> 24) & 0xff) / 255.0;
    // A fully transparent pixel has no colour to recover, and the division would be by zero.
    if (a == 0) return {0, 0, 0, 0};
    return {((v >> 16) & 0xff) / 255.0 / a, ((v >> 8) & 0xff) / 255.0 / a, (v & 0xff) / 255.0 / a, a};
  }

  void clear() {
    ctx->save();
    // OPERATOR_CLEAR makes paint set every pixel transparent instead of blending; save and restore
    // keep the operator from leaking into later drawing.
    ctx->set_operator(Cairo::OPERATOR_CLEAR);
    ctx->paint();
    ctx->restore();
  }

  Cairo::RefPtr<Cairo::ImageSurface> surface;
  Cairo::RefPtr<Cairo::Context> ctx;
};

::testing::AssertionResult colourIs(const Rgba& c, double r, double g, double b) {
  // A transparent pixel never matches, even when black is expected, because at() reports it as (0,
  // 0, 0) with alpha 0.
  const double tol = 0.06;
  if (c.a > 0 && std::fabs(c.r - r) < tol && std::fabs(c.g - g) < tol && std::fabs(c.b - b) < tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << c.r << ", " << c.g << ", " << c.b << ") alpha "
                                       << c.a << ", expected (" << r << ", " << g << ", " << b << ")";
}

// Measures the ink width of t at the given size in the context's current font, truncated to int
// like the layout values it is compared with; save and restore leave the font size as it was.
int textWidth(const Cairo::RefPtr<Cairo::Context>& ctx, double size, const std::string& t) {
  ctx->save();
  ctx->set_font_size(size);
  Cairo::TextExtents e;
  ctx->get_text_extents(t, e);
  ctx->restore();
  return static_cast<int>(e.width);
}

class VisualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data path is where visuals look for pictures such as the LED images; wiringType and
    // simtyp are globals, so each test starts from the same values.
    App::etc_lumox_path = std::string(LUMOX_SOURCE_DIR) + "/data";
    App::wiringType = 1;
    CircuitChild::simtyp = 0;
    // top is made before view, and TearDown destroys view first, because the visual refers to the
    // circuit.
    top.reset(new EditableCircuit("top", nullptr));
    view.reset(new ToplevelCircuitVisual(top.get()));
  }
  void TearDown() override {
    view.reset();
    top.reset();
  }

  CircuitChild* add(const std::string& type, int x, int y, const std::string& name = "") {
    CircuitChild* c = top->addComponent(type, name, x, y);
    // EXPECT rather than ASSERT: an unknown type records a failure and the caller still receives
    // nullptr.
    EXPECT_NE(c, nullptr) << type;
    return c;
  }
  // After this layout the children have visuals, sizes and absolute positions, which most checks
  // below read.
  void layout() { view->updateSize(canvas.ctx, 0, 0, true); }
  CircuitChildVisual* visualOf(CircuitChild* c) {
    bool created = false;
    // Returns the existing visual or makes one; whether it was made is ignored here.
    return view->adjoinVisual(c, created);
  }
  void link(CircuitIO* from, CircuitIO* to) {
    // Wires by hand on both sides, source and target, without running any simulation.
    from->targets.push_back(to);
    to->source = from;
  }
  void paint() {
    // Clearing first keeps pixels of an earlier paint from satisfying a check.
    canvas.clear();
    layout();
    EXPECT_TRUE(view->paintAll(canvas.ctx, 0, 0, true));
  }

  Canvas canvas;
  std::unique_ptr<EditableCircuit> top;
  std::unique_ptr<ToplevelCircuitVisual> view;
};

// ------------------------------------------------------------------ layout

TEST_F(VisualTest, EmptyCanvasHasNoPaddingAndRowsForPins) {
  top->addIn("a", 1, "", 0);
  top->addIn("long_name", 1, "", 0);
  top->addOut("y", 1, "");
  layout();
  // With only pins, the left strip fits the longest input name at size 10 plus 25 and the right
  // strip the output name plus 11.
  EXPECT_EQ(view->left, 25 + textWidth(canvas.ctx, 10, "long_name"));
  EXPECT_EQ(view->right, 11 + textWidth(canvas.ctx, 10, "y"));
  // The height is the 15 title row plus one 15 row for each of the two inputs, the taller side.
  EXPECT_EQ(view->height, 2 * 15 + 15);
  // The width is the larger of both strips together and the title text plus 14.
  EXPECT_EQ(view->width, std::max(view->left + view->right, textWidth(canvas.ctx, 10, "top") + 14));
}

TEST_F(VisualTest, CanvasSpansFarthestChildPlusPadding) {
  CircuitChild* g = add("and", 100, 50);
  layout();
  CircuitChildVisual* gv = visualOf(g);
  ASSERT_NE(gv, nullptr);
  // A child at (100, 50) pushes the canvas out to its far corner, plus 20 to the right and 10
  // below.
  EXPECT_EQ(view->width, view->left + view->right + 100 + gv->width + 20);
  EXPECT_EQ(view->height, 15 + 50 + gv->height + 10);
  // Absolute positions add the left strip and the 15 title row to the child's own coordinates.
  EXPECT_EQ(gv->absX, view->left + 100);
  EXPECT_EQ(gv->absY, 15 + 50);
}

TEST_F(VisualTest, EmptyEmbeddedCircuitIsAHeaderOnly) {
  CircuitChild* c = add("container", 0, 0, "a_rather_long_box_name");
  CircuitChild* s = add("container", 0, 100, "s");
  layout();
  // A box without shown children shrinks to its 15 title row, as wide as its name at size 12 plus
  // 14 but at least 22; the one-letter name s shows that minimum.
  EXPECT_EQ(visualOf(c)->height, 15);
  EXPECT_EQ(visualOf(c)->width, std::max(22, textWidth(canvas.ctx, 12, c->name) + 14));
  EXPECT_EQ(visualOf(s)->width, std::max(22, textWidth(canvas.ctx, 12, "s") + 14));
}

TEST_F(VisualTest, BoxShowsOnlyMarkedVisibleChildrenFromTheirCorner) {
  auto* box = static_cast<CircuitContainer*>(add("container", 0, 0, "box"));
  CircuitChild* a = box->addComponent("led", "", 40, 60);
  CircuitChild* b = box->addComponent("led", "", 100, 20);
  // The LEDs at (40, 60) and (100, 20) are marked visible; the one at (300, 300) is not and gets
  // no visual.
  CircuitChild* hidden = box->addComponent("led", "", 300, 300);
  a->properties.set_bool("markedVisible", true);
  b->properties.set_bool("markedVisible", true);
  layout();
  auto* bv = dynamic_cast<CircuitContainerVisual*>(visualOf(box));
  ASSERT_NE(bv, nullptr);
  // minX and minY are the smallest coordinates per axis, here taken from two different LEDs.
  EXPECT_EQ(bv->minX, 40);
  EXPECT_EQ(bv->minY, 20);
  EXPECT_EQ(bv->childVisuals.count(hidden), 0u);
  CircuitChildVisual* av = bv->childVisuals.at(a);
  // 58 by 50 LEDs: from (40, 20) to (158, 110)
  EXPECT_EQ(bv->width, bv->left + bv->right + 100 + av->width - 40);
  // The height runs from minY 20 down to the bottom of the LED at y 60, below the 15 title row.
  EXPECT_EQ(bv->height, 15 + 60 + av->height - 20);

  a->properties.set_bool("markedVisible", false);
  b->properties.set_bool("markedVisible", false);
  layout();
  EXPECT_EQ(bv->minX, 0);  // no marked child left: the old visuals still count in the size
}

TEST_F(VisualTest, PinPointsAndRows) {
  CircuitChild* g = add("and", 0, 0);
  layout();
  CircuitChildVisual* v = visualOf(g);
  CircuitIO* a = g->getInput("a");
  CircuitIO* b = g->getInput("b");
  CircuitIO* x = g->getOutput("x");
  // Input rows start under the 15 title: the first centre lies at 22, the next 15 lower at 37.
  EXPECT_EQ(a->toY, 22);
  EXPECT_EQ(b->toY, 37);
  EXPECT_EQ(a->fromX, 0);
  EXPECT_EQ(a->toX, 0);
  EXPECT_EQ(x->fromX, 0);
  EXPECT_EQ(x->toX, -v->right);
  EXPECT_EQ(x->fromY, 22);
  EXPECT_EQ(v->height, 15 + 2 * 15);
  // Pin hit tests take strip coordinates: y 0 to 14 is input a and 15 to 29 is b, while 30 and
  // negatives hit nothing; the single output covers 0 to 14 only.
  EXPECT_EQ(v->getInputFromPoint(0, 0), a);
  EXPECT_EQ(v->getInputFromPoint(0, 29), b);
  EXPECT_EQ(v->getInputFromPoint(0, 30), nullptr);
  EXPECT_EQ(v->getInputFromPoint(0, -20), nullptr);
  EXPECT_EQ(v->getOutputFromPoint(0, 14), x);
  EXPECT_EQ(v->getOutputFromPoint(0, 15), nullptr);
}

TEST_F(VisualTest, SizeSignalOnlyOnChange) {
  CircuitChild* g = add("and", 0, 0);
  layout();
  CircuitChildVisual* v = visualOf(g);
  std::vector<std::pair<int, int>> seen;
  // The handler records each size the visual reports.
  v->signal_size_changed.connect([&](int w, int h) { seen.emplace_back(w, h); });
  // A second layout with nothing changed emits nothing.
  layout();
  EXPECT_TRUE(seen.empty());
  // Size 4 gives four input rows, so the new height is 15 + 4 * 15 = 75 and the signal fires once.
  static_cast<GateComponent*>(g)->properties.set_int("size", 4);
  g->on_propertyChanged();
  layout();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, 15 + 4 * 15);
}

TEST_F(VisualTest, HitAreas) {
  CircuitChild* g = add("and", 0, 0);
  layout();
  CircuitChildVisual* v = visualOf(g);
  const int w = v->width, h = v->height;
  struct Case {
    int x, y, area;
  } cases[] = {
      {-1, 5, AREA_NONE},        {5, -1, AREA_NONE},        {w + 1, 0, AREA_NONE},
      {0, h + 1, AREA_NONE},     {0, 15, AREA_TITLE},       {w, 0, AREA_TITLE},
      {v->left, 16, AREA_INPUTS}, {v->left + 1, 16, AREA_INNER}, {w - v->right, 16, AREA_OUTPUTS},
      {w, h, AREA_OUTPUTS},
  };
  for (const Case& c : cases) EXPECT_EQ(v->areaOnComponent(c.x, c.y), c.area) << c.x << "," << c.y;

  // A box narrower than both strips: where they overlap, both at once.
  v->width = 10;
  v->left = 12;
  v->right = 8;
  // With left 12 and right 8 on a 10-wide box, both strips cover x 5 and the far corner, so both
  // bits are set.
  EXPECT_EQ(v->areaOnComponent(5, 20), AREA_INPUTS | AREA_OUTPUTS);
  EXPECT_EQ(v->areaOnComponent(10, v->height), AREA_INPUTS | AREA_OUTPUTS);

  int ox = 0, oy = 0;
  v->width = w;
  v->left = 20;
  v->right = 10;
  // Inner coordinates subtract left and the 15 title row, so (30, 40) becomes (10, 25); outputs
  // subtract width - right, so w - 3 becomes 7; the title leaves a point unchanged.
  v->componentToArea(AREA_INNER, 30, 40, ox, oy);
  EXPECT_EQ(ox, 10);
  EXPECT_EQ(oy, 25);
  v->componentToArea(AREA_OUTPUTS, w - 3, 40, ox, oy);
  EXPECT_EQ(ox, 7);
  v->componentToArea(AREA_TITLE, 3, 4, ox, oy);
  EXPECT_EQ(ox, 3);
  EXPECT_EQ(oy, 4);
}

TEST_F(VisualTest, HitTestAndBand) {
  CircuitChild* a = add("and", 10, 10);
  CircuitChild* b = add("and", 20, 20);
  layout();
  int area = -1;
  // The two boxes overlap at (25, 25), and the call returns b there.
  EXPECT_EQ(view->getVisualFromPoint(25, 25, 0, 0, area, nullptr), visualOf(b));
  EXPECT_EQ(view->getVisualFromPoint(12, 12, 0, 0, area, nullptr), visualOf(a));
  // The point (12, 12) falls on a's title, and area reports that.
  EXPECT_EQ(area, AREA_TITLE);
  EXPECT_EQ(view->getVisualFromPoint(500, 500, 0, 0, area, nullptr), nullptr);
  // A miss returns nullptr and resets area to AREA_NONE.
  EXPECT_EQ(area, AREA_NONE);

  std::list<CircuitChildVisual*> band;
  const int right = 20 + visualOf(b)->width, bottom = 20 + visualOf(b)->height;
  // With a band list, the call collects the visuals lying wholly inside the rectangle between the
  // two points and returns nullptr; from (15, 15) only b fits, since a starts at 10.
  EXPECT_EQ(view->getVisualFromPoint(right, bottom, 15, 15, area, &band), nullptr);
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band.front(), visualOf(b));
  band.clear();
  // Corners given in mixed order still span the rectangle, and this one holds both boxes.
  view->getVisualFromPoint(10, bottom, right, 10, area, &band);
  EXPECT_EQ(band.size(), 2u);
  band.clear();
  // Starting at x 11 leaves a's left edge at 10 outside, so only b is collected.
  view->getVisualFromPoint(11, 10, right, bottom, area, &band);
  EXPECT_EQ(band.size(), 1u);
}

TEST_F(VisualTest, FactoryChoosesTheFaceByType) {
  struct Case {
    const char* type;
    bool (*is)(CircuitChildVisual*);
  } cases[] = {
      {"node", [](CircuitChildVisual* v) { return dynamic_cast<NodeVisual*>(v) != nullptr; }},
      {"text", [](CircuitChildVisual* v) { return dynamic_cast<TextVisual*>(v) != nullptr; }},
      {"clock", [](CircuitChildVisual* v) { return dynamic_cast<ClockVisual*>(v) != nullptr; }},
      {"nor", [](CircuitChildVisual* v) { return dynamic_cast<GateVisual*>(v) != nullptr; }},
      {"8switch", [](CircuitChildVisual* v) { return dynamic_cast<SwitchVisual*>(v) != nullptr; }},
      {"indicator", [](CircuitChildVisual* v) { return dynamic_cast<IndicatorVisual*>(v) != nullptr; }},
      {"led", [](CircuitChildVisual* v) { return dynamic_cast<LEDVisual*>(v) != nullptr; }},
      {"digit", [](CircuitChildVisual* v) { return dynamic_cast<DigitalZifferVisual*>(v) != nullptr; }},
      {"digit2", [](CircuitChildVisual* v) { return dynamic_cast<DigitalZiffer2Visual*>(v) != nullptr; }},
      {"letter", [](CircuitChildVisual* v) { return dynamic_cast<LetterVisual*>(v) != nullptr; }},
      {"container",
       [](CircuitChildVisual* v) { return dynamic_cast<CircuitContainerVisual*>(v) != nullptr; }},
      {"one",
       [](CircuitChildVisual* v) { return typeid(*v) == typeid(CircuitChildVisual); }},
      {"ram",
       [](CircuitChildVisual* v) { return typeid(*v) == typeid(CircuitChildVisual); }},
  };
  // Types without a face of their own, one and ram here, get the plain CircuitChildVisual, which
  // is checked by exact typeid because every face would pass a dynamic_cast to it.
  for (const Case& c : cases) {
    CircuitChild* e = add(c.type, 0, 0);
    bool created = false;
    // The first call makes the visual, sets created, and hangs the visual under the top view.
    CircuitChildVisual* v = view->adjoinVisual(e, created);
    EXPECT_TRUE(created) << c.type;
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(c.is(v)) << c.type;
    EXPECT_EQ(v->parent, view.get());
    // A second call for the same element returns the same visual and clears created.
    EXPECT_EQ(view->adjoinVisual(e, created), v);
    EXPECT_FALSE(created);
  }
  bool created = true;
  // A null element yields no visual and clears created.
  EXPECT_EQ(view->adjoinVisual(nullptr, created), nullptr);
  EXPECT_FALSE(created);
}

// A visual never outlives its element: deleting the element drops its visual, also when a
// new element is born at the same address.
TEST_F(VisualTest, VisualOfDeletedElementIsDropped) {
  CircuitChild* led = add("led", 0, 0);
  CircuitChild* sw = add("switch", 100, 0);
  link(sw->outputs[0], led->inputs[0]);
  paint();
  // After paint both elements have visuals in the map.
  EXPECT_EQ(view->childVisuals.size(), 2u);
  CircuitChildVisual* ledVisual = view->childVisuals.at(led);
  std::vector<CircuitChildVisual*> dropped;
  view->signal_child_dropped.connect([&](CircuitChildVisual* v) { dropped.push_back(v); });
  top->removeComponent(led);
  // No layout in between: painting and hit tests must not read the dead element.
  EXPECT_TRUE(view->paintAll(canvas.ctx, 0, 0, true));
  int area = 0;
  EXPECT_EQ(view->getVisualFromPoint(5, 5, 0, 0, area, nullptr), nullptr);
  // Painting or hit testing dropped the LED's visual and reported it once through
  // signal_child_dropped.
  EXPECT_EQ(view->childVisuals.size(), 1u);
  EXPECT_EQ(dropped, std::vector<CircuitChildVisual*>{ledVisual});

  top->clear();
  CircuitChild* fresh = add("text", 0, 0);
  layout();
  ASSERT_EQ(view->childVisuals.size(), 1u);
  // The new element may occupy the freed address; its entry must still be a TextVisual, not a
  // stale visual of the removed LED.
  EXPECT_NE(dynamic_cast<TextVisual*>(view->childVisuals.at(fresh)), nullptr);
}

TEST_F(VisualTest, DeadVisualAnswersNothing) {
  CircuitChild* g = add("and", 0, 0);
  layout();
  CircuitChildVisual* v = visualOf(g);
  top->removeComponent(g);
  // The visual still sits in the map until its parent looks again.
  EXPECT_FALSE(v->elementAlive());
  // A dead visual paints nothing and returns false, finds no pin and hands out no element.
  EXPECT_FALSE(v->paintAll(canvas.ctx, 0, 0, false));
  EXPECT_EQ(v->getInputFromPoint(0, 0), nullptr);
  EXPECT_EQ(dynamic_cast<GateVisual*>(v)->getObj(), nullptr);
  // The next layout takes it out of the parent's map.
  layout();
  EXPECT_TRUE(view->childVisuals.empty());
}

// ------------------------------------------------------------------ element faces

TEST_F(VisualTest, NodeMeasuresFixedSize) {
  CircuitChild* n = add("node", 30, 40);
  layout();
  CircuitChildVisual* v = visualOf(n);
  // A node is always 14 by 11, with its single input and output both on row 8 and the output point
  // 7 left of the right edge.
  EXPECT_EQ(v->width, 14);
  EXPECT_EQ(v->height, 11);
  EXPECT_EQ(n->getInput("i")->toX, 7);
  EXPECT_EQ(n->getInput("i")->toY, 8);
  EXPECT_EQ(n->getOutput("o")->fromX, -7);
  EXPECT_EQ(n->getOutput("o")->fromY, 8);
  // On row 8 the three areas meet: x 3 is inputs, 7 is inner and 8 is outputs; above the row lies
  // the title.
  EXPECT_EQ(v->areaOnComponent(3, 5), AREA_TITLE);
  EXPECT_EQ(v->areaOnComponent(3, 8), AREA_INPUTS);
  EXPECT_EQ(v->areaOnComponent(7, 8), AREA_INNER);
  EXPECT_EQ(v->areaOnComponent(8, 8), AREA_OUTPUTS);
  // A node paints no face of its own: paintSelf returns false without needing a real context.
  EXPECT_FALSE(v->paintSelf(Cairo::RefPtr<Cairo::Context>(), 0, 0, false));
}

TEST_F(VisualTest, SwitchAndIndicatorSizes) {
  CircuitChild* s8 = add("8switch", 0, 0, "s");
  CircuitChild* s4 = add("switch", 0, 200, "t");
  s4->properties.set_int("size", 4);
  s4->properties.set_bool("vertical", true);
  s4->on_propertyChanged();
  CircuitChild* ind = add("indicator", 300, 0, "i");
  layout();
  CircuitChildVisual* v8 = visualOf(s8);
  // Eight 20-wide cells after a 10-wide strip, which on_inner_click uses to flip the orientation,
  // make the inner width 170.
  EXPECT_EQ(v8->width - v8->left - v8->right, 170);
  EXPECT_EQ(v8->height - v8->top, 8 * 15);  // eight pin rows are taller than the 40 of the face
  CircuitChildVisual* v4 = visualOf(s4);
  EXPECT_EQ(v4->width - v4->left - v4->right, 20);
  // Vertical with four bits: 20 wide, and a 10 strip plus four 20 cells make 90 tall.
  EXPECT_EQ(v4->height - v4->top, 90);
  CircuitChildVisual* vi = visualOf(ind);
  EXPECT_EQ(vi->width - vi->left - vi->right, 30);
  // An indicator's face is 30 by 40.
  EXPECT_EQ(vi->height - vi->top, 40);
}

TEST_F(VisualTest, SwitchCellsFollowBits) {
  auto* s = static_cast<Switch*>(add("8switch", 0, 0, "s"));
  s->toogleValue(1);
  s->toogleValue(3);
  paint();
  CircuitChildVisual* v = visualOf(s);
  const int ax = v->absX + v->left, ay = v->absY + v->top;
  const int iw = v->width - v->left - v->right;
  // Cells count from the right, bit 0 being the rightmost 20-wide cell; sampling 2 pixels inside
  // its corner stays clear of the border.
  auto cell = [&](int k) { return canvas.at(ax + iw - 20 - 20 * k + 2, ay + 2); };
  // Off bits are near-black 0.1 grey, on bits dark red 0.8.
  EXPECT_TRUE(colourIs(cell(0), 0.1, 0.1, 0.1));
  EXPECT_TRUE(colourIs(cell(1), 0.8, 0, 0));
  EXPECT_TRUE(colourIs(cell(3), 0.8, 0, 0));
  EXPECT_TRUE(colourIs(cell(7), 0.1, 0.1, 0.1));
}

TEST_F(VisualTest, PinStubColoursForValuesAndSelection) {
  auto* s = static_cast<Switch*>(add("8switch", 0, 0, "s"));
  s->toogleValue(2);
  // A selected pin draws blue even though its bit, 5, is off.
  s->outputs[5]->selected = true;
  paint();
  CircuitChildVisual* v = visualOf(s);
  // stubs run from x + width - 5 to x + width on the row centres; a 1-unit line on an integer
  // row covers the pixel rows above and below it by half
  const int sx = v->absX + v->width - 2;
  // pinRow gives the centre of row k inside the visual, so adding absY reaches the stub's canvas
  // row.
  auto stub = [&](int k) { return canvas.at(sx, v->absY + visual::pinRow(*v, k)); };
  EXPECT_TRUE(colourIs(stub(0), 0.1, 0.1, 0.1));
  EXPECT_TRUE(colourIs(stub(2), 0.8, 0, 0));
  EXPECT_TRUE(colourIs(stub(5), 0, 0, 0.8));
  EXPECT_NEAR(stub(2).a, 0.5, 0.05);
}

TEST_F(VisualTest, BusPinDrawsOneLinePerBit) {
  CircuitChild* ind = add("8indicator", 0, 0, "i");
  // multipin merges the eight inputs into one 8-bit pin.
  ind->properties.set_bool("multipin", true);
  ind->on_propertyChanged();
  ASSERT_EQ(ind->inputs.size(), 1u);
  ASSERT_EQ(ind->inputs[0]->width, 8);
  ind->inputs[0]->setValue(0x81);  // bits 0 and 7
  paint();
  CircuitChildVisual* v = visualOf(ind);
  const int row = v->absY + visual::pinRow(*v, 0);
  const int x = v->absX + 2;
  // bit i lies on row - 4 + i; pixel row r covers lines r and r + 1 by half each
  EXPECT_TRUE(colourIs(canvas.at(x, row - 5), 0.8, 0, 0));  // half of bit 0 only
  EXPECT_NEAR(canvas.at(x, row - 5).a, 0.5, 0.05);
  EXPECT_NEAR(canvas.at(x, row - 4).a, 0.75, 0.05);  // half of bit 0 under half of bit 1
  // Bits 1 to 6 are 0, so the rows around the centre show the off colour.
  EXPECT_TRUE(colourIs(canvas.at(x, row), 0.1, 0.1, 0.1));
  EXPECT_TRUE(colourIs(canvas.at(x, row + 3), 0.8, 0, 0));  // half of bit 7 only
  // No line covers row + 4, because bit 7 is the last one.
  EXPECT_EQ(canvas.at(x, row + 4).a, 0);
}

TEST_F(VisualTest, WiresCarryTheSourceBitColour) {
  // At y 3 the switch's output row lines up with the LED's input, 25 below its top, so the wire
  // runs straight.
  auto* s = static_cast<Switch*>(add("switch", 0, 3));
  CircuitChild* led = add("led", 200, 0);
  link(s->outputs[0], led->inputs[0]);
  paint();
  CircuitChildVisual* sv = visualOf(s);
  CircuitChildVisual* lv = visualOf(led);
  const int wy = sv->absY + s->outputs[0]->fromY;
  ASSERT_EQ(wy, lv->absY + 25);  // same row: one straight wire
  // Sampled halfway between the switch's right edge and the LED's left edge.
  const int mid = (sv->absX + sv->width + lv->absX) / 2;
  EXPECT_TRUE(colourIs(canvas.at(mid, wy), 0.1, 0.1, 0.1));
  s->toogleValue(0);
  // update carries the toggled value to the LED's input before the repaint.
  top->update();
  paint();
  EXPECT_TRUE(colourIs(canvas.at(mid, wy), 0.8, 0, 0));
  // Selecting the target pin turns the whole wire blue.
  led->inputs[0]->selected = true;
  paint();
  EXPECT_TRUE(colourIs(canvas.at(mid, wy), 0, 0, 0.8));
}

TEST_F(VisualTest, WireFromOwnInputToOwnOutput) {
  CircuitIO* a = top->addIn("a", 1, "", 1);
  CircuitIO* y = top->addOut("y", 1, "");
  link(a, y);
  add("and", 200, 0);
  paint();
  // Both ends lie on row 22, the first pin row under the 15 title.
  ASSERT_EQ(a->fromY, 22);
  ASSERT_EQ(y->toY, 22);
  // from x + left to the right strip's edge, straight along row 22
  EXPECT_TRUE(colourIs(canvas.at(view->left + 5, 22), 0.8, 0, 0));
  EXPECT_TRUE(colourIs(canvas.at(view->width - view->right - 5, 22), 0.8, 0, 0));
  // the input toggle is a red triangle at the left edge
  EXPECT_TRUE(colourIs(canvas.at(9, 15 + 7), 0.8, 0, 0));
}

TEST_F(VisualTest, ParentlessContainerIsAWholeCanvasInABox) {
  auto* box = static_cast<CircuitContainer*>(add("container", 0, 0, "box"));
  box->addIn("a", 1, "", 0);
  CircuitChild* g = box->addComponent("and", "", 10, 10);
  // Without a parent the container visual lays out like a canvas of its own: pin strips from its
  // own pins and padding 20 past its farthest child, as the top view does.
  CircuitContainerVisual cv(box, nullptr);
  cv.updateSize(canvas.ctx, 0, 0, true);
  bool created = false;
  CircuitChildVisual* gv = cv.adjoinVisual(g, created);
  // The child's visual was already made during updateSize.
  EXPECT_FALSE(created);
  EXPECT_EQ(cv.width, cv.left + cv.right + 10 + gv->width + 20);
  EXPECT_EQ(cv.left, 11 + textWidth(canvas.ctx, 10, "a"));
  EXPECT_TRUE(cv.paintAll(canvas.ctx, 0, 0, true));
  EXPECT_TRUE(colourIs(canvas.at(cv.width / 2, 5), 0.8, 0.8, 0.8));  // its own title bar
}

TEST_F(VisualTest, MissingFarVisualStopsPainting) {
  CircuitChild* s = add("switch", 0, 0);
  // Layout runs before the LED exists, so the wire's far end has no visual yet.
  layout();
  CircuitChild* led = add("led", 200, 0);
  link(s->outputs[0], led->inputs[0]);
  // With the flag true, paintAll reports failure when a wire's target has no visual; with false it
  // still succeeds.
  EXPECT_FALSE(view->paintAll(canvas.ctx, 0, 0, true));
  EXPECT_TRUE(view->paintAll(canvas.ctx, 0, 0, false));
  // A new layout makes the LED's visual, and painting with the flag succeeds again.
  layout();
  EXPECT_TRUE(view->paintAll(canvas.ctx, 0, 0, true));
}

TEST_F(VisualTest, LedPicturesFollowColour) {
  auto* led = static_cast<LEDComp*>(add("led", 0, 0));
  layout();
  auto* v = dynamic_cast<LEDVisual*>(visualOf(led));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->width, 58);
  EXPECT_EQ(v->height, 50);
  // The off picture is loaded during layout.
  EXPECT_TRUE(v->offImage);
  EXPECT_EQ(v->colorIndex, 2);  // "blau"
  SelectionValue2* colour = led->properties.get_selection("color");
  colour->value = "gr\u00fcn";
  // Choosing another colour and calling setupColor updates the index and loads the matching on
  // picture.
  v->setupColor();
  EXPECT_EQ(v->colorIndex, 5);
  auto green = v->onImage;
  ASSERT_TRUE(green);
  v->setupColor();
  EXPECT_EQ(v->onImage, green);  // same choice: no new load
  colour->value = "t\u00fcrkis";
  v->setupColor();
  EXPECT_EQ(v->colorIndex, 6);
  EXPECT_NEAR(v->color.get_red_p(), 1, 1e-9);
  EXPECT_NEAR(v->color.get_blue_p(), 1, 1e-9);
  colour->value = "green";
  v->setupColor();
  EXPECT_NE(v->onImage, green);  // changed back: loaded again

  // Lit: the green picture at (x + left - 5, y); its lamp centre is green.
  led->inputs[0]->setValue(1);
  paint();
  // The lit picture is drawn 5 left of the inner area; 25 across and 24 down reach the lamp
  // centre.
  const int cx = v->absX + v->left - 5 + 25, cy = v->absY + 24;
  Rgba c = canvas.at(cx, cy);
  EXPECT_GT(c.g, c.r + 0.3);
  EXPECT_GT(c.g, c.b + 0.3);
}

TEST_F(VisualTest, LedWithoutPicturesIsADisc) {
  // A folder that does not exist, so no picture loads and the LED is drawn as a disc.
  App::etc_lumox_path = testsupport::homeDir() + "/no_such_folder";
  auto* led = static_cast<LEDComp*>(add("led", 0, 0));
  led->properties.get_selection("color")->value = "gr\u00fcn";
  layout();
  auto* v = dynamic_cast<LEDVisual*>(visualOf(led));
  EXPECT_FALSE(v->offImage);
  const int cx = v->absX + v->left + (v->width - v->left) / 2 - 2;
  const int cy = v->absY + v->height / 2 - 1;
  paint();
  // The unlit disc is grey 0.3, the lit one the chosen green at 0.8.
  EXPECT_TRUE(colourIs(canvas.at(cx, cy), 0.3, 0.3, 0.3));
  led->inputs[0]->setValue(1);
  paint();
  EXPECT_TRUE(colourIs(canvas.at(cx, cy), 0, 0.8, 0));
  EXPECT_TRUE(colourIs(canvas.at(v->absX + 2, v->absY + 25), 0.8, 0, 0));  // the lead
}

TEST_F(VisualTest, LedInputOnlyNearItsRow) {
  CircuitChild* led = add("led", 0, 0);
  layout();
  CircuitChildVisual* v = visualOf(led);
  // strip coordinates: the row of the pin lies at 25 - top = 10
  EXPECT_EQ(v->getInputFromPoint(5, 10), led->inputs[0]);
  // The input answers from 3 above its row to 3 below it, y 7 to 13, but not at x 14.
  EXPECT_EQ(v->getInputFromPoint(5, 7), led->inputs[0]);
  EXPECT_EQ(v->getInputFromPoint(5, 13), led->inputs[0]);
  EXPECT_EQ(v->getInputFromPoint(5, 14), nullptr);
  EXPECT_EQ(v->getInputFromPoint(5, 6), nullptr);
  EXPECT_EQ(v->getInputFromPoint(14, 10), nullptr);
}

// Centre of each of the seven segments relative to the face corner.
struct Seg {
  int dx, dy;
};
// In order: top, middle, bottom, upper left, lower left, upper right and lower right, which the
// digit2 inputs 3 and 6 confirm for the upper left and the lower right.
const Seg kSegMid[7] = {{15, 4}, {15, 26}, {15, 48}, {4, 15}, {4, 37}, {26, 15}, {26, 37}};

TEST_F(VisualTest, HexDigitSegments) {
  CircuitChild* d = add("digit", 0, 0);
  layout();
  CircuitChildVisual* v = visualOf(d);
  // A hex digit is 85 tall.
  EXPECT_EQ(v->height, 85);
  struct Case {
    unsigned int value;
    bool lit[7];
  } cases[] = {
      {6, {1, 1, 1, 1, 1, 0, 1}},
      {9, {1, 1, 1, 1, 0, 1, 1}},
      {7, {1, 0, 0, 0, 0, 1, 1}},
      {11, {0, 1, 1, 1, 1, 0, 1}},
  };
  // Each case lists the seven segments in kSegMid order; lit ones must be green (0, 1, 0.7) and
  // dark ones black.
  for (const Case& c : cases) {
    d->setInputValue(c.value);
    paint();
    for (int s = 0; s < 7; ++s) {
      Rgba px = canvas.at(v->absX + v->left + kSegMid[s].dx, v->absY + v->top + kSegMid[s].dy);
      if (c.lit[s])
        EXPECT_TRUE(colourIs(px, 0, 1, 0.7)) << c.value << " segment " << s;
      else
        EXPECT_TRUE(colourIs(px, 0, 0, 0)) << c.value << " segment " << s;
    }
  }
}

TEST_F(VisualTest, DirectDigitSegments) {
  CircuitChild* d = add("digit2", 0, 0);
  d->setInput("3", 1);  // upper left
  d->setInput("6", 1);  // lower right
  paint();
  CircuitChildVisual* v = visualOf(d);
  for (int s = 0; s < 7; ++s) {
    Rgba px = canvas.at(v->absX + v->left + kSegMid[s].dx, v->absY + v->top + kSegMid[s].dy);
    if (s == 3 || s == 6)
      EXPECT_TRUE(colourIs(px, 0, 1, 0.7)) << s;
    else
      EXPECT_TRUE(colourIs(px, 0, 0, 0)) << s;
  }
}

TEST_F(VisualTest, LetterShowsAsciiLettersOnly) {
  CircuitChild* l = add("letter", 0, 0);
  layout();
  CircuitChildVisual* v = visualOf(l);
  auto segmentPixels = [&]() {
    int n = 0;
    for (int y = v->absY + v->top; y < v->absY + v->height; ++y)
      for (int x = v->absX + v->left; x < v->absX + v->width; ++x) {
        Rgba c = canvas.at(x, y);
        // Counts greenish pixels, which only lit segments produce.
        if (c.g > 0.5 && c.r < 0.3) ++n;
      }
    return n;
  };
  // 65, 97 and 90 are the ASCII codes of A, a and Z.
  for (unsigned int value : {65u, 97u, 90u}) {
    l->setInput("in", value);
    paint();
    EXPECT_GT(segmentPixels(), 30) << value;
  }
  // 91 and 64 lie just outside the upper-case range, and 0 and 48 are no letters either, so
  // nothing lights.
  for (unsigned int value : {91u, 64u, 0u, 48u}) {
    l->setInput("in", value);
    paint();
    EXPECT_EQ(segmentPixels(), 0) << value;
  }
}

TEST_F(VisualTest, GateSymbolsAndNegationCircle) {
  const struct {
    const char* type;
    const char* symbol;
  } cases[] = {{"and", "&"},  {"nand", "&"},  {"or", "\u22651"},
               {"nor", "\u22651"}, {"xor", "=1"}, {"not", "1"}};
  int x = 0;
  for (const auto& c : cases) {
    CircuitChild* g = add(c.type, x, 0);
    x += 80;
    auto* v = dynamic_cast<GateVisual*>(visualOf(g));
    EXPECT_EQ(v->getGateSymbol(), c.symbol);
  }
  // A gate type outside the listed ones yields an empty symbol.
  static_cast<GateComponent*>(top->children.front())->gateType = static_cast<GATE_TYPE>(7);
  EXPECT_EQ(dynamic_cast<GateVisual*>(visualOf(top->children.front()))->getGateSymbol(), "");

  // Added with an empty name, the NAND gate is found under the automatic name nand_0.
  CircuitChild* nand = top->findChildByName("nand_0");
  nand->update();
  // With its inputs unconnected the NAND computes 1.
  ASSERT_EQ(nand->getOutputValue("x"), 1);
  paint();
  CircuitChildVisual* v = visualOf(nand);
  CircuitIO* out = nand->getOutput("x");
  // the NAND's output is 1: a red ring with a white centre over the stub
  const int cx = v->absX + v->width - 1, cy = v->absY + out->fromY;
  // The outermost column over the stub shows the ring's white centre.
  EXPECT_TRUE(colourIs(canvas.at(cx, cy), 1, 1, 1));
  const Rgba ring = canvas.at(cx - 4, cy);  // half ring, half white centre
  EXPECT_GT(ring.r, ring.g + 0.3);
  EXPECT_NEAR(ring.g, ring.b, 0.05);
}

// The negation circle is a path of its own: nothing in the output's colour reaches into the
// inner area from the symbol.
TEST_F(VisualTest, NegationCircleDrawsNoLineFromTheSymbol) {
  int x = 10;
  for (const char* type : {"nand", "nor", "not"}) {
    CircuitChild* g = add(type, x, 10);
    x += 90;
    g->getOutput("x")->selected = true;  // blue, unlike every other ink on the face
  }
  paint();
  for (CircuitChild* g : top->children) {
    CircuitChildVisual* v = visualOf(g);
    // Blue belongs to the pin name and the stub, both on the pin's row, and to the ring.
    const int cx = v->absX + v->width - 1, cy = v->absY + g->getOutput("x")->fromY;
    int stray = 0, ring = 0;
    // The face is scanned from its inner area to 5 past its right edge.
    for (int py = v->absY + v->top; py < v->absY + v->height; ++py) {
      for (int px = v->absX + v->left; px < v->absX + v->width + 5; ++px) {
        const Rgba c = canvas.at(px, py);
        // Pixels that are not clearly blue are skipped.
        if (c.a == 0 || c.b < c.r + 0.3 || c.b < c.g + 0.3) continue;
        // Blue near the output point counts as ring; blue left of the output strip or more than 5
        // below the pin row counts as stray.
        if (px >= cx - 5 && std::abs(py - cy) <= 5)
          ++ring;
        else if (px < v->absX + v->width - v->right || py > cy + 5)
          ++stray;
      }
    }
    EXPECT_EQ(stray, 0) << g->type;
    EXPECT_GT(ring, 0) << g->type;
  }
}

TEST_F(VisualTest, TextFrameOnlyWhenSelectedOrEmpty) {
  auto* t = static_cast<TextComponent*>(add("text", 10, 10));
  layout();
  CircuitChildVisual* v = visualOf(t);
  // A text has no title row and no pin strip.
  EXPECT_EQ(v->top, 0);
  EXPECT_EQ(v->left, 0);
  EXPECT_GE(v->width, textWidth(canvas.ctx, 12, t->name) + 14);
  paint();
  const int fx = v->absX, fy = v->absY + v->height / 2;
  // Unselected, the frame's edge pixel stays transparent.
  EXPECT_EQ(canvas.at(fx, fy).a, 0);
  v->selected = true;
  paint();
  // Selected, the frame is drawn blue.
  EXPECT_TRUE(colourIs(canvas.at(fx, fy), 0, 0, 0.8));
  v->selected = false;
  t->properties.set_string("text", "");
  t->properties.set_int("font_size", 0);
  t->on_propertyChanged();
  // With empty text and font size 0, the frame shows grey even without selection.
  paint();
  EXPECT_TRUE(colourIs(canvas.at(v->absX, v->absY + v->height / 2), 0.7, 0.7, 0.7));
}

TEST_F(VisualTest, ClockSliderShowsRunState) {
  CircuitChild* c = add("clock", 0, 0);
  paint();
  CircuitChildVisual* v = visualOf(c);
  const int kx = v->absX + v->left + 10;
  // The slider is sampled at two heights: near its top it is red, near its bottom black while
  // stopped and green while running.
  EXPECT_TRUE(colourIs(canvas.at(kx, v->absY + v->top + 3), 0.8, 0.2, 0.2));
  EXPECT_TRUE(colourIs(canvas.at(kx, v->absY + v->top + 17), 0, 0, 0));
  // Each inner click toggles the run property.
  v->on_inner_click(5, 5, nullptr);
  EXPECT_TRUE(c->properties.get_bool("run"));
  paint();
  EXPECT_TRUE(colourIs(canvas.at(kx, v->absY + v->top + 17), 0.1, 0.8, 0.1));
  v->on_inner_click(5, 5, nullptr);
  EXPECT_FALSE(c->properties.get_bool("run"));
}

TEST_F(VisualTest, SwitchClicksToggleBitsAndOrientation) {
  auto* s = static_cast<Switch*>(add("8switch", 0, 0, "s"));
  CircuitChild* ind = add("8indicator", 300, 0);
  for (int k = 0; k < 8; ++k) link(s->outputs[k], ind->inputs[k]);
  layout();
  CircuitChildVisual* v = visualOf(s);
  // Horizontal: x 165 lies in the rightmost cell, bit 0; x 20 and 10 lie in the leftmost, bit 7; x
  // 5 lies in the 10-wide strip that flips the orientation.
  v->on_inner_click(165, 20, nullptr);
  EXPECT_EQ(s->getValue(0), 1);
  EXPECT_EQ(ind->inputs[0]->value, 1);  // the parent circuit was simulated
  v->on_inner_click(20, 20, nullptr);
  EXPECT_EQ(s->getValue(7), 1);
  v->on_inner_click(10, 20, nullptr);
  EXPECT_EQ(s->getOutputValue(), 0x81u);
  v->on_inner_click(5, 20, nullptr);
  EXPECT_TRUE(s->properties.get_bool("vertical"));
  layout();
  v->on_inner_click(10, 10 + 5 * 20 + 5, nullptr);  // bit 5 lies from y = 110 on
  EXPECT_EQ(s->getValue(5), 1);
  // In vertical form the strip is the top 10, so y 5 flips back to horizontal.
  v->on_inner_click(10, 5, nullptr);
  EXPECT_FALSE(s->properties.get_bool("vertical"));

  CircuitChildVisual* iv = visualOf(ind);
  // Clicking the indicator's face flips its orientation and leaves its input 0 at 1.
  iv->on_inner_click(30, 30, nullptr);
  EXPECT_TRUE(ind->properties.get_bool("vertical"));
  EXPECT_EQ(ind->inputs[0]->value, 1);
}

// ------------------------------------------------------------------ wire geometry

std::vector<std::pair<double, double>> wirePoints(int style, const visual::WireEnds& e,
                                                  const visual::WireShape& shape) {
  // Passes each end's own y as both row arguments and keeps only the point list.
  return visual::wireGeometry(style, e, e.sy, e.ey, shape).points;
}

using Pts = std::vector<std::pair<double, double>>;

TEST(WireGeometry, AngledForms) {
  visual::WireShape child;
  // diagonal: |dx| > |dy|
  EXPECT_EQ(wirePoints(1, {0, 0, 100, 20}, child),
            (Pts{{0, 0}, {40, 0}, {60, 20}, {100, 20}, {100, 20}}));
  // The angled style draws straight segments, not a curve.
  EXPECT_FALSE(visual::wireGeometry(1, {0, 0, 100, 20}, 0, 20, child).curve);
  // step form from a child: the first part is 15 shorter
  EXPECT_EQ(wirePoints(1, {0, 0, 40, 100}, child), (Pts{{0, 0}, {5, 0}, {5, 100}, {40, 100}}));
  // target left of the start: one straight line
  EXPECT_EQ(wirePoints(1, {100, 0, 100, 50}, child), (Pts{{100, 0}, {100, 50}}));
  // into a corner node: horizontal first
  visual::WireShape toNode;
  toNode.targetIsNode = true;
  EXPECT_EQ(wirePoints(1, {0, 0, 30, 60}, toNode), (Pts{{0, 0}, {30, 0}, {30, 60}}));
  // from an own input, leftwards: rightwards by |dx|, then back along the end row
  visual::WireShape own;
  own.pass = visual::WirePass::fromOwnInput;
  EXPECT_EQ(wirePoints(1, {100, 0, 0, 20}, own),
            (Pts{{100, 0}, {140, 0}, {160, 20}, {200, 20}, {0, 20}}));
  // Rightwards from an own input the step sits at half of dx, 20, without the 15 taken off for a
  // child.
  EXPECT_EQ(wirePoints(1, {0, 0, 40, 100}, own), (Pts{{0, 0}, {20, 0}, {20, 100}, {40, 100}}));
}

TEST(WireGeometry, Curves) {
  visual::WireShape child;
  // d = sqrt(30^2 + (40^2 >> 1)) = sqrt(1700)
  const double d = std::sqrt(1700.0);
  Pts p = wirePoints(0, {0, 0, 30, 40}, child);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_TRUE(visual::wireGeometry(0, {0, 0, 30, 40}, 0, 40, child).curve);
  // The control points sit 0.2 d along x from each end.
  EXPECT_NEAR(p[1].first, 0.2 * d, 1e-9);
  EXPECT_NEAR(p[2].first, 30 - 0.2 * d, 1e-9);
  EXPECT_EQ(p[3], std::make_pair(30.0, 40.0));

  // self-loop below the box: 60 out at both ends
  visual::WireShape loop;
  loop.selfLoop = true;
  loop.loopTop = 0;
  loop.loopBottom = 50;
  loop.loopMid = 17;
  p = wirePoints(0, {100, 22, 0, 37}, loop);
  // Each control point lies 60 beyond its end, and its y moves 1.7 times the gap from its end row
  // to loopBottom: 28 for row 22 and 13 for row 37.
  EXPECT_NEAR(p[1].first, 160, 1e-9);
  EXPECT_NEAR(p[1].second, 22 + 1.7 * 28, 1e-9);
  EXPECT_NEAR(p[2].first, -60, 1e-9);
  EXPECT_NEAR(p[2].second, 37 + 1.7 * 13, 1e-9);
  loop.loopMid = 40;  // above
  p = wirePoints(0, {100, 22, 0, 37}, loop);
  // Toward loopTop 0 the gap for row 22 is 22.
  EXPECT_NEAR(p[1].second, 22 - 1.7 * 22, 1e-9);

  // from a corner node the control point sits on the node
  visual::WireShape fromNode;
  fromNode.sourceIsNode = true;
  p = wirePoints(0, {0, 0, 30, 40}, fromNode);
  EXPECT_EQ(p[1], std::make_pair(0.0, 0.0));
}

TEST(WireGeometry, FarCoordinatesDoNotOverflow) {
  visual::WireShape child;
  const int64_t lo = INT_MIN, hi = INT_MAX;
  Pts p = wirePoints(0, {lo, lo, hi, hi}, child);
  ASSERT_EQ(p.size(), 4u);
  // dx = dy = 2^32 - 1: d = sqrt(1.5) * dx
  const double dx = static_cast<double>(hi) - static_cast<double>(lo);
  EXPECT_NEAR(p[1].first, static_cast<double>(lo) + 0.2 * std::sqrt(1.5) * dx, 1.0);
  EXPECT_NEAR(p[2].first, static_cast<double>(hi) - 0.2 * std::sqrt(1.5) * dx, 1.0);
  p = wirePoints(1, {lo, 0, hi, 10}, child);
  // The angled form ends exactly on the far end point.
  EXPECT_EQ(p.back(), std::make_pair(static_cast<double>(hi), 10.0));
}

TEST_F(VisualTest, FarElementsLayOutAndPaint) {
  CircuitChild* a = add("switch", 2000000000, 2000000000);
  CircuitChild* b = add("led", 0, 0);
  link(a->outputs[0], b->inputs[0]);
  // Both wire styles are painted with the element two billion units out.
  App::wiringType = 0;
  layout();
  EXPECT_TRUE(view->paintAll(canvas.ctx, 0, 0, true));
  App::wiringType = 1;
  EXPECT_TRUE(view->paintAll(canvas.ctx, 0, 0, true));
}

// Any position an int holds, also inside a box that shows a marked child: layout and painting
// stay within the canvas bound, and so does the canvas.
TEST_F(VisualTest, PositionsAtTheIntLimitsKeepTheCanvasBounded) {
  const struct {
    int x, y;
  } cases[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, 0}};
  for (const auto& c : cases) {
    // A fresh circuit for each case, so an earlier extreme cannot affect this one.
    top.reset(new EditableCircuit("top", nullptr));
    view.reset(new ToplevelCircuitVisual(top.get()));
    CircuitChild* s = add("switch", c.x, c.y);
    CircuitChild* l = add("led", 0, 0);
    link(s->outputs[0], l->inputs[0]);
    auto* box = dynamic_cast<CircuitContainer*>(add("container", c.x, c.y));
    ASSERT_NE(box, nullptr);
    CircuitChild* inner = box->addComponent("and", "", c.x, c.y);
    ASSERT_NE(inner, nullptr);
    inner->properties.set_bool("markedVisible", true);
    // Each case paints in both wire styles.
    for (int style : {0, 1}) {
      App::wiringType = style;
      paint();
    }
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_GT(view->width, 0);
    EXPECT_LE(view->width, visual::kCanvasLimit);
    EXPECT_LE(view->height, visual::kCanvasLimit);
    for (auto& entry : view->childVisuals) {
      // absX is widened to long before abs, because abs of INT_MIN in int overflows.
      EXPECT_LE(std::abs(static_cast<long>(entry.second->absX)), visual::kCanvasLimit);
      EXPECT_LE(entry.second->width, visual::kCanvasLimit);
    }
  }
}

// Every example circuit of the data folder lays out and paints completely.
TEST(ExampleCircuits, LayOutAndPaint) {
  App::etc_lumox_path = std::string(LUMOX_SOURCE_DIR) + "/data";
  int seen = 0;
  for (const char* folder : {"cir", "tutorials"}) {
    const std::string dir = std::string(LUMOX_SOURCE_DIR) + "/data/" + folder;
    // A missing folder is skipped; the final check still asks for at least one file overall.
    if (!Glib::file_test(dir, Glib::FILE_TEST_IS_DIR)) continue;
    Glib::Dir listing(dir);
    for (const std::string& name : listing) {
      // Only names of at least five characters that end in .cir are loaded.
      if (name.size() < 5 || name.compare(name.size() - 4, 4, ".cir") != 0) continue;
      ++seen;
      App::cir_path = dir;
      ToplevelCircuit circuit;
      ASSERT_TRUE(circuit.loadFile(dir + "/" + name)) << name;
      circuit.update();
      ToplevelCircuitVisual view(&circuit);
      Canvas canvas(1000, 800);
      view.updateSize(canvas.ctx, 0, 0, true);
      // Every top-level child gets a visual.
      EXPECT_EQ(view.childVisuals.size(), circuit.children.size()) << name;
      EXPECT_LE(view.width, 1000) << name;
      EXPECT_LE(view.height, 800) << name;
      for (auto& entry : view.childVisuals) {
        // every box lies on the canvas
        EXPECT_GE(entry.second->absX, 0) << name;
        EXPECT_LE(entry.second->absX + entry.second->width, view.width) << name;
        EXPECT_LE(entry.second->absY + entry.second->height, view.height) << name;
      }
      for (int style : {0, 1}) {
        App::wiringType = style;
        // Each file must paint completely in both wire styles.
        EXPECT_TRUE(view.paintAll(canvas.ctx, 0, 0, true)) << name;
      }
    }
  }
  EXPECT_GT(seen, 0);
}

// Every circuit file below the data folder, sub-folders included.
void collectCircuitFiles(const std::string& dir, std::vector<std::string>& files) {
  Glib::Dir listing(dir);
  // Recurses into every sub-folder; a name must be longer than the four characters of .cir.
  for (const std::string& name : listing) {
    const std::string path = dir + "/" + name;
    if (Glib::file_test(path, Glib::FILE_TEST_IS_DIR))
      collectCircuitFiles(path, files);
    else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cir") == 0)
      files.push_back(path);
  }
}

// No shipped example hides an element, or a pin of one, under another.
TEST(ExampleCircuits, NoTwoElementBoxesIntersect) {
  App::etc_lumox_path = std::string(LUMOX_SOURCE_DIR) + "/data";
  std::vector<std::string> files;
  collectCircuitFiles(App::etc_lumox_path, files);
  EXPECT_GE(files.size(), 5u);
  for (const std::string& file : files) {
    App::cir_path = Glib::path_get_dirname(file);
    ToplevelCircuit circuit;
    ASSERT_TRUE(circuit.loadFile(file)) << file;
    ToplevelCircuitVisual view(&circuit);
    // A 1 by 1 surface suffices, since only the layout sizes are read.
    Canvas canvas(1, 1);
    view.updateSize(canvas.ctx, 0, 0, true);
    std::vector<CircuitChildVisual*> boxes;
    // findVisual looks up the visual that layout made for each child.
    for (CircuitChild* child : circuit.children) boxes.push_back(view.findVisual(child));
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const CircuitChildVisual& a = *boxes[i];
        const CircuitChildVisual& b = *boxes[j];
        // Two boxes are apart when one lies wholly left of or above the other; edges that only
        // touch count as apart.
        const bool apart = a.absX + a.width <= b.absX || b.absX + b.width <= a.absX ||
                           a.absY + a.height <= b.absY || b.absY + b.height <= a.absY;
        EXPECT_TRUE(apart) << file << ": " << a.obj->name << " and " << b.obj->name;
      }
    }
  }
}

}  // namespace
