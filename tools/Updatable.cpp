#include "tools/Updatable.h"

#include "editor/CircuitTab.h"

Updatable::Updatable(CircuitTab& tab, CircuitChild* child, SUBWINDOW_TYPE type)
    : Gtk::Window(Gtk::WINDOW_TOPLEVEL), type(type), child(child), tab(&tab) {}

Updatable::~Updatable() = default;

bool Updatable::on_delete_event(GdkEventAny*) {
  hide();
  // The tab defers the deletion until this handler has returned.
  tab->on_subwindow_close(this);
  return true;
}
