/*
 * Paints three display elements that share one layout: a hex digit fed by up to four input bits, a
 * seven-segment digit whose first seven inputs light one segment each, and a letter fed by the
 * first input's value. Each visual's updateSize goes through DisplayLayout::update, which widens
 * the laid-out box by digitWidth to make room for the face. Each paintSelf draws the common frame
 * through the base class, then a black face and its lit parts.
 */
#include "editor/DigitalZifferVisual.h"

#include <algorithm>

namespace {

// Segments of the hexadecimal digits: top, middle, bottom, upper left, lower left, upper right,
// lower right.
const bool kHexSegments[16][7] = {
    {1, 0, 1, 1, 1, 1, 1},  // 0
    {0, 0, 0, 0, 0, 1, 1},  // 1
    {1, 1, 1, 0, 1, 1, 0},  // 2
    {1, 1, 1, 0, 0, 1, 1},  // 3
    {0, 1, 0, 1, 0, 1, 1},  // 4
    {1, 1, 1, 1, 0, 0, 1},  // 5
    {1, 1, 1, 1, 1, 0, 1},  // 6
    {1, 0, 0, 0, 0, 1, 1},  // 7
    {1, 1, 1, 1, 1, 1, 1},  // 8
    {1, 1, 1, 1, 0, 1, 1},  // 9
    {1, 1, 0, 1, 1, 1, 1},  // A
    {0, 1, 1, 1, 1, 0, 1},  // b
    {1, 0, 1, 1, 1, 0, 0},  // C
    {0, 1, 1, 0, 1, 1, 1},  // d
    {1, 1, 1, 1, 1, 0, 0},  // E
    {1, 1, 0, 1, 1, 0, 0},  // F
};

// The face is s wide and 2*s high, the room that DisplayLayout::update reserves.
void paintFace(const Cairo::RefPtr<Cairo::Context>& ctx, int fx, int fy, int s) {
  ctx->rectangle(fx, fy, s, 2 * s);
  ctx->set_source_rgb(0, 0, 0);
  ctx->fill();
}

}  // namespace

void DisplayLayout::update(CircuitChildVisual& v, const Cairo::RefPtr<Cairo::Context>& ctx, int x,
                           int y, int digitWidth) {
  if (!ctx || !v.elementAlive()) return;
  int w = 0, h = 0;
  v.layoutBox(ctx, x, y, false, 11, 12, w, h);
  // The face adds digitWidth to the width. The height must reach at least top plus the face height
  // 2*digitWidth plus 10; for example, top 5 and width 30 give at least 75.
  w += digitWidth;
  h = std::max(h, v.top + 2 * digitWidth + 10);
  v.setSize(w, h);
  v.updateIOPos();
}

void DisplayLayout::paintSegments(const Cairo::RefPtr<Cairo::Context>& ctx, int fx, int fy,
                                  int digitWidth, const bool lit[7]) {
  // Each segment is digitWidth - 8 long and starts 4 pixels inside the face. With width 30, o is
  // 22, so the bottom segment runs at y0 + 44.
  const int o = digitWidth - 8;
  const int x0 = fx + 4, y0 = fy + 4;
  // Rows 0 to 2 are horizontal strokes at heights 0, o and 2o. Rows 3 to 6 are vertical strokes
  // from the top or the middle, on the left or right edge.
  const int from[7][2] = {{x0, y0},     {x0, y0 + o}, {x0, y0 + 2 * o}, {x0, y0},
                          {x0, y0 + o}, {x0 + o, y0}, {x0 + o, y0 + o}};
  for (int i = 0; i < 7; ++i) {
    if (!lit[i]) continue;
    ctx->move_to(from[i][0], from[i][1]);
    if (i < 3)
      ctx->rel_line_to(o, 0);
    else
      ctx->rel_line_to(0, o);
  }
  // All lit segments are collected into one path and stroked once, 4 pixels wide.
  ctx->set_line_width(4);
  ctx->set_source_rgb(0, 1, 0.7);
  ctx->stroke();
}

