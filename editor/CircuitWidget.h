// The drawing area of one circuit: painting at a zoom over an optional background plan, and
// selecting, moving and wiring elements with mouse and keyboard.
#pragma once

#include <list>
#include <string>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>
#include <sigc++/sigc++.h>

#include "editor/CircuitVisual.h"
#include "model/CircuitIO.h"

// What the widget changed, as reported by CircuitWidget::signal_circuitstate.
enum CircuitStateChanged {
  STATE_VALUES_CHANGED = 0,
  STATE_MOVED = 1,
  STATE_PICKED_UP = 2,  // reserved, never sent
  STATE_CONNECTED = 3,
  STATE_MOVE_START = 4,
  STATE_CONNECT_START = 5,
};

class CircuitWidget : public Gtk::DrawingArea {
 public:
  // Interaction states of CircuitWidget::mode.
  enum { MODE_IDLE = 0, MODE_WIRING = 1, MODE_BAND = 2, MODE_MOVING = 3 };

  CircuitWidget(bool viewOnly, CircuitContainerVisual* visual);
  ~CircuitWidget() override;
  CircuitWidget(const CircuitWidget&) = delete;
  CircuitWidget& operator=(const CircuitWidget&) = delete;

  virtual bool on_my_press_event(GdkEventButton* event);
  virtual bool on_my_motion_event(GdkEventMotion* event);
  virtual bool on_my_release_event(GdkEventButton* event);
  virtual void on_my_size_allocate(Gtk::Allocation& allocation);
  virtual void on_my_realize();
  virtual bool on_my_key_press_event(GdkEventKey* event);
  virtual void on_circuit_size_changed(int w, int h);

  // Shows another visual. The lists are emptied without touching their members: the caller
  // deselects first, and the old visual may already be gone.
  void setVisual(CircuitContainerVisual* visual);
  // Lays the shown circuit out again and queues a redraw; nothing before the widget has a window.
  void update();
  void setZoom(double z);
  void zoomIn();
  void zoomOut();
  void mouseToCircuit(int x, int y, int& cx, int& cy);

  // None of these emits the selection signal.
  void deselectComponents();
  void deselectIOs();
  void deselectAll();
  // Deselects, deletes the shown visual's child visuals and forgets the plan.
  void clear();
  // file is relative to the plan folder; an empty name keeps the picture loaded before.
  void setPlan(const std::string& file, int x, int y, double scale, double alpha, bool over,
               bool show);

  void on_selection_changed();
  void on_circuitstate(CircuitStateChanged state);

  CircuitContainerVisual* visual;  // not owned
  int pressX = 0, pressY = 0;
  int dragX = 0, dragY = 0;
  int appliedX = 0, appliedY = 0;
  bool bandSaved = false;
  bool viewOnly;
  bool moved = false;
  sigc::connection sizeConnection;
  std::string planFile;
  Cairo::RefPtr<Cairo::ImageSurface> planImage;
  bool planOver = true;
  bool planShow = false;
  double planAlpha = 0.1;
  double planScale = 1.0;
  int planX = 20, planY = 20;
  bool movable;
  double zoom = 1.0;
  int mode = MODE_IDLE;
  std::list<CircuitChildVisual*> selectedVisuals;  // not owned; front = most recently clicked
  std::list<CircuitIO*> selectedIOs;               // not owned
  Cairo::RefPtr<Cairo::ImageSurface> bandBuffer;
  sigc::signal<void> signal_selection_changed;
  sigc::signal<void, CircuitStateChanged> signal_circuitstate;

 protected:
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_expose_event(GdkEventExpose* event) override;

  void saveImgBuf(const Cairo::RefPtr<Cairo::Context>& ctx);
  void restoreImgBuf(const Cairo::RefPtr<Cairo::Context>& ctx);

 private:
  // The shown circuit, null when there is none (or it is gone).
  CircuitContainer* shownCircuit();
  // Drops list entries whose visual or pin no longer belongs to the shown circuit, so that no
  // list keeps a pointer to something deleted. Their marks are not touched.
  void dropStaleSelection();
  void selectOnlyPin(CircuitIO* pin);
  void deselectAllAndEmit();
  void pointer(int& x, int& y);
  // The topmost child under a point in the shown visual's inner area, and the point in that
  // child's area coordinates.
  CircuitChildVisual* childAt(int ix, int iy, int& area, int& ax, int& ay);
  void tryConnect(int releaseX, int releaseY);
  CircuitIO* sourcePinAt(int wx, int wy);
  CircuitIO* targetPinAt(int wx, int wy);
  bool moveSelectionBy(int dx, int dy);
  bool stepPin(bool down, bool swap);
  void paintPlan(const Cairo::RefPtr<Cairo::Context>& ctx);
  void paintHint(const Cairo::RefPtr<Cairo::Context>& ctx);
  void requestSize(int w, int h);
  void connectVisual();
  void on_child_dropped(CircuitChildVisual* child);

  sigc::connection dropConnection;
};
