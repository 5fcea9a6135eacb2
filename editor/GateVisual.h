// Face of a logic gate: the box with its symbol and, for negating gates, a circle on the output.
#pragma once

#include <string>

#include "editor/CircuitVisual.h"
#include "model/Components.h"

class GateVisual : public CircuitChildVisual {
 public:
  GateVisual(GateComponent* element, CircuitContainerVisual* parent);
  ~GateVisual() override;

  GateComponent* getObj() override;
  void innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  std::string getGateSymbol();

  GateComponent* component;
};
