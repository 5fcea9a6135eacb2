/*
 * Builds each tool window on the heap for the given tab and object, and install hands one shared
 * instance of this factory to the editor.
 */
#include "tools/ToolWindows.h"

#include "tools/DiagramWindow.h"
#include "tools/TableWindow.h"
#include "tools/ViewWindow.h"

TabSubwindow* ToolWindows::createTableWindow(CircuitTab& tab, CircuitChild* child) {
  return new TableWindow(tab, child);
}

TabSubwindow* ToolWindows::createViewWindow(CircuitTab& tab, CircuitContainer* container) {
  return new ViewWindow(tab, container);
}

TabSubwindow* ToolWindows::createDiagramWindow(CircuitTab& tab, CircuitContainer* circuit) {
  return new DiagramWindow(tab, circuit);
}

void ToolWindows::install() {
  // A function-local static lives until the program ends, so the pointer passed on stays valid.
  static ToolWindows windows;
  SubwindowFactory::install(&windows);
}
