/*
 * Lays out, hit-tests and paints the editor's boxes for circuit elements with Cairo, and routes
 * the wires between their pins. CircuitChildVisual wraps one element: it learns whether the
 * element still lives through a signal connection, sizes its box from measured pin names, places
 * pin ends and paints the box, stubs and names. CircuitContainerVisual owns a map from child
 * elements to their visuals, creates them on demand by type name, drops those whose element died,
 * and paints child wires and then the children. ToplevelCircuitVisual changes only the margins,
 * the title font and how pins are drawn. updateSize must run before painting, since it sets
 * absX/absY, left/right, minX/minY and the pin positions that the wire code reads.
 */
#include "editor/CircuitVisual.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/App.h"
#include "editor/CircuitWidget.h"
#include "editor/ClockVisual.h"
#include "editor/DigitalZifferVisual.h"
#include "editor/GateVisual.h"
#include "editor/IOVisual.h"
#include "editor/LEDVisual.h"
#include "editor/NodeVisual.h"
#include "editor/TextVisual.h"

namespace {

// Only the connection of this slot matters: it is cut when the element's signals die with it.
void ignoreNotification(int, const std::string&, void*) {}

// Returns the ink width in the context's current font, so callers set the font size first;
// layoutBox wraps that in save/restore so the size doesn't leak.
double textWidth(const Cairo::RefPtr<Cairo::Context>& ctx, const std::string& text) {
  Cairo::TextExtents e;
  ctx->get_text_extents(text, e);
  return e.width;
}

// Widest display name of the pins, cut to a whole number.
template <typename Pins>
int widestName(const Cairo::RefPtr<Cairo::Context>& ctx, const Pins& pins) {
  // Null pins are skipped and an empty list gives 0; the cap keeps the int cast in range. Example:
  // names 18.7 and 23.4 wide give 23.
  double w = 0;
  for (auto* p : pins)
    if (p != nullptr) w = std::max(w, textWidth(ctx, p->getNameEx()));
  return static_cast<int>(std::min(w, static_cast<double>(visual::kCanvasLimit)));
}

}  // namespace

