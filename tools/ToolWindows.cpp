#include "tools/ToolWindows.h"

#include "tools/TableWindow.h"

TabSubwindow* ToolWindows::createTableWindow(CircuitTab& tab, CircuitChild* child) {
  return new TableWindow(tab, child);
}

void ToolWindows::install() {
  static ToolWindows windows;
  SubwindowFactory::install(&windows);
}
