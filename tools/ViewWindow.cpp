/*
 * A window that shows one container through its own visual and canvas, with actions for zoom,
 * recomputation, nested views and truth tables. The constructor wires actions, the UI layout,
 * signals and widgets. Selection changes drive the status bar and the sensitivity of the Show
 * action. updateAll only relays out the canvas, while Refresh recomputes the selected elements or
 * the whole container. Every action works on the live selection, taken through selectedElements,
 * never on stale visuals.
 */
#include "tools/ViewWindow.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtkmain.h>

#include <iostream>
#include <string>
#include <vector>

#include <gtkmm/menu.h>
#include <gtkmm/stock.h>
#include <gtkmm/toolbar.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "editor/CircuitVisual.h"
#include "model/CircuitContainer.h"

namespace {

// The action names here must match those added to the action group in the constructor; "/ToolBar"
// and "/PopupMenu" are looked up by these names.
const char* const kUi =
    "<ui>"
    "  <toolbar name='ToolBar'>"
    "    <toolitem action='Refresh'/>"
    "    <separator/>"
    "    <toolitem action='ZoomIn'/>"
    "    <toolitem action='ZoomOut'/>"
    "    <toolitem action='Zoom100'/>"
    "  </toolbar>"
    "  <popup name='PopupMenu'>"
    "    <menuitem action='Show'/>"
    "    <menuitem action='Table'/>"
    "  </popup>"
    "</ui>";

// The elements of the selection, in its order. The tab may have deleted some of them since the
// canvas last looked; those are left out, and nothing of theirs is read.
std::vector<CircuitChild*> selectedElements(CircuitWidget& widget) {
  std::vector<CircuitChild*> elements;
  for (CircuitChildVisual* v : widget.selectedVisuals)
    if (v != nullptr && v->elementAlive()) elements.push_back(v->getObj());
  return elements;
}

// An element without the property yields an empty string, so the status text then shows empty
// parentheses.
std::string description(CircuitChild& element) {
  try {
    return element.properties.get_string("description");
  } catch (const std::string&) {
    return std::string();
  }
}

}  // namespace

// The visual is declared before the widget, so it already exists when the widget is constructed
// around it.
ViewWindow::ViewWindow(CircuitTab& tab, CircuitContainer* container)
    : Updatable(tab, container, SUBWINDOW_VIEW),
      viewContext(0),
      visual(new CircuitContainerVisual(container, nullptr)),
      widget(true, visual),
      toolbarBox(false, 0),
      mainBox(false, 3),
      areaBox(false, 3),
      statusContext(0) {
  set_title(App::name + " | " + container->getNameRecursive(true));
  set_default_size(500, 300);

  // The true argument runs these handlers after the canvas's own, so the canvas has updated its
  // selection before the popup or Show reads it.
  widget.signal_button_release_event().connect(sigc::mem_fun(*this, &ViewWindow::on_popup_menu),
                                               true);
  widget.signal_button_press_event().connect(sigc::mem_fun(*this, &ViewWindow::on_doubleclick),
                                             true);
  widget.signal_selection_changed.connect(sigc::mem_fun(*this, &ViewWindow::on_selection_changed));
  signal_key_release_event().connect(sigc::mem_fun(*this, &ViewWindow::on_my_key_release_event),
                                     true);

  actionGroup = Gtk::ActionGroup::create("");
  actionGroup->add(Gtk::Action::create("ZoomIn", Gtk::Stock::ZOOM_IN, "", "Anzeige vergrößern"),
                   Gtk::AccelKey("plus"), sigc::mem_fun(*this, &ViewWindow::on_action_ZoomIn));
  actionGroup->add(Gtk::Action::create("ZoomOut", Gtk::Stock::ZOOM_OUT, "", "Anzeige verkleinern"),
                   Gtk::AccelKey("minus"), sigc::mem_fun(*this, &ViewWindow::on_action_ZoomOut));
  actionGroup->add(Gtk::Action::create("Zoom100", Gtk::Stock::ZOOM_100, "", "Normale Anzeige"),
                   Gtk::AccelKey("numbersign"),
                   sigc::mem_fun(*this, &ViewWindow::on_action_Zoom100));
  actionGroup->add(
      Gtk::Action::create("Refresh", Gtk::Stock::REFRESH, "", "Schaltung aktualisieren"),
      Gtk::AccelKey("F5"), sigc::mem_fun(*this, &ViewWindow::on_action_Refresh));
  actionGroup->add(Gtk::Action::create("Show", "Anzeigen", "<b>Komponente anzeigen</b>"),
                   sigc::mem_fun(*this, &ViewWindow::on_action_Show));
  actionGroup->add(Gtk::Action::create("Table", "Wertetabelle", "<b>Wertetabelle anzeigen</b>"),
                   sigc::mem_fun(*this, &ViewWindow::on_action_Table));

  uiManager = Gtk::UIManager::create();
  uiManager->insert_action_group(actionGroup, 0);
  add_accel_group(uiManager->get_accel_group());
  statusContext = statusbar.get_context_id(App::name);
  // A layout that fails to parse is only logged; the toolbar and popup lookups below then find
  // nothing and are skipped.
  try {
    uiManager->add_ui_from_string(kUi);
  } catch (const Glib::Error& e) {
    std::cerr << "Komponenten-Ansicht: " << e.what() << std::endl;
  }
  // Only menu items install their action's accelerator, and these actions sit in the toolbar.
  for (const char* name : {"ZoomIn", "ZoomOut", "Zoom100", "Refresh"}) {
    Glib::RefPtr<Gtk::Action> action = actionGroup->get_action(name);
    action->set_accel_group(uiManager->get_accel_group());
    action->connect_accelerator();
  }

  add(mainBox);
  // A missing toolbar leaves the toolbar box empty rather than failing.
  if (Gtk::Toolbar* toolbar = dynamic_cast<Gtk::Toolbar*>(uiManager->get_widget("/ToolBar"))) {
    toolbar->set_toolbar_style(Gtk::TOOLBAR_ICONS);
    toolbarBox.pack_start(*toolbar, Gtk::PACK_EXPAND_WIDGET, 0);
  }
  mainBox.pack_start(toolbarBox, Gtk::PACK_SHRINK, 0);
  mainBox.pack_start(areaBox, Gtk::PACK_EXPAND_WIDGET, 0);
  mainBox.pack_start(statusbar, Gtk::PACK_SHRINK, 0);
  scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller.set_border_width(3);
  scroller.add(widget);
  areaBox.pack_start(scroller, Gtk::PACK_EXPAND_WIDGET, 0);

  // This separate context sits beneath the selection text, so popping the selection context shows
  // this message again.
  viewContext = statusbar.get_context_id("view");
  statusbar.push("Lumox Komponenten-Ansicht", viewContext);

  // Run once so Show starts insensitive with nothing selected.
  on_selection_changed();
  show_all_children();
}

