/*
 * Sizes and draws a text label with Cairo: innerSize measures the text to give the box, and
 * paintSelf draws the optional frame and then the text inside a 2-pixel margin. Both use the same
 * clamped font size, so the box fits what is drawn.
 */
#include "editor/TextVisual.h"

TextVisual::TextVisual(TextComponent* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent), component(element) {
  top = 0;
  left = 0;
  right = 0;
}

TextVisual::~TextVisual() = default;

namespace {
// A size of 0 or less would put the drawing context into its error state for good.
double fontSize(TextComponent* c) {
  const int size = c->getFontSize();
  return size < 1 ? 1 : size;
}
}  // namespace

TextComponent* TextVisual::getObj() { return elementAlive() ? component : nullptr; }

void TextVisual::innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int, int, bool) {
  w = h = 0;
  left = right = 0;
  if (!ctx || !elementAlive()) return;
  ctx->save();
  ctx->set_font_size(fontSize(component));
  Cairo::TextExtents e;
  ctx->get_text_extents(component->getText(), e);
  ctx->restore();
  // The width adds 2 pixels on each side. The height is the ascent above the baseline (y_bearing
  // is negative there) plus 6, so a y_bearing of -10 gives 16.
  w = static_cast<int>(4 + e.width);
  h = static_cast<int>(6 - e.y_bearing);
}

bool TextVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  if (!ctx || !elementAlive()) return false;
  ctx->save();
  const std::string text = component->getText();
  if (selected || text.empty()) {
    ctx->set_line_width(1);
    ctx->rectangle(x, y, width, height);
    if (selected)
      ctx->set_source_rgb(0, 0, 0.8);
    else
      ctx->set_source_rgb(0.7, 0.7, 0.7);
    ctx->stroke();
  }
  ctx->set_font_size(fontSize(component));
  Cairo::TextExtents e;
  ctx->get_text_extents(text, e);
  ctx->set_source_rgb(0, 0, 0);
  // Moving down by minus y_bearing puts the top of the glyphs 2 pixels below the top of the box.
  ctx->move_to(x + 2, y + 2 - e.y_bearing);
  ctx->show_text(text);
  ctx->restore();
  return true;
}
