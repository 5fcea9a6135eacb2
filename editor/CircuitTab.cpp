/*
 * Runs one editor tab: a toplevel circuit, the canvas widget that draws it, a toolbar with back
 * button, move toggle and clock controls, and the tool windows opened from the tab. Loading builds
 * a new circuit and hands it to adoptCircuit, which swaps circuit, visual and signal connections
 * in a fixed order. Embedded views push the current visual onto viewStack and show a sub-circuit,
 * and closing pops them again. The clock drives one chosen input through a Glib timeout held in
 * timer. Zoom and clock settings are written into the circuit's extra properties so that they
 * travel with the circuit.
 */
#include "editor/CircuitTab.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <locale>
#include <memory>
#include <sstream>
#include <vector>

#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "editor/GeneralUndoItem.h"
#include "model/ToplevelCircuit.h"
#include "editor/SubwindowFactory.h"
#include "editor/TabHost.h"

namespace {

// Escapes text for Pango markup; used wherever a file or circuit name goes into a markup dialog,
// tooltip or infobar.
std::string escaped(const std::string& text) { return Glib::Markup::escape_text(text).raw(); }

// An empty tail always matches; for "a.cir" and ".cir" the comparison starts at index 1 of the
// text.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Messages need a parent; without a main window the text still reaches the error stream.
void tellUser(const std::string& title, const std::string& text) {
  if (TabHost* host = TabHost::get())
    App::message(title, text, "", host->hostWindow());
  else
    std::cerr << title << ": " << text << std::endl;
}

}  // namespace

// heldDigit -1 means no digit key is held; the undo manager is keyed by this tab's getTabId, and
// shownCircuit starts as the toplevel circuit.
CircuitTab::CircuitTab(Gtk::Label* label, Glib::RefPtr<Gtk::UIManager> uiManager)
    : Gtk::VBox(false, 0),
      tabLabel(label),
      heldDigit(-1),
      uiManager(uiManager),
      clockCheck("Takt (ms): "),
      clockSpin(10, 0),
      toolbarBox(false, 0),
      backButton(Gtk::Stock::GO_BACK),
      pathLabel("-", 0.5, 0.5, false),
      moveImage(App::etc_lumox_path + "/move.png"),
      noMoveImage(App::etc_lumox_path + "/nomove.png"),
      circuit(new ToplevelCircuit()),
      shownCircuit(circuit),
      visual(new ToplevelCircuitVisual(circuit)),
      widget(false, visual),
      undoManager(10, getTabId()),
      modified(false),
      editActive(true) {
  // The callback gets its tab at once; its circuit is only set later, by startClock or
  // adoptCircuit.
  timer.tab = this;

  toolbar.set_toolbar_style(Gtk::TOOLBAR_ICONS);
  toolbarBox.pack_start(toolbar, Gtk::PACK_EXPAND_WIDGET, 0);
  pathItem.add(pathLabel);
  toolbar.append(pathItem);
  backButton.set_sensitive(false);
  backButton.signal_clicked().connect(sigc::mem_fun(*this, &CircuitTab::on_Back), true);
  toolbar.append(backButton);
  moveButton.set_icon_widget(moveImage);
  moveButton.signal_toggled().connect(sigc::mem_fun(*this, &CircuitTab::on_action_MoveActivate),
                                      true);
  toolbar.append(moveButton);
  toolbar.append(*Gtk::manage(new Gtk::SeparatorToolItem()));
  // The toggle is switched on only after its handler is connected, so on_action_MoveActivate runs
  // once and sets editActive and widget.movable to match.
  moveButton.set_active(true);
  moveImage.show();
  noMoveImage.show();

  widget.signal_circuitstate.connect(sigc::mem_fun(*this, &CircuitTab::on_circuitstate));
  connectCircuit();

  // The default of 1000 ms is set before the value handler is connected, so it is not written into
  // the circuit's clock_intervall.
  clockSpin.set_range(20, 5000);
  clockSpin.set_increments(10, 100);
  clockSpin.set_value(1000);
  clockCombo.signal_changed().connect(sigc::mem_fun(*this, &CircuitTab::on_clock_changed), true);
  clockSpin.signal_value_changed().connect(
      sigc::mem_fun(*this, &CircuitTab::on_clock_scale_changed), true);
  clockCheck.signal_clicked().connect(sigc::mem_fun(*this, &CircuitTab::on_clock_activate), true);

  // Gtk::manage lets the box and the tool item be owned and freed by the containers they are added
  // to.
  Gtk::HBox* clockBox = Gtk::manage(new Gtk::HBox(false, 0));
  clockBox->pack_start(clockCheck, Gtk::PACK_SHRINK);
  clockBox->pack_start(clockCombo, Gtk::PACK_SHRINK);
  clockBox->pack_start(clockSpin, Gtk::PACK_SHRINK);
  Gtk::ToolItem* clockItem = Gtk::manage(new Gtk::ToolItem());
  clockItem->add(*clockBox);
  toolbar.append(*clockItem);
  clockBox->set_tooltip_markup(
      "<b>Takt-Geber</b>\nLegen Sie ein Taktsignal auf einen beliebigen Eingang der Schaltung.");

  scrolledWindow.set_shadow_type(Gtk::SHADOW_IN);
  scrolledWindow.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scrolledWindow.set_border_width(0);
  scrolledWindow.add(widget);
  pack_end(scrolledWindow, Gtk::PACK_EXPAND_WIDGET, 0);
  pack_start(toolbarBox, Gtk::PACK_SHRINK, 0);

  // Drop targets come from the host, so a tab without a host accepts no drops.
  if (TabHost* host = TabHost::get())
    widget.drag_dest_set(host->dropTargets(), Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);

  show_all_children();
}

