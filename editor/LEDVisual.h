// Face of an LED: a lamp picture from the data folder in the chosen colour, or a disc.
#pragma once

#include <cairomm/surface.h>
#include <gdkmm/color.h>

#include "editor/CircuitVisual.h"
#include "model/DisplayComponents.h"

class LEDVisual : public CircuitChildVisual {
 public:
  // Colour choices, in the order of the lamp pictures.
  enum Color { RED = 0, YELLOW = 1, BLUE = 2, PURPLE = 3, ORANGE = 4, GREEN = 5, OTHER = 6 };

  LEDVisual(LEDComp* element, CircuitContainerVisual* parent, LEDVisual::Color);
  ~LEDVisual() override;

  LEDComp* getObj() override;
  void innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;
  CircuitIO* getInputFromPoint(int x, int y) override;
  void updateIOPos() override;

  // Follows the property "color"; loads the lit picture only when the choice changed.
  void setupColor();

  Gdk::Color color;
  Cairo::RefPtr<Cairo::ImageSurface> onImage;
  Cairo::RefPtr<Cairo::ImageSurface> offImage;
  int colorIndex = 7;
  LEDComp* component;
  SelectionValue2* colorValue = nullptr;

 private:
  CircuitIO* lampInput();
};
