// Face of a clock: a slider that shows whether the clock runs.
#pragma once

#include "editor/CircuitVisual.h"
#include "model/ClockComponent.h"

class ClockVisual : public CircuitChildVisual {
 public:
  ClockVisual(ClockComponent* element, CircuitContainerVisual* parent);
  ~ClockVisual() override;

  void on_inner_click(int x, int y, CircuitWidget* widget) override;
  ClockComponent* getObj() override;
  void innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  ClockComponent* component;
};
