/*
 * Draws a logic gate as its box with the gate's symbol centred in a 20 point font. For NAND, NOR
 * and NOT it adds a white circle with a pin-coloured rim at the output named x. innerSize measures
 * the same symbol so that the box is wide enough for it.
 */
#include "editor/GateVisual.h"

GateVisual::GateVisual(GateComponent* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent), component(element) {}

GateVisual::~GateVisual() = default;

GateComponent* GateVisual::getObj() { return elementAlive() ? component : nullptr; }

std::string GateVisual::getGateSymbol() {
  if (!elementAlive()) return "";
  // Types not listed here, and an element that is gone, give an empty symbol.
  switch (component->gateType) {
    case GATE_AND:
    case GATE_NAND:
      return "&";
    case GATE_OR:
    case GATE_NOR:
      return "\u22651";
    case GATE_XOR:
      return "=1";
    case GATE_NOT:
      return "1";
  }
  return "";
}

void GateVisual::innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int, int, bool) {
  // Only the width comes from the symbol (its ink width plus 4); the height stays 0.
  w = h = 0;
  if (!ctx) return;
  ctx->save();
  ctx->set_font_size(20);
  Cairo::TextExtents e;
  ctx->get_text_extents(getGateSymbol(), e);
  ctx->restore();
  w = static_cast<int>(e.width + 4);
}

bool GateVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool b) {
  if (!ctx || !elementAlive()) return false;
  CircuitChildVisual::paintSelf(ctx, x, y, b);
  ctx->save();
  const std::string symbol = getGateSymbol();
  ctx->set_font_size(20);
  Cairo::TextExtents e;
  ctx->get_text_extents(symbol, e);
  ctx->set_source_rgb(0, 0, 0);
  ctx->move_to(x + left - 2 + (width - left - right - e.width) / 2,
               y + top + (height - top - e.y_bearing) / 2);
  ctx->show_text(symbol);
  const int type = component->gateType;
  if (type == GATE_NAND || type == GATE_NOR || type == GATE_NOT) {
    if (CircuitIO* out = component->getOutput("x")) {
      ctx->set_line_width(1);
      // show_text leaves its end as the current point; the circle must not start from there.
      ctx->begin_new_sub_path();
      // The circle's centre is the output's fromX offset from the box's right edge, minus 1, with
      // radius 4.
      ctx->arc(x + width + out->fromX - 1, y + out->fromY, 4, 0, 2 * M_PI);
      ctx->set_source_rgb(1, 1, 1);
      ctx->fill_preserve();
      visual::setPinColour(ctx, out->selected, out->value != 0);
      ctx->stroke();
    }
  }
  ctx->restore();
  return true;
}