DigitalZifferVisual::DigitalZifferVisual(DigitalZiffer* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent), component(element) {}

DigitalZifferVisual::~DigitalZifferVisual() = default;

DigitalZiffer* DigitalZifferVisual::getObj() { return elementAlive() ? component : nullptr; }

void DigitalZifferVisual::updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  DisplayLayout::update(*this, ctx, x, y, digitWidth);
}

bool DigitalZifferVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool b) {
  if (!ctx || !elementAlive()) return false;
  CircuitChildVisual::paintSelf(ctx, x, y, b);
  ctx->save();
  // Inputs 0 to 3 form the digit's value, with input k as bit k. The value is therefore at most 15
  // and always a valid row index; for example, inputs 1, 0, 1, 1 give 13.
  unsigned int v = 0;
  for (size_t k = 0; k < component->inputs.size() && k < 4; ++k)
    if (component->inputs[k]->value != 0) v |= 1u << k;
  paintFace(ctx, x + left, y + top, digitWidth);
  DisplayLayout::paintSegments(ctx, x + left, y + top, digitWidth, kHexSegments[v]);
  ctx->restore();
  return true;
}

DigitalZiffer2Visual::DigitalZiffer2Visual(DigitalZiffer2* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent), component(element) {}

DigitalZiffer2Visual::~DigitalZiffer2Visual() = default;

DigitalZiffer2* DigitalZiffer2Visual::getObj() { return elementAlive() ? component : nullptr; }

void DigitalZiffer2Visual::updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  DisplayLayout::update(*this, ctx, x, y, digitWidth);
}

bool DigitalZiffer2Visual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool b) {
  if (!ctx || !elementAlive()) return false;
  CircuitChildVisual::paintSelf(ctx, x, y, b);
  ctx->save();
  // Segments without an input stay dark, and inputs past the seventh are ignored.
  bool lit[7] = {false, false, false, false, false, false, false};
  for (size_t k = 0; k < component->inputs.size() && k < 7; ++k)
    lit[k] = component->inputs[k]->value != 0;
  paintFace(ctx, x + left, y + top, digitWidth);
  DisplayLayout::paintSegments(ctx, x + left, y + top, digitWidth, lit);
  ctx->restore();
  return true;
}

LetterVisual::LetterVisual(LetterComponent* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent), component(element) {}

LetterVisual::~LetterVisual() = default;

LetterComponent* LetterVisual::getObj() { return elementAlive() ? component : nullptr; }

void LetterVisual::updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  DisplayLayout::update(*this, ctx, x, y, digitWidth);
}

bool LetterVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool b) {
  if (!ctx || !elementAlive()) return false;
  CircuitChildVisual::paintSelf(ctx, x, y, b);
  ctx->save();
  // The black face fills the whole box less its margins, not a face sized from digitWidth.
  ctx->rectangle(x + left, y + top, width - left - 6, height - top - 1);
  ctx->set_source_rgb(0, 0, 0);
  ctx->fill();
  const unsigned int v = component->inputs.empty() ? 0 : component->inputs.front()->value;
  // Clearing bit 0x20 folds lowercase ASCII onto uppercase, so both 'a' (97) and 'A' (65) fall in
  // the range 65 to 90 and are drawn as sent. Any other value leaves the face empty.
  const unsigned int upper = v & ~0x20u;
  if (upper >= 65 && upper <= 90) {
    const std::string letter(1, static_cast<char>(v));
    ctx->set_font_size(2 * digitWidth);
    Cairo::TextExtents e;
    ctx->get_text_extents(letter, e);
    ctx->set_source_rgb(0, 1, 0.7);
    // The letter is centred horizontally in the face less 10 pixels, and vertically by its
    // y_bearing, which is negative for glyphs above the baseline.
    ctx->move_to(x + left + (width - left - 10 - e.width) / 2,
                 y + top + (height - top - 1 - e.y_bearing) / 2);
    ctx->show_text(letter);
  }
  ctx->restore();
  return true;
}
