// Face of a free text label: the text alone, framed only while selected or empty.
#pragma once

#include "editor/CircuitVisual.h"
#include "model/DisplayComponents.h"

class TextVisual : public CircuitChildVisual {
 public:
  TextVisual(TextComponent* element, CircuitContainerVisual* parent);
  ~TextVisual() override;

  TextComponent* getObj() override;
  void innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  TextComponent* component;
};
