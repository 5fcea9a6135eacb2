// What a circuit tab knows of its tool windows: their kind, the element they show, and that
// they can be brought up to date. The tool windows derive from it.
#pragma once

#include <gtkmm/window.h>

class CircuitChild;

class TabSubwindow : public Gtk::Window {
 public:
  enum SUBWINDOW_TYPE { SUBWINDOW_ALL = 0, SUBWINDOW_VIEW = 1, SUBWINDOW_TABLE = 2 };

  TabSubwindow(CircuitChild* child, SUBWINDOW_TYPE type);
  ~TabSubwindow() override;

  // Brings the contents up to date with the circuit.
  virtual void updateAll() = 0;

  SUBWINDOW_TYPE type;
  CircuitChild* child;  // not owned; the tab closes the window before the element goes
};
