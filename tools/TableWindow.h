// The truth table of one element: a row for every combination of its input bits, computed by
// driving the element through the simulation.
#pragma once

#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/treemodelcolumn.h>

#include "tools/Updatable.h"

class TableWindow : public Updatable {
 public:
  TableWindow(CircuitTab& tab, CircuitChild* child);
  ~TableWindow() override;

  // Title, then the rows; the columns are rebuilt only when the pins changed.
  void updateAll() override;
  // Deletes the column record and the model columns.
  void clear();

  // "|" + the display name of every input pin, last pin first, "|", then the same for the
  // outputs.
  static std::string pinSignature(CircuitChild& element);

  // Above this many input bits no rows are computed: the same limit the tab opens a table with.
  static const int maxInputBits = 10;

  std::vector<Gtk::TreeModelColumn<std::string>*> columns;  // owned, left to right
  Gtk::TreeModelColumnRecord* columnRecord;                  // owned
  Glib::RefPtr<Gtk::ListStore> store;
  Gtk::ListViewText* listView;  // managed
  std::string signature;        // the pins the columns were built from
  Gtk::VBox box;
  Gtk::Toolbar toolbar;
  Gtk::ScrolledWindow scroller;
  // Says why no rows are shown (step simulation, too many inputs); hidden otherwise.
  Gtk::Label notice;

 private:
  void rebuildColumns();
  void fillRows();
  void showNotice(const std::string& text);

  // Set while any table computes its rows: a run that times out makes the tab refresh its
  // windows, and that refresh must not start a fill inside the fill, neither of the same table
  // nor of another one, which would read the circuit half-way through the first.
  static bool filling;
};