namespace visual {

// Coordinate sums are formed in int64_t and clamped to [-kCanvasLimit, kCanvasLimit] here before
// narrowing, so a far-off position saturates at the limit instead of wrapping.
int bounded(int64_t v) {
  return static_cast<int>(std::max<int64_t>(-kCanvasLimit, std::min<int64_t>(kCanvasLimit, v)));
}

// Selection (blue) wins over a 1 bit (red); anything else is drawn near black.
void setPinColour(const Cairo::RefPtr<Cairo::Context>& ctx, bool selected, bool one) {
  if (selected)
    ctx->set_source_rgb(0, 0, 0.8);
  else if (one)
    ctx->set_source_rgb(0.8, 0, 0);
  else
    ctx->set_source_rgb(0.1, 0.1, 0.1);
}

// Bit i of the value drives the colour of the i-th wire of a bus; null pins and bits 16 and up
// read as 0. Example: value 5, i=2 gives (5>>2)&1 = 1.
bool pinBit(const CircuitIO* pin, unsigned int i) {
  if (pin == nullptr || i >= 16) return false;
  return ((static_cast<unsigned int>(pin->value) >> i) & 1u) != 0;
}

// A missing, null or non-bool property counts as false instead of reaching get_bool, so a
// "markedVisible" stored as another type reads as not marked.
bool boolProperty(CircuitChild* element, const std::string& name) {
  if (element == nullptr) return false;
  auto it = element->properties.find(name);
  if (it == element->properties.end() || it->second == nullptr ||
      it->second->type != TypedBase::TYPE_BOOL)
    return false;
  return element->properties.get_bool(name);
}

// Null widgets are ignored here and in widgetValuesChanged.
void widgetUpdate(CircuitWidget* widget) {
  if (widget != nullptr) widget->update();
}

void widgetValuesChanged(CircuitWidget* widget) {
  if (widget != nullptr) widget->on_circuitstate(STATE_VALUES_CHANGED);
}

// Y of pin k's centre below the box top: half a spacing under the title band, then one spacing per
// row. Example: spacing 12, top 20: k=0 gives 26, k=2 gives 50.
int pinRow(const CircuitChildVisual& v, int k) { return v.spacing / 2 + v.top + k * v.spacing; }

// Returns a polyline or a four-point Bézier from (sx, ys) to (ex, ye); ys/ye are the per-bit rows,
// while dx and dy come from the pin centres, so every bit of a bus gets the same shape.
WirePoints wireGeometry(int style, const WireEnds& e, int64_t ys, int64_t ye,
                        const WireShape& shape) {
  WirePoints r;
  auto& pts = r.points;
  const int64_t dx = e.ex - e.sx;
  const int64_t dy = e.ey - e.sy;
  const double sx = static_cast<double>(e.sx), ex = static_cast<double>(e.ex);
  const double y0 = static_cast<double>(ys), y1 = static_cast<double>(ye);
  pts.emplace_back(sx, y0);
  // Style 1 routes with horizontal, vertical and 45-degree segments; any other style yields a
  // curve.
  if (style == 1) {
    // From a child's output, a node target is reached by an L (across, then down), and a target at
    // or left of the source by one straight segment.
    if (shape.pass == WirePass::fromChild) {
      if (shape.targetIsNode) {
        pts.emplace_back(ex, y0);
        pts.emplace_back(ex, y1);
        return r;
      }
      if (e.ex <= e.sx) {
        pts.emplace_back(ex, y1);
        return r;
      }
    }
    // When the run is wider than tall, the path goes across, diagonally over dy, then across
    // again, the straight runs sharing adx-ady equally. Example: dx=100, dy=40: h=30, points
    // (sx+30,y0), (sx+70,y0+40), (sx+100,y0+40).
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    if (adx > ady) {
      const double h = 0.5 * static_cast<double>(adx - ady);
      pts.emplace_back(sx + h, y0);
      pts.emplace_back(sx + h + static_cast<double>(ady), y0 + static_cast<double>(dy));
      pts.emplace_back(sx + 2 * h + static_cast<double>(ady), y0 + static_cast<double>(dy));
    } else {
      // Otherwise it takes one vertical jog at half dx (truncated toward zero), moved 15 units
      // earlier for wires leaving a child. Example: dx=40 from a child gives h=5.
      int64_t h = dx / 2;
      if (shape.pass == WirePass::fromChild) h -= 15;
      pts.emplace_back(sx + static_cast<double>(h), y0);
      pts.emplace_back(sx + static_cast<double>(h), y0 + static_cast<double>(dy));
    }
    pts.emplace_back(ex, y1);
    return r;
  }
  // Curves: the sum is formed in integers wide enough for any two int coordinates.
  r.curve = true;
  // Handle length grows with dx² plus half of dy². Example: dx=30, dy=40: 900+800=1700, d≈41.2.
  const __int128 sum = static_cast<__int128>(dx) * dx + ((static_cast<__int128>(dy) * dy) >> 1);
  const double d = static_cast<double>(std::sqrt(static_cast<long double>(sum)));
  double c1 = d, c2 = d, o = 0, m = 0;
  // Wires starting at a container's own input only flatten their end handle when they end on a
  // node.
  if (shape.pass == WirePass::fromOwnInput) {
    if (shape.targetIsNode) c2 = 0;
  } else {
    // A wire back into its own element gets fixed handles of 300 and vertical offsets of 1.7 times
    // each end's distance to the box's bottom or top edge, chosen by whether loopMid lies above
    // the ends' average. Example: sy=ey=50, loopTop=20, loopBottom=80, loopMid=45: o=m=51, bulging
    // below.
    if (shape.selfLoop) {
      c1 = c2 = 300;
      const int64_t avg = (e.sy + e.ey) / 2;
      if (shape.loopMid < avg) {
        o = 1.7 * static_cast<double>(shape.loopBottom - e.sy);
        m = 1.7 * static_cast<double>(shape.loopBottom - e.ey);
      } else {
        o = 1.7 * static_cast<double>(shape.loopTop - e.sy);
        m = 1.7 * static_cast<double>(shape.loopTop - e.ey);
      }
    }
    // Node ends get zero handle and offset, overriding the self-loop values set above, so the
    // curve meets the node directly.
    if (shape.sourceIsNode) {
      o = 0;
      c1 = 0;
    }
    if (shape.targetIsNode) {
      m = 0;
      c2 = 0;
    }
  }
  // Control points sit a fifth of the handle length in from each end. Example: d≈41.2 puts them
  // about 8.2 units away horizontally.
  pts.emplace_back(sx + 0.2 * c1, y0 + o);
  pts.emplace_back(ex - 0.2 * c2, y1 + m);
  pts.emplace_back(ex, y1);
  return r;
}

// Only builds the path; the caller picks the colour and strokes. A curve always has exactly four
// points, and a polyline has at least two.
void wirePath(const Cairo::RefPtr<Cairo::Context>& ctx, int style, const WireEnds& e, int64_t ys,
              int64_t ye, const WireShape& shape) {
  const WirePoints w = wireGeometry(style, e, ys, ye, shape);
  const auto& p = w.points;
  ctx->move_to(p[0].first, p[0].second);
  if (w.curve) {
    ctx->curve_to(p[1].first, p[1].second, p[2].first, p[2].second, p[3].first, p[3].second);
    return;
  }
  for (size_t i = 1; i < p.size(); ++i) ctx->line_to(p[i].first, p[i].second);
}

}  // namespace visual