// The clock is stopped first, while the circuit still exists to take its input back to 0. The idle
// reaper is disconnected before pending windows are deleted, so it cannot run on a dead tab. The
// timer and the circuit signals are cut before the circuit is deleted, and the widget lets go of
// the visual before the visual is deleted. The outer visuals kept on viewStack go last.
CircuitTab::~CircuitTab() {
  stopClock();
  closeSubwindows(TabSubwindow::SUBWINDOW_ALL);
  reapConnection.disconnect();
  deleteClosedSubwindows();
  timer.connection.disconnect();
  timer.circuit = nullptr;
  inputsConnection.disconnect();
  notificationConnection.disconnect();
  delete circuit;
  circuit = nullptr;
  shownCircuit = nullptr;
  widget.deselectAll();
  widget.setVisual(nullptr);
  delete visual;
  visual = nullptr;
  while (!viewStack.empty()) {
    delete viewStack.back();
    viewStack.pop_back();
  }
}

// The tab's address serves as its id, so it is unique only among tabs alive at the same time.
std::uint64_t CircuitTab::getTabId() const {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
}

// Connects only a connection that is not already live, so calling it again after clear or
// adoptCircuit adds no second handler.
void CircuitTab::connectCircuit() {
  if (!inputsConnection.connected())
    inputsConnection =
        circuit->signal_inputs_changed.connect(sigc::mem_fun(*this, &CircuitTab::on_clock_menu));
  if (!notificationConnection.connected())
    notificationConnection = circuit->signal_notification.connect(
        sigc::mem_fun(*this, &CircuitTab::on_circuit_notification));
}

// ---- refresh and state ----

void CircuitTab::updateAll() {
  // Redraws the canvas, then each open tool window, then the host's menus and buttons.
  widget.update();
  for (TabSubwindow* window : subwindows) window->updateAll();
  if (TabHost* host = TabHost::get()) host->updateUI();
}

// Marks the tab label by appending " *" and unmarks it by cutting the last two characters: "a.cir"
// becomes "a.cir *" and then "a.cir" again. The undo manager is told about the saved state on
// every call with false, even when the flag did not change.
void CircuitTab::changed(bool flag) {
  if (flag != modified) {
    modified = flag;
    if (tabLabel) {
      const std::string text = tabLabel->get_text().raw();
      const bool marked = !text.empty() && text.back() == '*';
      if (flag) {
        if (!marked) tabLabel->set_text(text + " *");
      } else if (marked && text.size() >= 2) {
        tabLabel->set_text(text.substr(0, text.size() - 2));
      }
    }
  }
  if (!flag) undoManager.setSaved();
}

