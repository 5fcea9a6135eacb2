/*
 * Draws a clock element as a fixed 20 by 23 face, and lets a click on it toggle the element's
 * "run" property. The click writes the property, notifies the element, asks its parent to update
 * and then refreshes the widget.
 */
#include "editor/ClockVisual.h"

ClockVisual::ClockVisual(ClockComponent* element, CircuitContainerVisual* parent)
    : CircuitChildVisual(element, parent), component(element) {}

ClockVisual::~ClockVisual() = default;

ClockComponent* ClockVisual::getObj() { return elementAlive() ? component : nullptr; }

void ClockVisual::innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context>, int, int, bool) {
  w = 20;
  h = 23;
}

bool ClockVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool b) {
  if (!ctx) return false;
  // Nothing more is drawn when the base frame reports that it did not paint.
  if (!CircuitChildVisual::paintSelf(ctx, x, y, b) || component == nullptr) return false;
  ctx->save();
  ctx->rectangle(x + left, y + top, 20, 20);
  ctx->set_source_rgb(0, 0, 0);
  ctx->fill();
  // A running clock puts the coloured bar low in the box (y 7 to 19); a stopped one puts it high
  // (y 1 to 13).
  if (visual::boolProperty(component, "run")) {
    ctx->rectangle(x + left + 1, y + top + 7, 18, 12);
    ctx->set_source_rgb(0.1, 0.8, 0.1);
  } else {
    ctx->rectangle(x + left + 1, y + top + 1, 18, 12);
    ctx->set_source_rgb(0.8, 0.2, 0.2);
  }
  ctx->fill();
  ctx->restore();
  return true;
}

void ClockVisual::on_inner_click(int, int, CircuitWidget* widget) {
  if (!elementAlive()) return;
  component->properties.set_bool("run", !visual::boolProperty(component, "run"));
  component->on_propertyChanged();
  if (component->parent != nullptr) component->parent->update();
  visual::widgetUpdate(widget);
}