namespace {

// Strokes the w bit wires of one connection from source pin p to target pin t.
void strokeWire(const Cairo::RefPtr<Cairo::Context>& ctx, const CircuitIO* p, const CircuitIO* t,
                const visual::WireEnds& e, const visual::WireShape& shape) {
  // One 1-unit stroke per bit, offset by i - w/2 so the bundle centres on the pin row. Example:
  // w=4 gives offsets -2, -1, 0, 1. Selecting either end turns the whole bundle blue. p and t must
  // not be null; callers skip null targets.
  const unsigned int w = p->width;
  const int64_t half = w >> 1;
  ctx->set_line_width(1);
  for (unsigned int i = 0; i < w; ++i) {
    visual::wirePath(ctx, App::wiringType, e, e.sy - half + i, e.ey - half + i, shape);
    visual::setPinColour(ctx, t->selected || p->selected, visual::pinBit(p, i));
    ctx->stroke();
  }
}

// Uses the same "node" type name that adjoinVisual dispatches on.
bool isNode(const CircuitChild* c) { return c != nullptr && c->type == "node"; }

// Units left of a wire's end that take a dropped wire: the dot drawn there is two wide, one
// more forgives an unsteady hand.
constexpr int kEndDotReach = 3;

}  // namespace

// ---------------------------------------------------------------- CircuitChildVisual

CircuitChildVisual::CircuitChildVisual(CircuitChild* element, CircuitContainerVisual* parent_)
    : parent(parent_), obj(element) {
  // Without an element no connection is made, so elementAlive stays false and the position and
  // paint methods do nothing.
  if (obj != nullptr)
    elementWatch = obj->signal_notification.connect(sigc::ptr_fun(&ignoreNotification));
  // Placeholder size until updateSize measures the element.
  width = left + right;
  height = 35;
}

// Child visuals are owned by this map and deleted here; the size signal's slots and the element
// watch are then disconnected so neither refers to this object afterward.
CircuitChildVisual::~CircuitChildVisual() {
  for (auto& entry : childVisuals) delete entry.second;
  childVisuals.clear();
  signal_size_changed.clear();
  elementWatch.disconnect();
}

bool CircuitChildVisual::elementAlive() const { return obj != nullptr && elementWatch.connected(); }

void CircuitChildVisual::on_inner_click(int, int, CircuitWidget*) {}

CircuitChild* CircuitChildVisual::getObj() { return obj; }

// A negative coordinate leaves that axis unchanged, so setPos(-1, y) moves only vertically.
void CircuitChildVisual::setPos(int x, int y) {
  if (!elementAlive()) return;
  if (x >= 0) obj->posX = x;
  if (y >= 0) obj->posY = y;
}

int CircuitChildVisual::getPosX() { return elementAlive() ? obj->posX : 0; }
int CircuitChildVisual::getPosY() { return elementAlive() ? obj->posY : 0; }

CircuitChild* CircuitChildVisual::getParentObj() {
  return parent != nullptr ? parent->getObj() : nullptr;
}

// Parent coordinates become box-local; the difference is taken in int64_t, then clamped.
void CircuitChildVisual::parentToComponent(int x, int y, int& ox, int& oy) {
  ox = visual::bounded(static_cast<int64_t>(x) - getPosX());
  oy = visual::bounded(static_cast<int64_t>(y) - getPosY());
}

// Shifts box-local coordinates to the origin of the given area: the inner area starts after the
// left margin and title, both input cases start at x 0, and the output margin starts at
// width-right. Other areas are returned unchanged.
void CircuitChildVisual::componentToArea(int area, int x, int y, int& ox, int& oy) {
  switch (area) {
    case AREA_INNER:
      ox = x - left;
      oy = y - top;
      break;
    case AREA_INPUTS:
    case AREA_INPUTS | AREA_OUTPUTS:
      ox = x;
      oy = y - top;
      break;
    case AREA_OUTPUTS:
      ox = x - width + right;
      oy = y - top;
      break;
    default:
      ox = x;
      oy = y;
  }
}

// Rows at or above top are the title; below it, x splits into input margin, inner and output
// margin, and when the margins meet both bits are set. Example: width 100, left 20, right 15, top
// 18: (50,10) title, (10,30) inputs, (50,30) inner, (90,30) outputs.
int CircuitChildVisual::areaOnComponent(int x, int y) {
  if (x < 0 || y < 0) return AREA_NONE;
  if (x > width || y > height) return AREA_NONE;
  if (y <= top) return AREA_TITLE;
  if (x < width - right) return x > left ? AREA_INNER : AREA_INPUTS;
  return x > left ? AREA_OUTPUTS : AREA_INPUTS | AREA_OUTPUTS;
}

// y is relative to the pin area and x is ignored. Example: spacing 12, y=30 gives row 2, the third
// input.
CircuitIO* CircuitChildVisual::getInputFromPoint(int, int y) {
  if (!elementAlive() || spacing == 0) return nullptr;
  const int row = y / spacing;
  if (row < 0 || row >= static_cast<int>(obj->inputs.size())) return nullptr;
  return obj->inputs[row];
}