// A tab counts as new while it is unmodified and has no file name.
bool CircuitTab::isNew() { return !modified && circuit->fileName.empty(); }

std::string CircuitTab::getCurrentUndoAction() { return undoManager.getCurrentAction(); }

void CircuitTab::tabActivate() {}

// ---- files ----

bool CircuitTab::command_open(const std::string& path) {
  // An empty path starts a new circuit: the undo history restarts with the empty state as its only
  // step.
  if (path.empty()) {
    undoManager.clear();
    bookUndoStep("Neue Schaltung");
    changed(false);
    return true;
  }
  // openFile leaves the current circuit untouched when loading fails, so nothing has to be undone
  // here.
  if (!openFile(path)) return false;
  // The host's step timer is held until the loaded circuit is named, booked as the first undo step
  // and redrawn.
  if (TabHost* host = TabHost::get()) host->stopStepTimer();
  const std::string base = Glib::path_get_basename(path);
  circuit->fileName = path;
  circuit->name = base;
  if (tabLabel) {
    tabLabel->set_text(base);
    tabLabel->set_tooltip_text(path);
  }
  undoManager.clear();
  bookUndoStep("Schaltung geladen");
  changed(false);
  updateAll();
  if (TabHost* host = TabHost::get()) host->startStepTimer();
  return true;
}

// Loads into a separate circuit that carries over the current name and file name; on a read
// failure that circuit is deleted and the tab stays as it was. A get that throws ends the settings
// reads there: values read before it are kept, later ones keep their defaults.
bool CircuitTab::openFile(const std::string& path) {
  ToplevelCircuit* fresh = new ToplevelCircuit();
  fresh->name = circuit->name;
  fresh->fileName = circuit->fileName;
  if (!fresh->loadFile(path)) {
    delete fresh;
    return false;
  }
  // Read the stored page settings before any control handler writes into them.
  bool planShow = false, planOver = false, clockActive = false;
  double planAlpha = 0.2, planScale = 1.0, zoom = 1.0;
  int planX = 0, planY = 0, clockInterval = 1000;
  std::string planFile, clockInput;
  try {
    Complex2* plan = fresh->properties.get_complex("plan");
    if (plan) {
      planShow = plan->get_bool("show");
      planOver = plan->get_bool("over");
      planAlpha = plan->get_double("alpha");
      planScale = plan->get_double("scale");
      planY = plan->get_int("y");
      planX = plan->get_int("x");
      planFile = plan->get_string("file");
    }
    zoom = fresh->extra->get_double("zoom");
    clockActive = fresh->extra->get_bool("clock_active");
    clockInput = fresh->extra->get_string("clock_input");
    clockInterval = fresh->extra->get_int("clock_intervall");
  } catch (const std::string& text) {
    std::cerr << "Beim Lesen der Einstellungen von " << path << ": " << text << std::endl;
  }

  // After the swap the controls fire their handlers against the new circuit. With clock_active
  // set, checking the box finds the combo still empty and starts nothing; setting the input then
  // starts the clock, and setting the spin value restarts it with the stored interval.
  adoptCircuit(fresh);
  widget.setPlan(planFile, planX, planY, planScale, planAlpha, planOver, planShow);
  widget.setZoom(zoom);
  clockCheck.set_active(clockActive);
  clockCombo.set_active_text(clockInput);
  clockSpin.set_value(clockInterval);
  // Brings the loaded circuit's values up to date once all page settings are in place.
  circuit->update();
  return true;
}

// Closes the embedded views and stops the clock and tool windows while the old circuit still
// exists. The widget gets the new visual before the old one is deleted, so it never holds a freed
// visual, and the old visual goes before its circuit. on_clock_menu then fills the emptied combo
// from the new circuit's inputs; with nothing chosen, it stops the clock.
void CircuitTab::adoptCircuit(ToplevelCircuit* fresh) {
  closeContainerView(true);
  stopClock();
  closeSubwindows(TabSubwindow::SUBWINDOW_ALL);
  widget.clear();
  // Emptied while the old circuit still takes what its handler stores.
  clockCombo.remove_all();

  ToplevelCircuit* old = circuit;
  ToplevelCircuitVisual* oldVisual = visual;
  inputsConnection.disconnect();
  notificationConnection.disconnect();
  circuit = fresh;
  shownCircuit = fresh;
  visual = new ToplevelCircuitVisual(fresh);
  widget.setVisual(visual);
  timer.circuit = fresh;
  delete oldVisual;
  delete old;
  connectCircuit();
  widget.on_selection_changed();
  on_clock_menu();
}

