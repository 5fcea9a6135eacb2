/*
 * Paints the shown container visual at a zoom factor over a grey fill and an optional plan
 * picture, and turns presses, motions, releases and keys into selection, moves and new wires. A
 * window point goes through mouseToCircuit (divided by zoom), then the visual's areaOnComponent
 * and componentToArea, then childAt into a child's own area coordinates. A press picks the mode
 * (band, wiring, moving or idle); motion draws a rubber band or line over a saved copy of the
 * window, or shifts the selected visuals; the release finishes the gesture. The selection lists
 * hold raw pointers, so the entry points call dropStaleSelection before they read them. Changes
 * are reported on signal_circuitstate, moves and connections as start/end pairs.
 */
#include "editor/CircuitWidget.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>

#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include "core/App.h"
#include "model/CircuitContainer.h"

namespace {

// Printed to standard error whenever a plan picture cannot be opened or decoded; planImage is then
// cleared.
const char* const kPlanError = "Die Datei für den Plan konnte nicht geladen werden.";

// X cannot make windows larger than this; a wild zoom must not overflow the size request.
const double kMaxRequest = 32767.0;

// v times zoom, truncated; zero, negative and NaN products give 0, and large ones stop at
// kMaxRequest. Example: 400 at zoom 1.1 gives 440, and 400000 at zoom 100 gives 32767.
int scaled(int v, double zoom) {
  const double s = std::trunc(v * zoom);
  if (!(s > 0)) return 0;
  return s > kMaxRequest ? static_cast<int>(kMaxRequest) : static_cast<int>(s);
}

// setZoom clamps to these bounds, so repeated zoomIn (times 1.1) or zoomOut (times 0.9) stops at
// them. Example: zoomIn from 99 gives 108.9, which is stored as 100.
const double kMinZoom = 0.001;
const double kMaxZoom = 100.0;

// A plan name may only reach files below the plan folder.
bool planNameAllowed(const std::string& file) {
  // Refuses absolute names, then splits the rest on '/' and refuses any component that is exactly
  // "..". Example: in "a/../b" the component from 2 to 4 is "..", so the result is false; "a..b"
  // passes.
  if (Glib::path_is_absolute(file)) return false;
  std::string::size_type start = 0;
  // Runs while start <= size, so the last component (after the final slash, possibly empty) is
  // checked too; start = size + 1 ends the loop.
  while (start <= file.size()) {
    std::string::size_type end = file.find('/', start);
    if (end == std::string::npos) end = file.size();
    if (file.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// Positions stay within int; a negative result is refused by setPos as it is.
int clampPos(double v) {
  // NaN fails both comparisons, so the first test catches it and gives -1e9; values in range are
  // truncated toward zero.
  const double lim = 1e9;
  if (!(v > -lim)) return static_cast<int>(-lim);
  if (!(v < lim)) return static_cast<int>(lim);
  return static_cast<int>(v);
}

// Compares addresses only, so a pin that may already be deleted is never dereferenced.
template <typename Pins>
bool holds(const Pins& pins, const CircuitIO* pin) {
  for (auto* p : pins)
    if (p == pin) return true;
  return false;
}

}  // namespace

// movable starts as the opposite of viewOnly, and the motion handler is connected only in editable
// widgets, so a view-only widget never draws a band or moves elements.
CircuitWidget::CircuitWidget(bool viewOnly_, CircuitContainerVisual* visual_)
    : visual(visual_), viewOnly(viewOnly_), movable(!viewOnly_) {
  add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  signal_button_press_event().connect(sigc::mem_fun(*this, &CircuitWidget::on_my_press_event));
  signal_button_release_event().connect(
      sigc::mem_fun(*this, &CircuitWidget::on_my_release_event));
  signal_size_allocate().connect(sigc::mem_fun(*this, &CircuitWidget::on_my_size_allocate));
  signal_realize().connect(sigc::mem_fun(*this, &CircuitWidget::on_my_realize));
  signal_key_press_event().connect(sigc::mem_fun(*this, &CircuitWidget::on_my_key_press_event));
  if (!viewOnly)
    signal_motion_notify_event().connect(
        sigc::mem_fun(*this, &CircuitWidget::on_my_motion_event));
  connectVisual();
  set_can_focus(true);
  set_name("CircuitWidget");
}

// Emptying the signals and cutting both connections keeps the visual's signals and any listeners
// from calling into this widget during and after its destruction.
CircuitWidget::~CircuitWidget() {
  signal_selection_changed.clear();
  signal_circuitstate.clear();
  bandBuffer.clear();
  selectedVisuals.clear();
  selectedIOs.clear();
  planImage.clear();
  sizeConnection.disconnect();
  dropConnection.disconnect();
}

// Without a visual nothing is connected; size changes of the visual become size requests, and
// dropped child visuals leave selectedVisuals.
void CircuitWidget::connectVisual() {
  if (visual == nullptr) return;
  sizeConnection = visual->signal_size_changed.connect(
      sigc::mem_fun(*this, &CircuitWidget::on_circuit_size_changed));
  dropConnection =
      visual->signal_child_dropped.connect(sigc::mem_fun(*this, &CircuitWidget::on_child_dropped));
}

// Removes by address only; the visual is about to be deleted, so it is not read here.
void CircuitWidget::on_child_dropped(CircuitChildVisual* child) {
  selectedVisuals.remove(child);
}

// ---------------------------------------------------------------- shown circuit, selection

CircuitContainer* CircuitWidget::shownCircuit() {
  // The element is checked first, so getObj is never asked of a visual whose element has been
  // destroyed.
  if (visual == nullptr || !visual->elementAlive()) return nullptr;
  return visual->getObj();
}

void CircuitWidget::dropStaleSelection() {
  CircuitContainer* c = shownCircuit();
  if (c == nullptr) {
    selectedVisuals.clear();
    selectedIOs.clear();
    return;
  }
  // Entries are compared by address before they are read: a deleted member is never touched.
  std::set<const CircuitChildVisual*> shown;
  // The set holds every child visual of the shown container, for the address test below.
  for (auto& entry : visual->childVisuals) shown.insert(entry.second);
  selectedVisuals.remove_if([&](CircuitChildVisual* v) {
    // Short-circuit order matters: v is read only after it is found among the current child
    // visuals. A visual that was deselected elsewhere also leaves the list.
    return shown.count(v) == 0 || !v->selected || !v->elementAlive();
  });
  // A pin stays only if it is an own input or output of the shown container or of one of its
  // direct children, and only then is its selected flag read.
  selectedIOs.remove_if([&](CircuitIO* p) {
    bool found = holds(c->inputs, p) || holds(c->outputs, p);
    for (auto it = c->children.begin(); !found && it != c->children.end(); ++it)
      found = holds((*it)->inputs, p) || holds((*it)->outputs, p);
    return !found || !p->selected;
  });
}

void CircuitWidget::deselectComponents() {
  // Stale entries go first, so the loop below clears marks only on members that still exist.
  dropStaleSelection();
  for (auto* v : selectedVisuals) v->selected = false;
  selectedVisuals.clear();
}

void CircuitWidget::deselectIOs() {
  dropStaleSelection();
  for (auto* p : selectedIOs) p->selected = false;
  selectedIOs.clear();
}

void CircuitWidget::deselectAll() {
  deselectComponents();
  deselectIOs();
}

void CircuitWidget::deselectAllAndEmit() {
  // Both lists are emptied before the single selection signal.
  deselectAll();
  on_selection_changed();
}

void CircuitWidget::selectOnlyPin(CircuitIO* pin) {
  // Makes pin the only selection; pin must not be null.
  deselectAll();
  pin->selected = true;
  selectedIOs.push_front(pin);
  on_selection_changed();
}

void CircuitWidget::on_selection_changed() { signal_selection_changed.emit(); }

void CircuitWidget::on_circuitstate(CircuitStateChanged state) { signal_circuitstate.emit(state); }

// ---------------------------------------------------------------- visual, layout, zoom

void CircuitWidget::setVisual(CircuitContainerVisual* v) {
  // Both connections are cut before the pointer changes, so the old visual can no longer reach
  // on_child_dropped or requestSize.
  if (sizeConnection.connected()) sizeConnection.disconnect();
  dropConnection.disconnect();
  selectedVisuals.clear();
  selectedIOs.clear();
  visual = v;
  connectVisual();
}

void CircuitWidget::update() {
  Glib::RefPtr<Gdk::Window> window = get_window();
  // Layout needs a Cairo context from the window to measure text, so it waits until on_my_realize
  // calls update again.
  if (!window) return;
  dropStaleSelection();
  if (visual != nullptr) {
    Cairo::RefPtr<Cairo::Context> ctx = window->create_cairo_context();
    visual->updateSize(ctx, 0, 0, true);
  }
  queue_draw();
}

// The request is in zoomed pixels, so the scrolled area matches the painted size.
void CircuitWidget::requestSize(int w, int h) { set_size_request(scaled(w, zoom), scaled(h, zoom)); }

void CircuitWidget::setZoom(double z) {
  // A zoom from a damaged file must not reach the divisions and the drawing matrix, and
  // beyond these bounds the font rendering gives up and takes the program with it.
  if (!(z > 0) || !std::isfinite(z)) {
    std::cerr << "Ungültiger Zoomfaktor, die Ansicht bleibt unverändert." << std::endl;
    return;
  }
  zoom = std::min(kMaxZoom, std::max(kMinZoom, z));
  // The visual's size is in canvas units, so the window request must be recomputed for the new
  // zoom.
  if (visual != nullptr) requestSize(visual->width, visual->height);
  queue_draw();
}

void CircuitWidget::zoomIn() { setZoom(zoom * 1.1); }

void CircuitWidget::zoomOut() { setZoom(zoom * 0.9); }

void CircuitWidget::on_circuit_size_changed(int w, int h) { requestSize(w, h); }

void CircuitWidget::mouseToCircuit(int x, int y, int& cx, int& cy) {
  // Example: at zoom 2 the window point (300, 120) becomes canvas point (150, 60).
  cx = clampPos(x / zoom);
  cy = clampPos(y / zoom);
}

void CircuitWidget::on_my_size_allocate(Gtk::Allocation&) {}

void CircuitWidget::on_my_realize() { update(); }

void CircuitWidget::clear() {
  // Marks are cleared while the visuals still exist; only then are they deleted.
  deselectAll();
  if (visual != nullptr) {
    for (auto& entry : visual->childVisuals) delete entry.second;
    visual->childVisuals.clear();
  }
  planFile = "";
  planImage.clear();
  planShow = false;
  planOver = false;
  // The plan settings return to these values (alpha 0.3, origin 0, 0, drawn under the circuit),
  // not to the member initialisers.
  planAlpha = 0.3;
  planScale = 1.0;
  planX = planY = 0;
}

// ---------------------------------------------------------------- plan

void CircuitWidget::setPlan(const std::string& file, int x, int y, double scale, double alpha,
                            bool over, bool show) {
  // The settings are stored before any check, so they survive a failed load; an empty name returns
  // before planImage is touched.
  planFile = file;
  planX = x;
  planY = y;
  planScale = scale;
  planAlpha = alpha;
  planOver = over;
  planShow = show;
  if (file.empty()) return;
  const std::string path = App::plan_path + "/" + file;
  // Only regular files below the plan folder: a name from a circuit file must not make the
  // program read elsewhere, or block on a pipe or device.
  bool readable = planNameAllowed(file) && Glib::file_test(path, Glib::FILE_TEST_IS_REGULAR);
  if (readable) {
    std::ifstream in(path.c_str(), std::ios::binary);
    // The file must also open, before the PNG decoder is given the path.
    readable = in.is_open();
  }
  if (!readable) {
    planImage.clear();
    std::cerr << kPlanError << std::endl;
    return;
  }
  // Decoder exceptions and pictures of zero size end in the same way: no picture and the error
  // line.
  try {
    Cairo::RefPtr<Cairo::ImageSurface> img = Cairo::ImageSurface::create_from_png(path);
    if (!img || img->get_width() <= 0 || img->get_height() <= 0)
      throw std::runtime_error("empty picture");
    planImage = img;
  } catch (...) {
    planImage.clear();
    std::cerr << kPlanError << std::endl;
  }
}

void CircuitWidget::paintPlan(const Cairo::RefPtr<Cairo::Context>& ctx) {
  // A scale of 0 from a file would make the pattern matrix singular.
  if (!planImage || planScale == 0 || !std::isfinite(planScale)) return;
  int ox = 0, oy = 0;
  visual->parentToComponent(0, 0, ox, oy);
  visual->componentToArea(AREA_INNER, ox, oy, ox, oy);
  Cairo::RefPtr<Cairo::SurfacePattern> pattern = Cairo::SurfacePattern::create(planImage);
  Cairo::Matrix m = Cairo::identity_matrix();
  // The pattern matrix maps user space to picture space: u maps to (u + (ox - planX, oy - planY))
  // / planScale. One picture pixel therefore covers planScale canvas units; with planScale 2, a
  // 100-pixel picture spans 200 units.
  m.scale(1.0 / planScale, 1.0 / planScale);
  m.translate(ox - planX, oy - planY);
  pattern->set_matrix(m);
  ctx->save();
  ctx->set_source(pattern);
  ctx->paint_with_alpha(planAlpha);
  ctx->restore();
}

// ---------------------------------------------------------------- painting

void CircuitWidget::paintHint(const Cairo::RefPtr<Cairo::Context>& ctx) {
  const Gtk::Allocation a = get_allocation();
  const std::string line1 = App::t("Bauen Sie Ihre Schaltung auf, indem Sie");
  const std::string line2 = App::t("Komponenten in dieses Feld ziehen.");
  ctx->save();
  ctx->set_source_rgb(0.6, 0.6, 0.6);
  ctx->set_font_size(24);
  const int half = a.get_height() / 2;
  Cairo::TextExtents e1, e2;
  ctx->get_text_extents(line1, e1);
  ctx->get_text_extents(line2, e2);
  // y_bearing is negative for ordinary text, so the first line ends just above the middle of the
  // allocation and the second starts just below it. Both lines are centred horizontally.
  ctx->move_to((a.get_width() - e1.width) / 2, half + e1.y_bearing);
  ctx->show_text(line1);
  ctx->move_to((a.get_width() - e2.width) / 2, half - e2.y_bearing);
  ctx->show_text(line2);
  ctx->restore();
}

bool CircuitWidget::on_expose_event(GdkEventExpose* event) {
  Glib::RefPtr<Gdk::Window> window = get_window();
  if (!get_realized() || !window) return true;
  Cairo::RefPtr<Cairo::Context> ctx = window->create_cairo_context();
  // Scaling comes first, so the clip rectangle and the background are given in canvas units: the
  // window sizes are divided by zoom.
  ctx->scale(zoom, zoom);
  if (event != nullptr) {
    ctx->rectangle(event->area.x / zoom, event->area.y / zoom, event->area.width / zoom,
                   event->area.height / zoom);
    ctx->clip();
  }
  const Gtk::Allocation a = get_allocation();
  ctx->rectangle(0, 0, a.get_width() / zoom, a.get_height() / zoom);
  ctx->set_source_rgb(0.8, 0.8, 0.8);
  ctx->fill();
  dropStaleSelection();
  CircuitContainer* c = shownCircuit();
  if (c != nullptr) {
    const bool plan = planShow && planImage;
    // Order of layers: plan under, circuit, hint, plan over; planOver picks one of the two plan
    // passes.
    if (plan && !planOver) paintPlan(ctx);
    visual->paintAll(ctx, 0, 0, true);
    // The hint appears only in editable widgets, and only for a container with no children, inputs
    // or outputs.
    if (!viewOnly && c->children.empty() && c->inputs.empty() && c->outputs.empty())
      paintHint(ctx);
    if (plan && planOver) paintPlan(ctx);
  }
  return true;
}

void CircuitWidget::saveImgBuf(const Cairo::RefPtr<Cairo::Context>& ctx) {
  const Gtk::Allocation a = get_allocation();
  // A canvas zoomed far in can be too large for a copy; the band is then drawn without one
  // and the release repaints instead.
  try {
    // The copy has the widget's pixel size (at least 1 by 1), taken from an unscaled context, to
    // match the pixel coordinates the band is drawn in.
    bandBuffer = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, a.get_width()),
                                             std::max(1, a.get_height()));
    Cairo::RefPtr<Cairo::Context> copy = Cairo::Context::create(bandBuffer);
    copy->set_source(ctx->get_target(), 0, 0);
    copy->paint();
  } catch (const std::exception&) {
    bandBuffer.clear();
  }
}

void CircuitWidget::restoreImgBuf(const Cairo::RefPtr<Cairo::Context>& ctx) {
  // Painting the copy back erases the previous band or line before the next one is stroked.
  if (!bandBuffer) return;
  ctx->save();
  ctx->set_source(bandBuffer, 0, 0);
  ctx->paint();
  ctx->restore();
}

// ---------------------------------------------------------------- mouse

void CircuitWidget::pointer(int& x, int& y) { get_pointer(x, y); }

CircuitChildVisual* CircuitWidget::childAt(int ix, int iy, int& area, int& ax, int& ay) {
  area = AREA_NONE;
  ax = ay = 0;
  if (visual == nullptr) return nullptr;
  int unused = 0;
  // Hits are looked for only at the point itself; band collection is not needed here.
  CircuitChildVisual* child = visual->getVisualFromPoint(ix, iy, 0, 0, unused, nullptr);
  if (child == nullptr) return nullptr;
  int bx = 0, by = 0;
  child->parentToComponent(ix, iy, bx, by);
  area = child->areaOnComponent(bx, by);
  child->componentToArea(area, bx, by, ax, ay);
  return child;
}

bool CircuitWidget::on_my_press_event(GdkEventButton* event) {
  // GTK reports a double or triple click as one more press after the plain presses; taking
  // it as a press would toggle an input a third time or end a move that has just begun.
  if (event != nullptr && event->type != GDK_BUTTON_PRESS) return false;
  // A second button during a move ends the move here; moved is still set, so the following release
  // reports STATE_MOVED.
  if (mode == MODE_MOVING) {
    mode = MODE_IDLE;
    return false;
  }
  dropStaleSelection();
  const unsigned int button = event != nullptr ? event->button : 0;
  const unsigned int state = event != nullptr ? event->state : 0;
  grab_focus();
  // The modal grab makes motion and release reach this widget even outside its window.
  if (!has_grab()) add_modal_grab();
  pointer(pressX, pressY);
  // Band is the default mode; the branches below switch to wiring, moving or idle.
  mode = MODE_BAND;
  CircuitContainer* c = shownCircuit();
  if (c == nullptr) {
    update();
    return false;
  }
  int cx = 0, cy = 0;
  mouseToCircuit(pressX, pressY, cx, cy);
  const int area = visual->areaOnComponent(cx, cy);
  int x = 0, y = 0;
  visual->componentToArea(area, cx, cy, x, y);

  if (area == AREA_INPUTS) {
    if (viewOnly) {
      deselectAllAndEmit();
    } else if (CircuitIO* pin = visual->getInputFromPoint(x, y)) {
      // From x 21 on in the input strip, button 1 selects the pin and starts a wire, and button 3
      // only selects it. Nearer the edge, button 1 toggles bit 0 and button 2 sets the value to
      // true.
      if (x >= 21 && (button == 1 || button == 3)) {
        mode = button == 1 ? MODE_WIRING : MODE_IDLE;
        selectOnlyPin(pin);
      } else if (button == 1 || button == 2) {
        deselectAll();
        pin->setValueB(button == 2 ? true : (pin->value & 1u) == 0);
        on_selection_changed();
        // The circuit is recomputed before the relayout, so the new values are painted; returning
        // true ends the handling of this press.
        c->update();
        update();
        on_circuitstate(STATE_VALUES_CHANGED);
        return true;
      }
    }
  } else if (area == AREA_OUTPUTS) {
    if (viewOnly) {
      deselectAllAndEmit();
    } else if (CircuitIO* pin = visual->getOutputFromPoint(x, y)) {
      if (button == 1 || button == 3) selectOnlyPin(pin);
    }
  } else if (area == AREA_INNER) {
    int childArea = 0, ax = 0, ay = 0;
    CircuitChildVisual* child = childAt(x, y, childArea, ax, ay);
    if (child == nullptr) {
      deselectAllAndEmit();
    } else {
      const bool control = (state & GDK_CONTROL_MASK) != 0;
      // Without Ctrl, a single existing selection is replaced when another, unselected child is
      // pressed; two or more selected items stay selected.
      if (!control && selectedVisuals.size() + selectedIOs.size() == 1 && !child->selected)
        deselectAllAndEmit();
      dragX = pressX;
      dragY = pressY;
      // The drag starts at the press point with no offset applied yet.
      appliedX = appliedY = 0;
      if (childArea == AREA_TITLE || childArea == AREA_INNER) {
        if (!child->selected) {
          child->selected = true;
          selectedVisuals.push_front(child);
          on_selection_changed();
        }
        // Only button 1 in a movable widget starts a move; other buttons just select.
        mode = (button == 1 && movable) ? MODE_MOVING : MODE_IDLE;
      } else if (childArea == AREA_INPUTS) {
        if (!viewOnly && (button == 1 || button == 3))
          if (CircuitIO* pin = child->getInputFromPoint(ax, ay)) selectOnlyPin(pin);
      } else if ((childArea & AREA_OUTPUTS) != 0) {
        if (!viewOnly && (button == 1 || button == 3))
          if (CircuitIO* pin = child->getOutputFromPoint(ax, ay)) {
            selectOnlyPin(pin);
            update();
            mode = button == 1 ? MODE_WIRING : MODE_IDLE;
          }
      }
    }
  } else if (area == AREA_TITLE || area == AREA_NONE) {
    // A press on the shown container's own title or outside the box clears the selection.
    deselectAllAndEmit();
  }
  update();
  // Returning false leaves the event to other handlers.
  return false;
}

// dx and dy are the whole offset since the press, and appliedX and appliedY the part already
// applied, so each call adds only the difference. If any visual would go below 0 on an axis, that
// axis is held for this call. Example: a visual at x 5 with dx -10 stays at 5; a later dx of -4
// moves it to 1.
bool CircuitWidget::moveSelectionBy(int dx, int dy) {
  for (auto* v : selectedVisuals) {
    if (static_cast<long long>(v->getPosX()) + dx - appliedX < 0) {
      appliedX = 0;
      dx = 0;
    }
    if (static_cast<long long>(v->getPosY()) + dy - appliedY < 0) {
      appliedY = 0;
      dy = 0;
    }
  }
  // STATE_MOVE_START is sent only at the first real step of a drag; moved stays set until the
  // release sends STATE_MOVED.
  if (!moved) {
    on_circuitstate(STATE_MOVE_START);
    moved = true;
  }
  for (auto* v : selectedVisuals)
    v->setPos(clampPos(static_cast<long long>(v->getPosX()) + dx - appliedX),
              clampPos(static_cast<long long>(v->getPosY()) + dy - appliedY));
  appliedX = dx;
  appliedY = dy;
  return true;
}

bool CircuitWidget::on_my_motion_event(GdkEventMotion*) {
  int px = 0, py = 0;
  pointer(px, py);
  if (mode == MODE_MOVING) dropStaleSelection();
  if (!selectedVisuals.empty() && mode == MODE_MOVING) {
    if (!movable) return true;
    const int dx = clampPos((px - dragX) / zoom);
    const int dy = clampPos((py - dragY) / zoom);
    // Offsets of 3 canvas units or less on both axes are ignored, so a plain click does not move
    // anything.
    if (std::abs(dx) > 3 || std::abs(dy) > 3) moveSelectionBy(dx, dy);
    update();
    return true;
  }
  // Only wiring and band modes draw a rubber line or rectangle; other modes ignore the motion.
  if (mode != MODE_WIRING && mode != MODE_BAND) return true;
  Glib::RefPtr<Gdk::Window> window = get_window();
  if (!window) return true;
  Cairo::RefPtr<Cairo::Context> ctx = window->create_cairo_context();
  // The first motion saves the window; later ones restore it first, so only the latest band is
  // visible. The drawing is in window pixels, like pressX and pressY.
  if (!bandSaved) {
    saveImgBuf(ctx);
    bandSaved = true;
  } else {
    restoreImgBuf(ctx);
  }
  if (mode == MODE_WIRING) {
    ctx->move_to(pressX, pressY);
    ctx->line_to(px, py);
  } else {
    ctx->rectangle(pressX, pressY, px - pressX, py - pressY);
  }
  ctx->set_line_width(2.0);
  ctx->set_source_rgba(0.6, 0.5, 0.0, 0.6);
  ctx->stroke();
  return true;
}

bool CircuitWidget::on_my_release_event(GdkEventButton* event) {
  const unsigned int button = event != nullptr ? event->button : 0;
  remove_modal_grab();
  dropStaleSelection();
  int rx = 0, ry = 0;
  pointer(rx, ry);
  if (bandSaved) {
    // Without a saved copy the whole widget is repainted instead, to remove the band.
    if (!bandBuffer)
      queue_draw();
    else if (Glib::RefPtr<Gdk::Window> window = get_window())
      restoreImgBuf(window->create_cairo_context());
    bandSaved = false;
    if (!viewOnly && mode == MODE_WIRING) {
      tryConnect(rx, ry);
    } else if (mode == MODE_BAND && selectedVisuals.empty() && shownCircuit() != nullptr) {
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      mouseToCircuit(pressX, pressY, x1, y1);
      mouseToCircuit(rx, ry, x2, y2);
      visual->componentToArea(AREA_INNER, x1, y1, x1, y1);
      visual->componentToArea(AREA_INNER, x2, y2, x2, y2);
      int area = 0;
      visual->getVisualFromPoint(x1, y1, x2, y2, area, &selectedVisuals);
      if (!selectedVisuals.empty()) {
        for (auto* v : selectedVisuals) v->selected = true;
        on_selection_changed();
        update();
      }
    }
  } else if (!viewOnly) {
    // Also after a move cut short by Escape or a second button: the positions did change,
    // and the tab books (and marks) a move only on STATE_MOVED.
    if (moved) {
      on_circuitstate(STATE_MOVED);
      moved = false;
    } else if (button == 1 && shownCircuit() != nullptr) {
      int cx = 0, cy = 0, ix = 0, iy = 0;
      mouseToCircuit(rx, ry, cx, cy);
      visual->componentToArea(AREA_INNER, cx, cy, ix, iy);
      int area = 0, ax = 0, ay = 0;
      CircuitChildVisual* child = childAt(ix, iy, area, ax, ay);
      if (child != nullptr && area == AREA_INNER) child->on_inner_click(ax, ay, this);
    }
  }
  // Every release returns the widget to idle, whatever the gesture was.
  mode = MODE_IDLE;
  return false;
}

// ---------------------------------------------------------------- wiring

CircuitIO* CircuitWidget::sourcePinAt(int wx, int wy) {
  int cx = 0, cy = 0, x = 0, y = 0;
  mouseToCircuit(wx, wy, cx, cy);
  const int area = visual->areaOnComponent(cx, cy);
  visual->componentToArea(area, cx, cy, x, y);
  if (area == AREA_INPUTS) return visual->getInputFromPoint(x, y);
  if (area != AREA_INNER) return nullptr;
  int childArea = 0, ax = 0, ay = 0;
  CircuitChildVisual* child = childAt(x, y, childArea, ax, ay);
  if (child == nullptr || (childArea & AREA_OUTPUTS) == 0) return nullptr;
  return child->getOutputFromPoint(ax, ay);
}

// Wire target: an own output (right strip), a child's input pin, or, on empty inner area, the dot
// where an own output's wires end.
CircuitIO* CircuitWidget::targetPinAt(int wx, int wy) {
  int cx = 0, cy = 0, x = 0, y = 0;
  mouseToCircuit(wx, wy, cx, cy);
  const int area = visual->areaOnComponent(cx, cy);
  visual->componentToArea(area, cx, cy, x, y);
  if (area == AREA_OUTPUTS) return visual->getOutputFromPoint(x, y);
  if (area != AREA_INNER) return nullptr;
  int childArea = 0, ax = 0, ay = 0;
  CircuitChildVisual* child = childAt(x, y, childArea, ax, ay);
  if (child == nullptr) return visual->getOutputEndFromPoint(cx, cy);
  if ((childArea & AREA_INPUTS) == 0) return nullptr;
  return child->getInputFromPoint(ax, ay);
}

// Both ends are looked up again from the press and release points. The source must be an own input
// or a direct child's output, the target an own output or a direct child's input, and both must
// have the same width.
void CircuitWidget::tryConnect(int releaseX, int releaseY) {
  CircuitContainer* c = shownCircuit();
  if (c == nullptr) return;
  CircuitIO* src = sourcePinAt(pressX, pressY);
  CircuitIO* tgt = targetPinAt(releaseX, releaseY);
  if (src == nullptr || tgt == nullptr || src == tgt) return;
  const bool srcOk = (src->owner == c && src->ioType == IO_INPUT) ||
                     (src->owner != c && src->owner->parent == c && src->ioType == IO_OUTPUT);
  const bool tgtOk = (tgt->owner == c && tgt->ioType == IO_OUTPUT) ||
                     (tgt->owner != c && tgt->owner->parent == c && tgt->ioType == IO_INPUT);
  if (!srcOk || !tgtOk || src->width != tgt->width) return;
  on_circuitstate(STATE_CONNECT_START);
  // A target that already has a source is left as it is, but the start and end states are still
  // sent and the circuit is recomputed.
  if (tgt->source == nullptr) {
    src->targets.push_back(tgt);
    tgt->source = src;
  }
  CircuitChild::list_push(src->owner);
  c->update();
  update();
  on_circuitstate(STATE_CONNECTED);
}

// ---------------------------------------------------------------- keyboard and focus

bool CircuitWidget::stepPin(bool down, bool swap) {
  // The caller makes sure that selectedIOs holds exactly one pin. Without swap the selection moves
  // to the neighbour pin in the owner's list; with swap the two pins trade places. At either end
  // of the list nothing happens and false is returned.
  CircuitIO* pin = selectedIOs.front();
  CircuitChild* owner = pin->owner;
  if (owner == nullptr) return false;
  auto neighbour = [&](auto& pins) -> bool {
    auto it = std::find(pins.begin(), pins.end(), pin);
    if (it == pins.end()) return false;
    if (down ? it + 1 == pins.end() : it == pins.begin()) return false;
    auto other = down ? it + 1 : it - 1;
    if (swap) {
      std::iter_swap(it, other);
    } else {
      deselectIOs();
      (*other)->selected = true;
      selectedIOs.push_front(*other);
      on_selection_changed();
    }
    return true;
  };
  const bool done =
      pin->ioType == IO_INPUT ? neighbour(owner->inputs) : neighbour(owner->outputs);
  if (done) update();
  return done;
}

bool CircuitWidget::on_my_key_press_event(GdkEventKey* event) {
  if (event == nullptr) return false;
  dropStaleSelection();
  const unsigned int key = event->keyval;
  // Escape releases the grab and ends any mode; a move already made is still reported at the next
  // release.
  if (key == GDK_Escape) {
    if (has_grab()) remove_modal_grab();
    mode = MODE_IDLE;
  }
  if (movable && !viewOnly && !selectedVisuals.empty()) {
    // Arrow keys move the selected visuals by 10 units, or by 1 with Alt held. Any other key is
    // consumed while visuals are selected.
    const int step = (event->state & GDK_MOD1_MASK) != 0 ? 1 : 10;
    int dx = 0, dy = 0;
    switch (key) {
      case GDK_Left: dx = -step; break;
      case GDK_Up: dy = -step; break;
      case GDK_Right: dx = step; break;
      case GDK_Down: dy = step; break;
      default: return true;
    }
    // Each key press is booked as one complete move, start and end.
    on_circuitstate(STATE_MOVE_START);
    for (auto* v : selectedVisuals)
      v->setPos(clampPos(static_cast<long long>(v->getPosX()) + dx),
                clampPos(static_cast<long long>(v->getPosY()) + dy));
    on_circuitstate(STATE_MOVED);
    update();
    return true;
  }
  if (selectedIOs.size() == 1 && (key == GDK_Up || key == GDK_Down))
    return stepPin(key == GDK_Down, (event->state & GDK_SHIFT_MASK) != 0);
  return false;
}

bool CircuitWidget::on_focus(Gtk::DirectionType direction) {
  // An already focused widget lets Tab move the focus on and keeps it for other directions; an
  // unfocused one takes it.
  if (has_focus()) {
    if (direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_TAB_BACKWARD)
      return Gtk::DrawingArea::on_focus(direction);
    return true;
  }
  grab_focus();
  return false;
}