// Same row lookup as for inputs, over the outputs.
CircuitIO* CircuitChildVisual::getOutputFromPoint(int, int y) {
  if (!elementAlive() || spacing == 0) return nullptr;
  const int row = y / spacing;
  if (row < 0 || row >= static_cast<int>(obj->outputs.size())) return nullptr;
  return obj->outputs[row];
}

// Emits only on a real change, so repeated layouts don't wake listeners.
void CircuitChildVisual::setSize(int w, int h) {
  if (w == width && h == height) return;
  width = w;
  height = h;
  signal_size_changed.emit(width, height);
}

// Stores the absolute position used later by wire code, sizes both margins from the widest pin
// name at font size 10, and makes the height the larger of the inner height and rows*spacing, plus
// the title. Example: widest names 20 and 30, inputBase 11: left 31, right 41.
void CircuitChildVisual::layoutBox(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y, bool all,
                                   int inputBase, double titleSize, int& boxW, int& boxH) {
  absX = x;
  absY = y;
  ctx->save();
  ctx->set_font_size(10);
  left = inputBase + widestName(ctx, obj->inputs);
  right = 11 + widestName(ctx, obj->outputs);
  ctx->restore();
  int w = 0, h = 0;
  // For containers this first creates missing child visuals and lays them out recursively.
  innerSize(w, h, ctx, x, y, all);
  const int rows = static_cast<int>(std::max(obj->inputs.size(), obj->outputs.size()));
  int newWidth = visual::bounded(static_cast<int64_t>(w) + left + right);
  int newHeight = visual::bounded(std::max<int64_t>(h, static_cast<int64_t>(rows) * spacing) + top);
  ctx->save();
  ctx->set_font_size(titleSize);
  // Title text plus 14 units of padding; the box widens to fit it, up to kCanvasLimit.
  const double title = 10 + textWidth(ctx, obj->name) + 4;
  ctx->restore();
  if (title > newWidth)
    newWidth = static_cast<int>(std::min(title, static_cast<double>(visual::kCanvasLimit)));
  boxW = newWidth;
  boxH = newHeight;
}

// Plain elements use an 11-unit input margin and a 12-point title.
void CircuitChildVisual::updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) {
  if (!ctx || !elementAlive()) return;
  int w = 0, h = 0;
  layoutBox(ctx, x, y, all, 11, 12, w, h);
  setSize(w, h);
  updateIOPos();
}

// Measures the children's extent in the element's own coordinates. Children are re-laid out only
// when all or marked, yet every live visual in the map adds to the maximum. Without all, minX/minY
// become the smallest marked position so painting shifts marked children to the corner. Example:
// marked children at (40,30) 50×20 and (100,60) 30×30 give w=90, h=60.
void CircuitChildVisual::innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y,
                                   bool all) {
  w = h = 0;
  if (childVisuals.empty()) return;
  const int x1 = x + left, y1 = y + top;
  minX = minY = 0;
  int64_t maxX = 0, maxY = 0;
  bool first = true;
  for (auto& entry : childVisuals) {
    CircuitChild* child = entry.first;
    CircuitChildVisual* v = entry.second;
    if (v == nullptr || !v->elementAlive()) continue;
    const bool marked = visual::boolProperty(child, "markedVisible");
    if (all || marked)
      v->updateSize(ctx, visual::bounded(static_cast<int64_t>(x1) + child->posX),
                    visual::bounded(static_cast<int64_t>(y1) + child->posY), false);
    maxX = std::max<int64_t>(maxX, static_cast<int64_t>(child->posX) + v->width);
    maxY = std::max<int64_t>(maxY, static_cast<int64_t>(child->posY) + v->height);
    if (!all && marked) {
      if (first) {
        minX = child->posX;
        minY = child->posY;
        first = false;
      } else {
        minX = std::min(minX, child->posX);
        minY = std::min(minY, child->posY);
      }
    }
  }
  int64_t iw = maxX - minX, ih = maxY - minY;
  // Padding is added only for the full layout.
  if (all) {
    iw += padW;
    ih += padH;
  }
  w = visual::bounded(iw);
  h = visual::bounded(ih);
}

// Output X values are relative to the right edge (callers add width): from at the outer edge, to
// at the inner margin edge where inner wires end. Input from X is relative to the inner edge
// (callers add left), to X to the outer edge. Y is the pin row.
void CircuitChildVisual::updateIOPos() {
  if (!elementAlive()) return;
  for (size_t k = 0; k < obj->outputs.size(); ++k) {
    CircuitIO* p = obj->outputs[k];
    const int row = visual::pinRow(*this, static_cast<int>(k));
    p->fromX = 0;
    p->fromY = row;
    p->toX = -right;
    p->toY = row;
  }
  for (size_t k = 0; k < obj->inputs.size(); ++k) {
    CircuitIO* p = obj->inputs[k];
    const int row = visual::pinRow(*this, static_cast<int>(k));
    p->fromX = 0;
    p->fromY = row;
    p->toX = 0;
    p->toY = row;
  }
}

