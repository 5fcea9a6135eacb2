// Makes the tool windows a circuit tab opens. The tools library provides the windows; the
// main window installs it when it is built.
#pragma once

class CircuitChild;
class CircuitContainer;
class CircuitTab;
class TabSubwindow;

class SubwindowFactory {
 public:
  virtual ~SubwindowFactory();

  virtual TabSubwindow* createTableWindow(CircuitTab& tab, CircuitChild* child) = 0;
  virtual TabSubwindow* createViewWindow(CircuitTab& tab, CircuitContainer* container) = 0;
  virtual TabSubwindow* createDiagramWindow(CircuitTab& tab, CircuitContainer* circuit) = 0;

  // Null until a factory is installed; the tab then opens no tool window.
  static SubwindowFactory* get();
  static void install(SubwindowFactory* factory);

 private:
  static SubwindowFactory* installed;
};
