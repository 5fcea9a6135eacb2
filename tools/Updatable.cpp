#include "tools/Updatable.h"

#include "editor/CircuitTab.h"

Updatable::Updatable(CircuitTab& tab, CircuitChild* child, SUBWINDOW_TYPE type)
    : TabSubwindow(child, type), tab(&tab) {}

Updatable::~Updatable() = default;

bool Updatable::on_delete_event(GdkEventAny*) {
  hide();
  // The tab defers the deletion until this handler has returned.
  tab->on_subwindow_close(this);
  return true;
}