// 5-unit stubs at the outer edges, one line per bit, centred on the row as in strokeWire.
void CircuitChildVisual::paintStubs(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y) {
  ctx->set_line_width(1);
  for (size_t k = 0; k < obj->outputs.size(); ++k) {
    CircuitIO* p = obj->outputs[k];
    const int row = visual::pinRow(*this, static_cast<int>(k));
    for (unsigned int i = 0; i < p->width; ++i) {
      const double by = static_cast<double>(y) + row - (p->width >> 1) + i;
      ctx->move_to(x + width - 5, by);
      ctx->line_to(x + width, by);
      visual::setPinColour(ctx, p->selected, visual::pinBit(p, i));
      ctx->stroke();
    }
  }
  for (size_t k = 0; k < obj->inputs.size(); ++k) {
    CircuitIO* p = obj->inputs[k];
    const int row = visual::pinRow(*this, static_cast<int>(k));
    for (unsigned int i = 0; i < p->width; ++i) {
      const double by = static_cast<double>(y) + row - (p->width >> 1) + i;
      ctx->move_to(x + 5, by);
      ctx->line_to(x, by);
      visual::setPinColour(ctx, p->selected, visual::pinBit(p, i));
      ctx->stroke();
    }
  }
}

// White body inset 5 units on each side so the stubs fill the gap, then the title band (reddish
// when markedVisible), the beige margins, the stubs and the name; the fills come first so stubs
// and text stay on top.
bool CircuitChildVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  if (!ctx || !elementAlive()) return false;
  ctx->save();
  ctx->set_line_width(1);
  ctx->rectangle(x + 5, y, width - 10, height);
  ctx->set_source_rgb(1, 1, 1);
  ctx->fill_preserve();
  if (selected)
    ctx->set_source_rgb(0, 0, 0.8);
  else
    ctx->set_source_rgb(0, 0, 0);
  ctx->stroke();

  ctx->rectangle(x + 6, y + 1, width - 12, top - 2);
  if (visual::boolProperty(obj, "markedVisible"))
    ctx->set_source_rgb(1, 0.8, 0.8);
  else
    ctx->set_source_rgb(0.8, 0.8, 0.8);
  ctx->fill();

  ctx->set_source_rgb(0.9, 0.9, 0.8);
  ctx->rectangle(x + 6, y + top, left - 6, height - top - 1);
  ctx->fill();
  ctx->rectangle(x + width - right, y + top, right - 6, height - top - 1);
  ctx->fill();

  paintStubs(ctx, x, y);

  ctx->set_font_size(12);
  Cairo::TextExtents e;
  ctx->get_text_extents(obj->name, e);
  // y_bearing is negative for ordinary glyphs, so this puts the glyph tops 2 units below the box
  // top.
  ctx->move_to(x + 7, y - e.y_bearing + 2);
  if (selected)
    ctx->set_source_rgb(0, 0, 0.8);
  else
    ctx->set_source_rgb(0, 0, 0);
  ctx->show_text(obj->name);
  ctx->restore();

  paintIOText(ctx, x, y);
  return true;
}

// Names are right-aligned by moving left by their width, with the baseline a spacing plus half the
// y_bearing below the row top. Example: spacing 12, y_bearing -7 puts it 8.5 below. Colour follows
// the whole value, not single bits.
bool CircuitChildVisual::paintIOText(Cairo::RefPtr<Cairo::Context> ctx, int x, int y) {
  if (!ctx || !elementAlive()) return false;
  ctx->save();
  ctx->set_font_size(10);
  auto show = [&](CircuitIO* p, int anchor, int k) {
    const std::string name = p->getNameEx();
    Cairo::TextExtents e;
    ctx->get_text_extents(name, e);
    ctx->move_to(anchor, y + top + k * spacing);
    ctx->rel_move_to(-e.width, 0.5 * e.y_bearing + spacing);
    visual::setPinColour(ctx, p->selected, p->value != 0);
    ctx->show_text(name);
  };
  for (size_t k = 0; k < obj->outputs.size(); ++k)
    show(obj->outputs[k], x + width - 8, static_cast<int>(k));
  for (size_t k = 0; k < obj->inputs.size(); ++k)
    show(obj->inputs[k], x + left - 3, static_cast<int>(k));
  ctx->restore();
  return true;
}

