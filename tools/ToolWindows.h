// The tool windows a circuit tab opens, made for the editor through its factory interface.
#pragma once

#include "editor/SubwindowFactory.h"

class ToolWindows : public SubwindowFactory {
 public:
  TabSubwindow* createTableWindow(CircuitTab& tab, CircuitChild* child) override;
  TabSubwindow* createViewWindow(CircuitTab& tab, CircuitContainer* container) override;
  TabSubwindow* createDiagramWindow(CircuitTab& tab, CircuitContainer* circuit) override;

  // Makes these the windows every tab opens.
  static void install();
};