bool CircuitTab::saveFile(const std::string& path) { return circuit->saveFile(path); }

// Without a file name the user picks one. Cancel empties the target, and an empty name shows the
// dialog again. ".cir" is appended when missing, so "plan" is checked and saved as "plan.cir". An
// existing file needs a yes to the tab's own question, which is why the dialog's overwrite check
// is off; a no shows the dialog again.
bool CircuitTab::command_save() {
  std::string target = circuit->fileName;
  if (target.empty()) {
    const Glib::ustring title = "Schaltung speichern...";
    std::unique_ptr<Gtk::FileChooserDialog> dialog(
        TabHost::get() ? new Gtk::FileChooserDialog(TabHost::get()->hostWindow(), title,
                                                    Gtk::FILE_CHOOSER_ACTION_SAVE)
                       : new Gtk::FileChooserDialog(title, Gtk::FILE_CHOOSER_ACTION_SAVE));
    dialog->set_current_folder(App::cir_path);
    dialog->set_do_overwrite_confirmation(false);
    dialog->add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    dialog->add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_OK);
    Gtk::FileFilter filter;
    filter.set_name("Schaltungen (*.cir)");
    filter.add_pattern("*.cir");
    dialog->add_filter(filter);
    for (;;) {
      if (dialog->run() != Gtk::RESPONSE_OK) {
        target.clear();
        break;
      }
      target = dialog->get_filename();
      if (target.empty()) continue;
      if (!endsWith(target, ".cir")) target += ".cir";
      if (FileNotExists(target)) break;
      if (App::question("Datei existiert bereits",
                        "Die unten genannte Datei existiert bereits.\nSoll Sie überschrieben werden?",
                        escaped(target), *dialog))
        break;
    }
    dialog->hide();
  }
  // On cancel or a failed write the label, name and file name stay as they were.
  if (target.empty()) return false;
  if (!circuit->saveFile(target)) return false;
  const std::string base = Glib::path_get_basename(target);
  if (tabLabel) {
    tabLabel->set_text(base);
    tabLabel->set_tooltip_text(target);
  }
  circuit->name = base;
  circuit->fileName = target;
  changed(false);
  updateAll();
  return true;
}

// Clears the file name so that command_save asks for one. command_save sets it only on success, so
// any failure or cancel brings back the previous name.
bool CircuitTab::command_save_as() {
  const std::string previous = circuit->fileName;
  circuit->fileName.clear();
  const bool result = command_save();
  if (circuit->fileName.empty()) circuit->fileName = previous;
  return result;
}

// True when there is nothing to lose or the user chose to discard; cancelling or closing the
// dialog gives false.
bool CircuitTab::askSave() {
  if (!modified) return true;
  const Glib::ustring text =
      "<b>Die Schaltung wurde geändert</b>\n\nSollen die Änderungen verworfen werden?";
  std::unique_ptr<Gtk::MessageDialog> dialog(
      TabHost::get() ? new Gtk::MessageDialog(TabHost::get()->hostWindow(), text, true,
                                              Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true)
                     : new Gtk::MessageDialog(text, true, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE,
                                            true));
  dialog->add_button("Änderungen verwerfen", Gtk::RESPONSE_YES);
  dialog->add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  // Enter must not throw the work away.
  dialog->set_default_response(Gtk::RESPONSE_CANCEL);
  dialog->show_all_children();
  dialog->set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  const int response = dialog->run();
  dialog->hide();
  return response == Gtk::RESPONSE_YES;
}

