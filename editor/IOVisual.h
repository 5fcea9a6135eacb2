// Faces of switches and bit indicators: a row or column of bit cells with an orientation handle.
#pragma once

#include "editor/CircuitVisual.h"
#include "model/Components.h"

class IOVisual : public CircuitChildVisual {
 public:
  IOVisual(IOComp* element, CircuitContainerVisual* parent);
  ~IOVisual() override;

  void on_inner_click(int x, int y, CircuitWidget* widget) override = 0;
  void innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  // The element's property "vertical".
  bool vertical();
  void vertical(bool v);

 protected:
  // The element as a switch or indicator; null once it is gone.
  IOComp* ioComp();
};

class SwitchVisual : public IOVisual {
 public:
  SwitchVisual(Switch* element, CircuitContainerVisual* parent);
  ~SwitchVisual() override;

  void on_inner_click(int x, int y, CircuitWidget* widget) override;
  Switch* getObj() override;

  Switch* component;
};

class IndicatorVisual : public IOVisual {
 public:
  IndicatorVisual(Indicator* element, CircuitContainerVisual* parent);
  ~IndicatorVisual() override;

  void on_inner_click(int x, int y, CircuitWidget* widget) override;
  Indicator* getObj() override;

  Indicator* component;
};