// Draws wires from the element's own inputs to their targets: the element itself, or children when
// this is a container. The first target without a visual returns false and leaves later wires
// undrawn.
bool CircuitChildVisual::paintInputWires(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y) {
  CircuitContainerVisual* self = dynamic_cast<CircuitContainerVisual*>(this);
  for (auto it = obj->inputs.rbegin(); it != obj->inputs.rend(); ++it) {
    CircuitIO* p = *it;
    for (CircuitIO* t : p->targets) {
      if (t == nullptr) continue;
      CircuitChildVisual* v = nullptr;
      if (t->owner == obj)
        v = this;
      else if (self != nullptr)
        v = self->findVisual(t->owner);
      if (v == nullptr) return false;
      visual::WireEnds e;
      e.ex = static_cast<int64_t>(v->absX) + t->toX;
      // An output's toX is relative to the right edge.
      if (t->ioType == IO_OUTPUT) e.ex += v->width;
      e.ey = static_cast<int64_t>(v->absY) + t->toY;
      e.sx = static_cast<int64_t>(x) + left + p->fromX;
      e.sy = static_cast<int64_t>(y) + p->fromY;
      visual::WireShape shape;
      shape.pass = visual::WirePass::fromOwnInput;
      // A wire back to this element is never treated as ending on a node.
      shape.targetIsNode = t->owner != obj && isNode(t->owner);
      strokeWire(ctx, p, t, e, shape);
    }
  }
  return true;
}

// Wires are drawn inside save/restore so their line width and colour don't leak into later
// painting.
bool CircuitChildVisual::paintAll(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool wires) {
  if (!ctx || !elementAlive()) return false;
  paintSelf(ctx, x, y, false);
  if (!wires) return true;
  ctx->save();
  const bool ok = paintInputWires(ctx, x, y);
  ctx->restore();
  return ok;
}

// ---------------------------------------------------------------- CircuitContainerVisual

CircuitContainerVisual::CircuitContainerVisual(CircuitContainer* container_,
                                               CircuitContainerVisual* parent_)
    : CircuitChildVisual(container_, parent_), container(container_) {}

CircuitContainerVisual::~CircuitContainerVisual() { signal_child_dropped.clear(); }

CircuitContainer* CircuitContainerVisual::getObj() { return container; }

// Erased before the emit and delete; the iterator is invalid afterward, so callers take the next
// one beforehand.
void CircuitContainerVisual::dropVisual(std::map<CircuitChild*, CircuitChildVisual*>::iterator it) {
  CircuitChildVisual* v = it->second;
  childVisuals.erase(it);
  if (v == nullptr) return;
  signal_child_dropped.emit(v);
  delete v;
}

// next is taken before dropVisual can invalidate it.
void CircuitContainerVisual::dropStaleVisuals() {
  for (auto it = childVisuals.begin(); it != childVisuals.end();) {
    auto next = std::next(it);
    if (it->second == nullptr || !it->second->elementAlive()) dropVisual(it);
    it = next;
  }
}

// May erase from childVisuals, so code looping over that map must not call it.
CircuitChildVisual* CircuitContainerVisual::findVisual(CircuitChild* child) {
  auto it = childVisuals.find(child);
  if (it == childVisuals.end() || it->second == nullptr) return nullptr;
  if (!it->second->elementAlive()) {
    // A new element may have been born at a dead one's address.
    dropVisual(it);
    return nullptr;
  }
  return it->second;
}

// Hits the 3 units left of an output's inner end within its row. Example: width 100, toX -41, toY
// 25, spacing 12: x in [56,59), y in [19,31).
CircuitIO* CircuitContainerVisual::getOutputEndFromPoint(int x, int y) {
  if (!elementAlive()) return nullptr;
  for (CircuitIO* p : obj->outputs) {
    const int64_t end = static_cast<int64_t>(width) + p->toX;
    const int64_t rowTop = static_cast<int64_t>(p->toY) - spacing / 2;
    if (x >= end - kEndDotReach && x < end && y >= rowTop && y < rowTop + spacing) return p;
  }
  return nullptr;
}

// Drops visuals of dead children and creates any missing ones, for every child or only the marked
// ones, before the base class measures them.
void CircuitContainerVisual::innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x,
                                       int y, bool all) {
  dropStaleVisuals();
  if (elementAlive()) {
    for (CircuitChild* child : container->children) {
      if (child == nullptr) continue;
      if (!all && !visual::boolProperty(child, "markedVisible")) continue;
      bool created = false;
      adjoinVisual(child, created);
    }
  }
  CircuitChildVisual::innerSize(w, h, ctx, x, y, all);
}