void CircuitTab::command_reload() {
  const std::string file = circuit->fileName;
  if (file.empty()) {
    tellUser("Zurücksetzen nicht möglich",
             "Die Schaltung wurde bisher nicht gespeichert, ein Zurücksetzen ist daher nicht "
             "möglich.");
    return;
  }
  if (modified) {
    const std::string title = "Soll die Schaltung neu geladen werden?";
    const std::string text = "Alle ungesicherten Änderungen werden verloren gehen.";
    TabHost* host = TabHost::get();
    const bool yes = host ? App::question(title, text, escaped(file), host->hostWindow())
                          : App::question(title, text, escaped(file));
    if (!yes) return;
  }
  // A file that cannot be read leaves the page as it is; the loader has said why.
  command_open(file);
  updateAll();
}

// Empties the circuit in place and keeps the same circuit and toplevel visual objects, unlike
// adoptCircuit; the widget is handed the visual again after its own clear.
void CircuitTab::clear() {
  closeContainerView(true);
  stopClock();
  closeSubwindows(TabSubwindow::SUBWINDOW_ALL);
  widget.clear();
  circuit->clear();
  // Clearing dropped the page's listener of the circuit's inputs.
  connectCircuit();
  widget.setVisual(visual);
  widget.on_selection_changed();
  on_clock_menu();
  updateAll();
}

// ---- embedded views ----

void CircuitTab::setBackTooltip(const std::string& markup) {
  // An empty markup removes the tooltip through the C call with a null markup.
  if (markup.empty())
    gtk_widget_set_tooltip_markup(GTK_WIDGET(backButton.gobj()), nullptr);
  else
    backButton.Gtk::Widget::set_tooltip_markup(markup);
}

// Opens only a sub-circuit whose parent chain reaches the circuit now shown, or that is that
// circuit. The current visual is kept on viewStack and the sub-circuit becomes shownCircuit, so
// keys and tables now act on it.
void CircuitTab::openContainerView(EditableCircuit* sub) {
  if (!sub) return;
  bool inside = false;
  for (CircuitChild* c = sub; c; c = c->parent)
    if (c == shownCircuit) {
      inside = true;
      break;
    }
  if (!inside) return;
  widget.deselectAll();
  ToplevelCircuitVisual* subVisual = new ToplevelCircuitVisual(sub);
  widget.setVisual(subVisual);
  viewStack.push_back(visual);
  visual = subVisual;
  shownCircuit = sub;
  setBackTooltip("<b>Eingebetteten Modus schließen</b>\nAktuelle Komponente: \n" +
                 escaped(sub->getNameRecursive(true)));
  pathLabel.set_text(">" + sub->getNameRecursive(false));
  backButton.set_sensitive(true);
  updateAll();
}

// With all false, one level is popped, as for the back button; with all true, views are popped
// down to the toplevel. Each inner visual is deleted only after the widget shows the outer one.
void CircuitTab::closeContainerView(bool all) {
  widget.deselectAll();
  while (!viewStack.empty()) {
    ToplevelCircuitVisual* inner = visual;
    visual = viewStack.back();
    viewStack.pop_back();
    widget.setVisual(visual);
    shownCircuit = visual->circuit;
    delete inner;
    if (!all) break;
  }
  if (viewStack.empty()) {
    backButton.set_sensitive(false);
    setBackTooltip("");
    pathLabel.set_text("");
  } else {
    setBackTooltip("<b>Eingebetteten Modus schließen</b>\n" +
                   escaped(shownCircuit->getNameRecursive(false)));
    pathLabel.set_text(">" + shownCircuit->getNameRecursive(false));
  }
  updateAll();
}

void CircuitTab::on_Back() { closeContainerView(false); }

// ---- tool windows ----

void CircuitTab::openViewWindow(CircuitContainer* container) {
  if (!container) return;
  SubwindowFactory* factory = SubwindowFactory::get();
  if (!factory) return;
  TabSubwindow* window = factory->createViewWindow(*this, container);
  subwindows.push_back(window);
  window->show();
}

void CircuitTab::command_diagram() {
  SubwindowFactory* factory = SubwindowFactory::get();
  if (!factory) return;
  TabSubwindow* window = factory->createDiagramWindow(*this, circuit);
  subwindows.push_back(window);
  window->updateAll();
  window->show();
}

