// Base of the tool windows that belong to one circuit tab.
#pragma once

#include "editor/TabSubwindow.h"

class CircuitChild;
class CircuitTab;

class Updatable : public TabSubwindow {
 public:
  Updatable(CircuitTab& tab, CircuitChild* child, SUBWINDOW_TYPE type);
  ~Updatable() override;

  // Brings the contents up to date with the circuit.
  void updateAll() override = 0;

  CircuitTab* tab;  // the owner

 protected:
  // Closing goes through the tab, which owns the window.
  bool on_delete_event(GdkEventAny* event) override;
};
