/*
 * Draws a connection node as a 14 pixel wide box whose inner bar turns red while the input carries
 * a nonzero value. The node's name is shown above the box when it is selected, and the input's
 * width below it. updateSize fixes the size and puts the input and output at the bar's centre
 * height.
 */
#include "editor/NodeVisual.h"

#include <locale>
#include <sstream>

NodeVisual::NodeVisual(NodeComponent* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent), component(element) {
  top = 5;
}

NodeVisual::~NodeVisual() = default;

NodeComponent* NodeVisual::getObj() { return elementAlive() ? component : nullptr; }

void NodeVisual::updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  if (!ctx || !elementAlive()) return;
  absX = x;
  absY = y;
  left = right = 6;
  spacing = 6;
  setSize(14, top + 6);
  const int cx = width / 2, cy = spacing / 2 + top;
  if (CircuitIO* i = component->input) {
    i->fromX = i->toX = cx;
    i->fromY = i->toY = cy;
  }
  if (CircuitIO* o = component->output) {
    // Input and output share the height cy = spacing / 2 + top, which is 8 with top 5; the
    // output's x is stored as -cx.
    o->fromX = o->toX = -cx;
    o->fromY = o->toY = cy;
  }
}

bool NodeVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  if (!ctx || !elementAlive()) return false;
  ctx->save();
  ctx->set_line_width(0.7);
  CircuitIO* in = component->input;
  ctx->rectangle(x, y + top, width, spacing);
  if (in != nullptr && in->value != 0)
    ctx->set_source_rgb(0.7, 0, 0);
  else
    ctx->set_source_rgb(0.6, 0.6, 0.6);
  ctx->fill();
  ctx->rectangle(x, y, width, height);
  if (selected)
    ctx->set_source_rgb(0, 0, 0.8);
  else
    ctx->set_source_rgb(0.6, 0.6, 0.6);
  ctx->stroke();
  Cairo::TextExtents e;
  if (selected) {
    ctx->set_font_size(12);
    ctx->get_text_extents(component->name, e);
    ctx->set_source_rgb(0.2, 0.2, 0.8);
    ctx->move_to(x + (width - e.width) / 2, y - 2);
    ctx->show_text(component->name);
  }
  std::ostringstream os;
  os.imbue(std::locale::classic());
  // Without an input, the width shown is 1.
  os << (in != nullptr ? in->width : 1);
  ctx->set_font_size(selected ? 12 : 10);
  ctx->set_source_rgb(0, 0, 0);
  ctx->move_to(x, y + height);
  ctx->show_text(os.str());
  ctx->restore();
  return true;
}