void CircuitTab::openTableWindow(CircuitChild* child) {
  if (!child) return;
  if (child->outputs.empty()) {
    tellUser("Keine Wertetabelle",
             "Für eine Komponenten ohne Ausgänge wird keine Wertetabelle angezeigt.");
    return;
  }
  // Ten input pins still get a table; eleven or more are refused.
  if (child->getInputPinCount() > 10) {
    tellUser("Keine Wertetabelle",
             "Für Komponenten mit mehr als 10 Pins am Eingang wird keine Wertetabelle angezeigt. "
             "Das wäre eine riesige Tabelle!");
    return;
  }
  SubwindowFactory* factory = SubwindowFactory::get();
  if (!factory) return;
  TabSubwindow* window = factory->createTableWindow(*this, child);
  subwindows.push_back(window);
  window->updateAll();
  window->show();
}

void CircuitTab::command_table() {
  // One selected element gives its table and no selection gives the shown circuit's table; with
  // several selected, nothing happens.
  if (widget.selectedVisuals.size() == 1)
    openTableWindow(widget.selectedVisuals.front()->getObj());
  else if (widget.selectedVisuals.empty())
    openTableWindow(shownCircuit);
}

void CircuitTab::command_show() {
  // Taken first: the list is the canvas's, and a dead entry is not read.
  std::vector<CircuitContainer*> containers;
  for (CircuitChildVisual* v : widget.selectedVisuals)
    if (v && v->elementAlive())
      if (CircuitContainer* container = dynamic_cast<CircuitContainer*>(v->getObj()))
        containers.push_back(container);
  for (CircuitContainer* container : containers) openViewWindow(container);
  widget.on_selection_changed();
  updateAll();
}

// Each window leaves the list before it is hidden and deleted, so the list never holds a freed
// window; windows already closed are reaped first.
void CircuitTab::closeSubwindows(TabSubwindow::SUBWINDOW_TYPE type) {
  widget.update();
  deleteClosedSubwindows();
  for (auto it = subwindows.begin(); it != subwindows.end();) {
    TabSubwindow* window = *it;
    if (type == TabSubwindow::SUBWINDOW_ALL || window->type == type) {
      it = subwindows.erase(it);
      window->hide();
      delete window;
    } else {
      ++it;
    }
  }
}

// The window is only hidden here and queued; it is deleted later by the idle handler, after this
// call has returned.
void CircuitTab::on_subwindow_close(TabSubwindow* window) {
  auto it = std::find(subwindows.begin(), subwindows.end(), window);
  if (it == subwindows.end()) return;  // not ours, or already on its way out
  subwindows.erase(it);
  window->hide();
  closedSubwindows.push_back(window);
  // One idle callback serves any number of closed windows; on_reap_closed returns false, so it
  // runs once and is removed.
  if (!reapConnection.connected())
    reapConnection = Glib::signal_idle().connect(sigc::mem_fun(*this, &CircuitTab::on_reap_closed));
}

void CircuitTab::deleteClosedSubwindows() {
  while (!closedSubwindows.empty()) {
    delete closedSubwindows.front();
    closedSubwindows.pop_front();
  }
}

bool CircuitTab::on_reap_closed() {
  deleteClosedSubwindows();
  return false;
}

// ---- zoom, edit mode, reactions ----

void CircuitTab::command_zoom(ZOOM_ACTION action) {
  switch (action) {
    case ZOOM_IN:
      widget.zoomIn();
      break;
    case ZOOM_OUT:
      widget.zoomOut();
      break;
    case ZOOM_100:
      widget.setZoom(1.0);
      break;
  }
  // The zoom goes into the circuit's extra properties after each change, so it is saved with the
  // file, but the tab is not marked as modified.
  circuit->extra->set_double("zoom", widget.zoom);
}

void CircuitTab::on_action_MoveActivate() {
  const bool active = moveButton.get_active();
  moveButton.set_icon_widget(active ? moveImage : noMoveImage);
  (active ? moveImage : noMoveImage).show();
  editActive = active;
  widget.movable = active;
  if (TabHost* host = TabHost::get()) {
    host->updateUI();
    host->update_paste_status();
  }
}

