// Base of the tool windows that belong to one circuit tab.
#pragma once

#include <gtkmm/window.h>

class CircuitChild;
class CircuitTab;

class Updatable : public Gtk::Window {
 public:
  enum SUBWINDOW_TYPE { SUBWINDOW_ALL = 0, SUBWINDOW_VIEW = 1, SUBWINDOW_TABLE = 2 };

  Updatable(CircuitTab& tab, CircuitChild* child, SUBWINDOW_TYPE type);
  ~Updatable() override;

  // Brings the contents up to date with the circuit.
  virtual void updateAll() = 0;

  SUBWINDOW_TYPE type;
  CircuitChild* child;  // not owned; the tab closes the window before the element goes
  CircuitTab* tab;      // the owner

 protected:
  // Closing goes through the tab, which owns the window.
  bool on_delete_event(GdkEventAny* event) override;
};
