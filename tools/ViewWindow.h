// A read-only window onto the inside of one circuit container of a tab: zoom, select to read
// descriptions, recompute, and open further views and truth tables from it.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/actiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/statusbar.h>
#include <gtkmm/uimanager.h>

#include "editor/CircuitWidget.h"
#include "tools/Updatable.h"

class CircuitContainer;
class CircuitContainerVisual;

class ViewWindow : public Updatable {
 public:
  ViewWindow(CircuitTab& tab, CircuitContainer* container);
  ~ViewWindow() override;

  // Lays the circuit out again and redraws it; nothing is simulated.
  void updateAll() override;

  virtual void on_action_all();
  virtual bool on_popup_menu(GdkEventButton* event);
  virtual bool on_doubleclick(GdkEventButton* event);
  virtual void on_selection_changed();
  virtual void on_action_ZoomIn();
  virtual void on_action_ZoomOut();
  virtual void on_action_Zoom100();
  virtual void on_action_Refresh();
  virtual void on_action_Show();
  virtual void on_action_Table();
  virtual bool on_my_key_release_event(GdkEventKey* event);

  void contextMenu(int button);

  unsigned int viewContext;
  CircuitContainerVisual* visual;  // owned, the top of the view
  CircuitWidget widget;
  Gtk::VBox toolbarBox;
  Gtk::VBox mainBox;
  Gtk::HBox areaBox;
  Gtk::ScrolledWindow scroller;
  Gtk::Statusbar statusbar;
  unsigned int statusContext;
  Glib::RefPtr<Gtk::UIManager> uiManager;
  Glib::RefPtr<Gtk::ActionGroup> actionGroup;
};