// An error stops the clock and shows the message with CircuitChild::timeoutDelta in a warning bar.
// The classic locale keeps the number free of digit grouping. Every other code only refreshes the
// views.
void CircuitTab::on_circuit_notification(int code, const std::string& text, void*) {
  if (code == NOTIFY_ERROR) {
    stopClock();
    if (TabHost* host = TabHost::get()) {
      std::ostringstream markup;
      markup.imbue(std::locale::classic());
      markup << "<b>" << escaped(text) << " (" << CircuitChild::timeoutDelta
             << ")</b>\nDie Schaltung nimmt keinen <a href=\"lumox:help:circ\">stabilen "
                "Zustand</a> an.";
      host->open_infobar(Gtk::MESSAGE_WARNING, markup.str(), false);
    }
    return;
  }
  updateAll();
}

// Moves and new connections each book an undo step and mark the tab as modified; changed values
// only refresh the views.
void CircuitTab::on_circuitstate(int state) {
  switch (state) {
    case STATE_VALUES_CHANGED:
      updateAll();
      break;
    case STATE_MOVED:
      bookUndoStep("Komponente bewegen");
      changed(true);
      if (TabHost* host = TabHost::get()) host->updateUI();
      break;
    case STATE_CONNECTED:
      bookUndoStep("Verbindungen");
      changed(true);
      if (TabHost* host = TabHost::get()) host->updateUI();
      break;
    default:
      break;
  }
}

// The step records the state when it is made; when nothing was written it is dropped, so the
// history gets no empty step.
void CircuitTab::bookUndoStep(const std::string& action) {
  GeneralUndoItem* step = new GeneralUndoItem(action, this, undoManager);
  if (!step->written) {
    delete step;
    return;
  }
  undoManager.addItem(step);
}

// Before undoing, it records the names of the embedded views from the innermost outward and drops
// the toplevel's name: with T > A > B shown, [B, A, T] becomes [B, A]. After a successful undo, A
// and then B are looked up in the circuit shown at that moment and opened, so each opened view is
// where the next name is searched.
void CircuitTab::command_undo() {
  std::list<std::string> names;  // innermost first
  names.push_back(visual->circuit->name);
  for (auto it = viewStack.rbegin(); it != viewStack.rend(); ++it)
    names.push_back((*it)->circuit->name);
  names.pop_back();

  bool saved = false;
  if (undoManager.undo(saved)) {
    // saved tells whether the state reached is the one last saved.
    changed(!saved);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      CircuitChild* found = shownCircuit->findChildByName(*it);
      if (EditableCircuit* sub = dynamic_cast<EditableCircuit*>(found)) openContainerView(sub);
    }
  }
  updateAll();
}

// ---- tab clock ----

int CircuitTab::getClockMs() {
  // Reads the entry's text, so a number typed but not yet taken by the spin button counts too.
  std::istringstream in(clockSpin.get_text().raw());
  in.imbue(std::locale::classic());
  double ms = 0;
  if (!(in >> ms)) ms = 0;
  // Text that does not parse, values below 20 and NaN all give 20; very large values give INT_MAX,
  // and fractions are cut, so "1500.7" gives 1500.
  if (!(ms >= 20)) return 20;
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(ms);
}

// An empty input starts nothing. Switching to another input sets the previous one back to 0, and
// any running timeout is replaced rather than added to.
void CircuitTab::startClock(const std::string& input, int ms) {
  if (input.empty()) return;
  const std::string previous = timer.input;
  timer.input = input;
  if (!previous.empty() && previous != input) circuit->setInput(previous, 0);
  timer.connection.disconnect();
  timer.interval = ms;
  timer.circuit = circuit;
  timer.tab = this;
  timer.connection = Glib::signal_timeout().connect(
      sigc::mem_fun(timer, &TimerCallback::timer_callback), static_cast<unsigned int>(ms < 1 ? 1 : ms));
  updateAll();
}

void CircuitTab::stopClock() {
  // Leaves the driven input at 0. Setting the check to false clicks it, so on_clock_activate
  // stores clock_active as false and calls stopClock again; that call stops there, because the
  // check is already off.
  if (!timer.input.empty()) circuit->setInput(timer.input, 0);
  timer.connection.disconnect();
  if (clockCheck.get_active()) clockCheck.set_active(false);
  updateAll();
}