// Reuses a live visual; otherwise the type name picks a visual class and dynamic_cast confirms the
// element's class. A parentless EditableCircuit gets a toplevel visual with no parent. created
// tells the caller whether a new visual was made; the map owns it.
CircuitChildVisual* CircuitContainerVisual::adjoinVisual(CircuitChild* child, bool& created) {
  created = false;
  if (child == nullptr) return nullptr;
  if (CircuitChildVisual* v = findVisual(child)) return v;
  created = true;
  CircuitChildVisual* v = nullptr;
  const std::string& t = child->type;
  if (child->parent == nullptr) {
    if (auto* c = dynamic_cast<EditableCircuit*>(child)) v = new ToplevelCircuitVisual(c);
  }
  // The empty branch skips the type dispatch once a toplevel visual exists.
  if (v != nullptr) {
  } else if (t == "node") {
    if (auto* c = dynamic_cast<NodeComponent*>(child)) v = new NodeVisual(c, this);
  } else if (t == "text") {
    if (auto* c = dynamic_cast<TextComponent*>(child)) v = new TextVisual(c, this);
  } else if (t == "clock") {
    if (auto* c = dynamic_cast<ClockComponent*>(child)) v = new ClockVisual(c, this);
  } else if (t == "and" || t == "nand" || t == "or" || t == "nor" || t == "not" || t == "xor") {
    if (auto* c = dynamic_cast<GateComponent*>(child)) v = new GateVisual(c, this);
  } else if (t == "switch" || t == "8switch") {
    if (auto* c = dynamic_cast<Switch*>(child)) v = new SwitchVisual(c, this);
  } else if (t == "8indicator" || t == "indicator") {
    if (auto* c = dynamic_cast<Indicator*>(child)) v = new IndicatorVisual(c, this);
  } else if (t == "led") {
    if (auto* c = dynamic_cast<LEDComp*>(child)) v = new LEDVisual(c, this, LEDVisual::BLUE);
  } else if (t == "digit") {
    if (auto* c = dynamic_cast<DigitalZiffer*>(child)) v = new DigitalZifferVisual(c, this);
  } else if (t == "digit2") {
    if (auto* c = dynamic_cast<DigitalZiffer2*>(child)) v = new DigitalZiffer2Visual(c, this);
  } else if (t == "letter") {
    if (auto* c = dynamic_cast<LetterComponent*>(child)) v = new LetterVisual(c, this);
  }
  // A type name whose element is not of the expected class still gets a box.
  if (v == nullptr) {
    if (auto* c = dynamic_cast<CircuitContainer*>(child))
      v = new CircuitContainerVisual(c, this);
    else
      v = new CircuitChildVisual(child, this);
  }
  childVisuals[child] = v;
  return v;
}

// With band set, collects every child lying wholly inside the normalised rectangle and returns
// null. Otherwise it returns the topmost child under (x1,y1), searching last-painted first, and
// sets area in the child's coordinates. Example: child at (40,30), 50×20: point (45,35) asks for
// (5,5). Children without a visual are skipped.
CircuitChildVisual* CircuitContainerVisual::getVisualFromPoint(int x1, int y1, int x2, int y2,
                                                               int& area,
                                                               std::list<CircuitChildVisual*>* band) {
  area = AREA_NONE;
  if (!elementAlive()) return nullptr;
  if (band != nullptr) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
  }
  for (auto it = container->children.rbegin(); it != container->children.rend(); ++it) {
    CircuitChildVisual* v = findVisual(*it);
    if (v == nullptr) continue;
    const int64_t cx = (*it)->posX, cy = (*it)->posY;
    const int64_t ex = cx + v->width, ey = cy + v->height;
    if (band != nullptr) {
      if (x1 <= cx && y1 <= cy && ex <= x2 && ey <= y2) band->push_back(v);
      continue;
    }
    if (cx <= x1 && x1 <= ex && cy <= y1 && y1 <= ey) {
      area = v->areaOnComponent(visual::bounded(x1 - cx), visual::bounded(y1 - cy));
      return v;
    }
  }
  area = AREA_NONE;
  return nullptr;
}

// Draws each child's output wires; a target owned by the container is its own output's inner end.
// Uses the absX/absY set by the last updateSize, and returns false at the first missing visual.
bool CircuitContainerVisual::paintChildWires(const Cairo::RefPtr<Cairo::Context>& ctx) {
  for (CircuitChild* child : container->children) {
    if (child == nullptr) continue;
    CircuitChildVisual* c = findVisual(child);
    if (c == nullptr) return false;
    for (auto it = child->outputs.rbegin(); it != child->outputs.rend(); ++it) {
      CircuitIO* p = *it;
      for (CircuitIO* t : p->targets) {
        if (t == nullptr) continue;
        CircuitChildVisual* v = t->owner == container ? this : findVisual(t->owner);
        if (v == nullptr) return false;
        visual::WireEnds e;
        e.ex = static_cast<int64_t>(v->absX) + t->toX;
        if (t->ioType == IO_OUTPUT) e.ex += v->width;
        e.ey = static_cast<int64_t>(v->absY) + t->toY;
        // fromX is 0 for outputs, so wires leave the child's right edge.
        e.sx = static_cast<int64_t>(c->absX) + c->width + p->fromX;
        e.sy = static_cast<int64_t>(c->absY) + p->fromY;
        visual::WireShape shape;
        shape.pass = visual::WirePass::fromChild;
        shape.targetIsNode = t->owner != container && isNode(t->owner);
        shape.sourceIsNode = isNode(child);
        shape.selfLoop = t->owner == child;
        shape.loopTop = c->absY;
        shape.loopBottom = static_cast<int64_t>(c->absY) + c->height;
        // Halfway down the pin area below the title, used to decide which way a self-loop bulges.
        shape.loopMid = static_cast<int64_t>(c->absY) + (c->height - c->top) / 2;
        strokeWire(ctx, p, t, e, shape);
      }
    }
  }
  return true;
}

