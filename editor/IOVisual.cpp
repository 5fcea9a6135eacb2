/*
 * Draws switches and indicators as one cell per bit, plus a small handle marking the orientation
 * held in the element's "vertical" property. Horizontally, bit 0 is the rightmost cell, and for
 * more than one bit the value is printed below in decimal and hex. Vertically, bit 0 is the top
 * cell. A click on a switch flips the handle or toggles one bit; a click anywhere on an indicator
 * flips its orientation.
 */
#include "editor/IOVisual.h"

#include <cstdint>
#include <locale>
#include <sstream>

IOVisual::IOVisual(IOComp* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent) {}

IOVisual::~IOVisual() = default;

IOComp* IOVisual::ioComp() { return elementAlive() ? static_cast<IOComp*>(obj) : nullptr; }

bool IOVisual::vertical() { return visual::boolProperty(ioComp(), "vertical"); }

void IOVisual::vertical(bool v) {
  if (IOComp* io = ioComp()) io->properties.set_bool("vertical", v);
}

void IOVisual::innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context>, int, int, bool) {
  w = h = 0;
  IOComp* io = ioComp();
  if (io == nullptr) return;
  const int n = io->size;
  if (vertical()) {
    w = 20;
    // Each cell is 20 pixels and the extra 10 holds the handle; for example, 8 bits laid out
    // horizontally give 170 by 40.
    h = 20 * n + 10;
  } else {
    w = 20 * n + 10;
    h = 40;
  }
}

bool IOVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool b) {
  if (!ctx || !elementAlive()) return false;
  CircuitChildVisual::paintSelf(ctx, x, y, b);
  IOComp* io = ioComp();
  ctx->save();
  const int ax = x + left, ay = y + top;
  const bool vert = vertical();
  const int n = io->size;
  ctx->set_line_width(1);
  ctx->set_source_rgb(0, 0, 0);
  if (vert)
    ctx->rectangle(ax + 2, ay + 2, 16, 6);
  else
    ctx->rectangle(ax + 2, ay + 2, 6, 16);
  ctx->stroke();

  ctx->set_font_size(12);
  const int innerWidth = width - left - right;
  uint64_t m = 0;
  for (int k = 0; k < n; ++k) {
    const bool one = io->getValue(k) != 0;
    // Only bits 0 to 63 enter the printed number; wider elements still draw every cell.
    if (one && k < 64) m |= uint64_t(1) << k;
    // Horizontal cells run from the right edge leftwards: with inner width 170, bit 0 sits at x
    // 150 and bit 7 at x 10.
    const int cx = vert ? ax : ax + innerWidth - 20 - 20 * k;
    const int cy = vert ? ay + 10 + 20 * k : ay;
    ctx->rectangle(cx, cy, 20, 20);
    if (one)
      ctx->set_source_rgb(0.8, 0, 0);
    else
      ctx->set_source_rgb(0.1, 0.1, 0.1);
    ctx->fill();
    const char* digit = one ? "1" : "0";
    Cairo::TextExtents e;
    ctx->get_text_extents(digit, e);
    ctx->set_source_rgb(1, 1, 1);
    ctx->move_to(cx + (20 - e.width) / 2, cy + (20 + e.height) / 2);
    ctx->show_text(digit);
  }
  if (!vert && n > 1) {
    std::ostringstream os;
    // The classic locale keeps digit grouping out of the printed number.
    os.imbue(std::locale::classic());
    os << m << " = #" << std::hex << m;
    const std::string line = os.str();
    Cairo::TextExtents e;
    ctx->get_text_extents(line, e);
    ctx->set_source_rgb(0, 0, 0);
    ctx->move_to(x + width - right - 5 - e.width, y + top + 25 + e.height);
    ctx->show_text(line);
  }
  ctx->restore();
  return true;
}

SwitchVisual::SwitchVisual(Switch* element, CircuitContainerVisual* parent)
    : IOVisual(element, parent), component(element) {}

SwitchVisual::~SwitchVisual() = default;

Switch* SwitchVisual::getObj() { return elementAlive() ? component : nullptr; }

IndicatorVisual::IndicatorVisual(Indicator* element, CircuitContainerVisual* parent)
    : IOVisual(element, parent), component(element) {}

IndicatorVisual::~IndicatorVisual() = default;

Indicator* IndicatorVisual::getObj() { return elementAlive() ? component : nullptr; }

void SwitchVisual::on_inner_click(int x, int y, CircuitWidget* widget) {
  if (!elementAlive()) return;
  const int innerWidth = width - left - right;
  int k = -1;
  if (vertical()) {
    // The handle strip, y 1 to 9 when vertical or x 1 to 9 when horizontal, switches orientation
    // and toggles no bit.
    if (y >= 1 && y <= 9) {
      vertical(false);
      visual::widgetUpdate(widget);
      return;
    }
    k = (y - 10) / 20;
  } else {
    if (x >= 1 && x <= 9) {
      vertical(true);
      visual::widgetUpdate(widget);
      return;
    }
    // Cells are counted from the right: with inner width 170, x 165 gives bit 0 and x 15 gives bit
    // 7.
    k = (innerWidth - x) / 20;
  }
  // An index outside the cells toggles nothing, but the widget is still redrawn.
  if (k >= 0 && k < component->size) {
    component->toogleValue(k);
    if (component->parent != nullptr) component->parent->update();
    visual::widgetValuesChanged(widget);
  }
  visual::widgetUpdate(widget);
}

void IndicatorVisual::on_inner_click(int, int, CircuitWidget* widget) {
  if (!elementAlive()) return;
  vertical(!vertical());
  visual::widgetUpdate(widget);
}