// Refills the combo with the current inputs and keeps the chosen name if an input still has it;
// otherwise the clock is stopped.
void CircuitTab::on_clock_menu() {
  const std::string chosen = clockCombo.get_active_text().raw();
  clockCombo.remove_all();
  bool found = false;
  for (CircuitInput* in : circuit->inputs) {
    clockCombo.append(in->name);
    if (!chosen.empty() && in->name == chosen) found = true;
  }
  if (found)
    clockCombo.set_active_text(chosen);
  else
    stopClock();
}

void CircuitTab::on_clock_changed() {
  const std::string chosen = clockCombo.get_active_text().raw();
  circuit->extra->set_string("clock_input", chosen);
  if (clockCheck.get_active()) startClock(chosen, getClockMs());
}

void CircuitTab::on_clock_scale_changed() {
  // The spin value is stored, but the running clock uses getClockMs, which reads the entry text.
  circuit->extra->set_int("clock_intervall", static_cast<int>(clockSpin.get_value()));
  if (clockCheck.get_active()) startClock(clockCombo.get_active_text().raw(), getClockMs());
}

void CircuitTab::on_clock_activate() {
  const bool active = clockCheck.get_active();
  circuit->extra->set_bool("clock_active", active);
  if (active)
    startClock(clockCombo.get_active_text().raw(), getClockMs());
  else
    stopClock();
}

// ---- keyboard inputs ----

CircuitIO* CircuitTab::getInputFromKey(unsigned int keyval) {
  // Only keyvals from 0x41 to 0x7A are looked at, so digit keys never pick an input. A name
  // matches when its first character is the key's lower-case letter or that letter less 32, so 'a'
  // (0x61) also matches 'A' (0x41). With a digit held, the second character must be that digit, so
  // holding 3 and pressing a picks "a3…". The first match in input order wins.
  if (keyval < 0x41 || keyval > 0x7A || !shownCircuit) return nullptr;
  const unsigned int c = gdk_keyval_to_lower(keyval);
  for (CircuitInput* in : shownCircuit->inputs) {
    const std::string& n = in->name;
    if (n.empty()) continue;
    const unsigned int first = static_cast<unsigned char>(n[0]);
    if (first != c && first != c - 32) continue;
    if (heldDigit >= 0 && (n.size() < 2 || n[1] != static_cast<char>('0' + heldDigit))) continue;
    return in;
  }
  return nullptr;
}

namespace {
// Hardware keycodes 10 to 18 become digits 1 to 9 and 19 becomes 0; they do not depend on the
// keyval, which Shift changes.
bool isDigitRow(guint16 keycode) { return keycode >= 10 && keycode <= 19; }
}  // namespace

// With Shift the input flips and stays. Without Shift it goes to 1 until the key is released, and
// a repeat while it is already 1 is consumed without an update. Keys matching no input go on to
// the normal handling.
bool CircuitTab::on_key_press_event(GdkEventKey* event) {
  if (isDigitRow(event->hardware_keycode))
    heldDigit = event->hardware_keycode == 19 ? 0 : event->hardware_keycode - 9;
  CircuitIO* pin = getInputFromKey(event->keyval);
  if (!pin) return Gtk::VBox::on_key_press_event(event);
  unsigned short value;
  if (event->state & GDK_SHIFT_MASK) {
    value = pin->value == 0 ? 1 : 0;
  } else {
    if (pin->value == 1) return true;
    value = 1;
  }
  pin->setValue(value);
  shownCircuit->update();
  updateAll();
  return true;
}

// A release without Shift takes the input back to 0. Releasing a digit-row key clears heldDigit;
// digit keys never match an input, so that release is never cut short.
bool CircuitTab::on_key_release_event(GdkEventKey* event) {
  CircuitIO* pin = getInputFromKey(event->keyval);
  if (pin && !(event->state & GDK_SHIFT_MASK)) {
    if (pin->value != 0) {
      pin->setValue(0);
      shownCircuit->update();
      updateAll();
    }
    return true;
  }
  if (isDigitRow(event->hardware_keycode)) heldDigit = -1;
  return Gtk::VBox::on_key_release_event(event);
}