// Drops stale visuals before the wire lookups, then paints the own box and input wires, the child
// wires, and the children on top. Children are painted with wires off, so nested containers draw
// no inner wires and show only marked children; positions subtract minX/minY to match innerSize.
bool CircuitContainerVisual::paintAll(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool wires) {
  if (!ctx || !elementAlive()) return false;
  dropStaleVisuals();
  CircuitChildVisual::paintAll(ctx, x, y, wires);
  if (wires) {
    ctx->save();
    const bool ok = paintChildWires(ctx);
    ctx->restore();
    // A wire failure returns before any child is painted.
    if (!ok) return false;
  }
  for (CircuitChild* child : container->children) {
    CircuitChildVisual* v = findVisual(child);
    if (v == nullptr) continue;
    if (!wires && !visual::boolProperty(child, "markedVisible")) continue;
    v->paintAll(ctx, visual::bounded(static_cast<int64_t>(x) + left + child->posX - minX),
                visual::bounded(static_cast<int64_t>(y) + top + child->posY - minY), false);
  }
  return true;
}

// ---------------------------------------------------------------- ToplevelCircuitVisual

ToplevelCircuitVisual::ToplevelCircuitVisual(EditableCircuit* circuit_)
    : CircuitContainerVisual(circuit_, nullptr), circuit(circuit_) {}

ToplevelCircuitVisual::~ToplevelCircuitVisual() = default;

EditableCircuit* ToplevelCircuitVisual::getObj() { return circuit; }

// A 25-unit input margin holds the triangles that paintSelf draws, and the title font is 10.
void ToplevelCircuitVisual::updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) {
  if (!ctx || !elementAlive()) return;
  int w = 0, h = 0;
  layoutBox(ctx, x, y, all, 25, 10, w, h);
  setSize(w, h);
  updateIOPos();
}

// Draws no box or title: outputs get a stub at the outer edge and a 2-unit tick at the output
// margin edge, inputs a filled triangle (red when the value is non-zero) and a 2-unit tick across
// the left margin edge, then the pin names.
bool ToplevelCircuitVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  if (!ctx || !elementAlive()) return false;
  ctx->save();
  ctx->set_line_width(1);
  for (size_t k = 0; k < obj->outputs.size(); ++k) {
    CircuitIO* p = obj->outputs[k];
    const int row = visual::pinRow(*this, static_cast<int>(k));
    for (unsigned int i = 0; i < p->width; ++i) {
      const double by = static_cast<double>(y) + row - (p->width >> 1) + i;
      visual::setPinColour(ctx, p->selected, visual::pinBit(p, i));
      ctx->move_to(x + width - 5, by);
      ctx->line_to(x + width, by);
      ctx->stroke();
      ctx->move_to(x + width - right, by);
      ctx->line_to(x + width - right - 2, by);
      ctx->stroke();
    }
  }
  for (size_t k = 0; k < obj->inputs.size(); ++k) {
    CircuitIO* p = obj->inputs[k];
    // Example: spacing 12, rowTop 20: the vertical side runs from (x+6,31) up to (x+6,21) and the
    // tip is at (x+17,26).
    const int rowTop = y + top + static_cast<int>(k) * spacing;
    ctx->move_to(x + 6, rowTop + spacing - 1);
    ctx->rel_line_to(0, -(spacing - 2));
    ctx->line_to(x + 6 + spacing - 1, rowTop + 1 + (spacing - 2) / 2);
    ctx->close_path();
    if (p->value != 0)
      ctx->set_source_rgb(0.8, 0, 0);
    else
      ctx->set_source_rgb(0.1, 0.1, 0.1);
    ctx->fill();
    const int row = visual::pinRow(*this, static_cast<int>(k));
    for (unsigned int i = 0; i < p->width; ++i) {
      const double by = static_cast<double>(y) + row - (p->width >> 1) + i;
      visual::setPinColour(ctx, p->selected, visual::pinBit(p, i));
      ctx->move_to(x + left - 1, by);
      ctx->line_to(x + left + 1, by);
      ctx->stroke();
    }
  }
  ctx->restore();
  paintIOText(ctx, x, y);
  return true;
}
