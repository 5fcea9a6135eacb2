// The pulse diagram of a tab: records every change of the top-level circuit's own pin bits
// between Rec and Stop and draws them as square-wave traces.
#pragma once

#include <string>

#include <glibmm/refptr.h>
#include <glibmm/timer.h>
#include <gtkmm/actiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/statusbar.h>
#include <gtkmm/uimanager.h>

#include "tools/DiagramLine.h"
#include "tools/Updatable.h"

class CircuitContainer;
class CircuitIO;

class DiagramWindow : public Updatable {
 public:
  DiagramWindow(CircuitTab& tab, CircuitContainer* circuit);
  ~DiagramWindow() override;

  // The diagram follows the pins, not the tab's refreshes.
  void updateAll() override;
  virtual void on_action_all();
  virtual bool on_popup_menu(GdkEventButton* event);
  virtual bool on_doubleclick(GdkEventButton* event);
  virtual void on_action_ZoomIn();
  virtual void on_action_ZoomOut();
  virtual void on_action_Zoom100();
  virtual void on_action_Refresh();
  virtual void on_action_Reset();
  virtual void on_action_Rec();
  virtual void on_action_Stop();
  virtual void on_action_Save();
  virtual bool on_my_key_release_event(GdkEventKey* event);

  // One sample, taken only while recording, appended to the line of that name and kind.
  void add_point(const std::string& name, bool value, IO_TYPE type);
  // Restarts the recording clock and samples every bit of every own pin.
  void init_lines();
  void clear_lines();
  void reset_lines();
  void on_in_ch(const std::string& name, bool value);
  void on_out_ch(const std::string& name, bool value);
  void draw_me(Cairo::RefPtr<Cairo::Context> cr, int width, int height);
  bool on_area_expose_event(GdkEventExpose* event);
  void contextMenu(int button);

  sigc::connection inputConnection;
  sigc::connection outputConnection;
  Glib::Timer timer;
  bool recording;
  DiagramLines lines;
  Gtk::DrawingArea area;
  Gtk::VBox toolbarBox;
  Gtk::VBox mainBox;
  Gtk::HBox areaBox;
  Gtk::ScrolledWindow scroller;
  Gtk::Statusbar statusbar;
  Glib::RefPtr<Gtk::UIManager> uiManager;
  Glib::RefPtr<Gtk::ActionGroup> actionGroup;

 private:
  void samplePin(const CircuitIO& pin, IO_TYPE type);
  void setSensitive(const std::string& action, bool sensitive);
  // Asks for the file to save to, confirming an overwrite; empty when cancelled.
  std::string chooseFile();

  // Set while a redraw is queued: samples arrive in bursts inside one simulation run, and one
  // expose per main-loop turn shows them all.
  bool redrawQueued;
};