ViewWindow::~ViewWindow() {
  // The canvas lets go of the visual first, so that nothing it still does reaches it.
  widget.deselectAll();
  widget.setVisual(nullptr);
  delete visual;
  visual = nullptr;
  // The group is detached before both references are dropped.
  if (uiManager && actionGroup) uiManager->remove_action_group(actionGroup);
  actionGroup.reset();
  uiManager.reset();
}

void ViewWindow::updateAll() {
  const std::size_t before = widget.selectedVisuals.size() + widget.selectedIOs.size();
  widget.update();
  // The tab may have deleted selected elements: the status text must not name them.
  if (widget.selectedVisuals.size() + widget.selectedIOs.size() != before) on_selection_changed();
}

void ViewWindow::on_action_all() { std::cout << "Unhandled Aktion!" << std::endl; }

// Only a right-button release opens the menu; returning true stops further handling of that
// release.
bool ViewWindow::on_popup_menu(GdkEventButton* event) {
  if (event == nullptr || event->button != 3) return false;
  contextMenu(3);
  return true;
}

// Every left press is consumed; only the double-click event that follows a second press opens
// views.
bool ViewWindow::on_doubleclick(GdkEventButton* event) {
  if (event == nullptr || event->button != 1) return false;
  if (event->type == GDK_2BUTTON_PRESS) on_action_Show();
  return true;
}

// Show is enabled for any selected element, even one that is not a container, since on_action_Show
// skips those.
void ViewWindow::on_selection_changed() {
  const std::vector<CircuitChild*> elements = selectedElements(widget);
  const std::size_t s = elements.size();
  if (Glib::RefPtr<Gtk::Action> show = actionGroup->get_action("Show")) show->set_sensitive(s >= 1);

  // Popped before the cases, so an empty selection returns with only the view message left.
  statusbar.pop(statusContext);
  std::string text;
  if (s == 1) {
    CircuitChild& e = *elements.front();
    text = "Komponente " + e.name + ": " + e.type + " (" + description(e) + ") " + e.getInfo();
  } else if (s >= 2) {
    text = std::to_string(s) + " Komponenten";
  } else if (!widget.selectedIOs.empty()) {
    CircuitIO* p = widget.selectedIOs.front();
    text = p->ioType == IO_INPUT ? "Eingang " : "Ausgang ";
    // With owner "A" and pin "x" this gives "A.x"; a pin whose owner has no parent shows its name
    // alone.
    if (p->owner != nullptr && p->owner->parent != nullptr) text += p->owner->name + ".";
    text += p->name;
  } else {
    return;
  }
  statusbar.push(text, statusContext);
}

void ViewWindow::on_action_ZoomIn() { widget.zoomIn(); }

void ViewWindow::on_action_ZoomOut() { widget.zoomOut(); }

void ViewWindow::on_action_Zoom100() { widget.setZoom(1.0); }

void ViewWindow::on_action_Refresh() {
  // Taken first: each run refreshes the tab, and with it this canvas and its selection.
  const std::vector<CircuitChild*> elements = selectedElements(widget);
  // With nothing selected, the shown container itself is recomputed.
  if (elements.empty())
    child->update();
  else
    for (CircuitChild* e : elements) e->update();
  // Relays out and redraws after all runs have finished.
  widget.update();
}

// Each selected container gets a view of its own; other elements are ignored.
void ViewWindow::on_action_Show() {
  for (CircuitChild* e : selectedElements(widget))
    if (CircuitContainer* container = dynamic_cast<CircuitContainer*>(e))
      tab->openViewWindow(container);
}

// One element opens its table, none opens the table of the shown container, and several pass
// nullptr to the tab.
void ViewWindow::on_action_Table() {
  const std::vector<CircuitChild*> elements = selectedElements(widget);
  if (elements.size() == 1)
    tab->openTableWindow(elements.front());
  else if (elements.empty())
    tab->openTableWindow(child);
  else
    tab->openTableWindow(nullptr);
}

// The keyboard Menu key opens the same popup with button 0.
bool ViewWindow::on_my_key_release_event(GdkEventKey* event) {
  if (event == nullptr || event->keyval != GDK_Menu) return false;
  contextMenu(0);
  return true;
}

// The popup uses the time of the current event; nothing happens when the layout has no popup.
void ViewWindow::contextMenu(int button) {
  if (Gtk::Menu* menu = dynamic_cast<Gtk::Menu*>(uiManager->get_widget("/PopupMenu")))
    menu->popup(static_cast<guint>(button), gtk_get_current_event_time());
}
