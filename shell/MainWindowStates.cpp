// Action states: what can be done now follows the current tab, its selection and edit mode,
// the open project, the undo history and the clipboard.
#include <iostream>

#include <gtkmm/clipboard.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "model/CircuitChild.h"
#include "model/CircuitIO.h"
#include "shell/MainWindow.h"

namespace {

enum SelectionCase {
  NO_TAB,       // no current tab
  NO_ELEMENT,   // nothing, or two or more pins, selected
  ELEMENTS,     // at least one element selected
  ONE_PIN,      // exactly one pin and no element
};

std::string statusText(CircuitTab& tab) {
  const std::list<CircuitChildVisual*>& visuals = tab.widget.selectedVisuals;
  const std::list<CircuitIO*>& pins = tab.widget.selectedIOs;
  if (visuals.size() == 1) {
    CircuitChild* element = visuals.front() ? visuals.front()->getObj() : nullptr;
    if (element == nullptr) {
      std::cerr << "Schlimm schlimm!" << std::endl;
      return "";
    }
    std::string description;
    try {
      description = element->properties.get_string("description");
    } catch (const std::string& s) {
      std::cerr << s << std::endl;
    }
    return "Komponente " + element->name + ": " + element->type + " (" + description + ") " +
           element->getInfo();
  }
  if (visuals.size() >= 2) return std::to_string(visuals.size()) + " Komponenten";
  const CircuitIO* pin = pins.front();
  std::string text = pin->ioType == IO_INPUT ? "Eingang " : "Ausgang ";
  if (pin->owner && pin->owner->parent) text += pin->owner->name + ".";
  return text + pin->name;
}

// Each text set anew makes the toolkit rebuild the action's menu items and tool buttons and
// ask the X server for the pointer, at every clock tick; so a text is set only when it differs.
void setText(Glib::PropertyProxy<Glib::ustring> property, const Glib::ustring& text) {
  if (property.get_value() != text) property.set_value(text);
}

}  // namespace

void MainWindow::setSensitive(const char* name, bool on) {
  Glib::RefPtr<Gtk::Action> action = m_refActionGroup->get_action(name);
  if (action && action->get_sensitive() != on) action->set_sensitive(on);
}

void MainWindow::updateUI() {
  CircuitTab* tab = getCurrentTab();
  size_t elements = 0;
  size_t pins = 0;
  bool ownPin = false;
  if (tab) {
    elements = tab->widget.selectedVisuals.size();
    pins = tab->widget.selectedIOs.size();
    if (elements == 0 && pins == 1) {
      const CircuitIO* pin = tab->widget.selectedIOs.front();
      ownPin = pin && pin->owner != nullptr && pin->owner == getCurrentCircuit();
    }
  }
  const SelectionCase c = tab == nullptr ? NO_TAB
                          : elements >= 1 ? ELEMENTS
                          : pins == 1     ? ONE_PIN
                                          : NO_ELEMENT;

  // Step 1: the selection. Where a case leaves an action alone it keeps its last state.
  switch (c) {
    case NO_TAB: setSensitive("Properties", false); break;
    case NO_ELEMENT: setSensitive("Properties", true); break;
    case ELEMENTS: setSensitive("Properties", elements == 1); break;
    case ONE_PIN: setSensitive("Properties", ownPin); break;
  }
  static const char* const kCircuitActions[] = {"Table",  "Refresh", "Zoom100", "ZoomIn",
                                                "ZoomOut", "AddIn",  "AddOut",  "Save",
                                                "SaveAs", "Reload",  "Anordnung"};
  if (c == NO_TAB || c == NO_ELEMENT) {
    for (const char* name : kCircuitActions) setSensitive(name, c == NO_ELEMENT);
    m_Palette.set_sensitive(c == NO_ELEMENT);
  }
  setSensitive("Show", c == ELEMENTS);
  for (const char* name : {"Rename", "Delete"}) setSensitive(name, c == ELEMENTS || (c == ONE_PIN && ownPin));
  if (c != ONE_PIN)
    for (const char* name : {"Clone", "Copy", "Cut"}) setSensitive(name, c == ELEMENTS);
  setSensitive("Disconnect", c == ELEMENTS || c == ONE_PIN);
  if (c == ELEMENTS || c == ONE_PIN) {
    setSensitive("DisconnectSel", c == ONE_PIN);
    for (const char* name : {"DisconnectAll", "DisconnectOut", "DisconnectIn"})
      setSensitive(name, c == ELEMENTS);
  }
  setSensitive("Edit", c == ELEMENTS);
  setSensitive("Node", c == ONE_PIN);
  for (const char* name : {"SubMenuAnordnung", "Up", "Down", "Bottommost", "Topmost"})
    setSensitive(name, c == ELEMENTS);

  // Step 2: the undo history and the edit mode.
  if (tab) {
    if (Glib::RefPtr<Gtk::Action> undo = m_refActionGroup->get_action("Undo")) {
      const std::string step = tab->getCurrentUndoAction();
      const std::string label = App::t("Rückgängig") + ": " + step;
      setSensitive("Undo", !step.empty());
      setText(undo->property_label(), label);
      setText(undo->property_short_label(), App::t("Rückgängig"));
      setText(undo->property_tooltip(), label);
    }
    if (!tab->editActive)
      for (const char* name : {"Rename", "Delete", "Clone", "Cut", "Paste", "Disconnect", "Edit", "Node"})
        setSensitive(name, false);
  }

  // Step 3: the project.
  for (const char* name : {"ProjectClose", "ProjectSave", "ProjectImport"})
    setSensitive(name, m_pProject != nullptr);

  // Step 4: the selection text replaces the last one, when it is another.
  const std::string status = tab && (elements > 0 || pins > 0) ? statusText(*tab) : "";
  if (!m_StatusSelection || *m_StatusSelection != status) {
    m_Statusbar.pop(m_StatusContextMain);
    if (!status.empty()) m_Statusbar.push(status, m_StatusContextMain);
    m_StatusSelection = status;
  }
}

void MainWindow::on_selection_changed() { updateUI(); }

void MainWindow::update_paste_status() {
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)
      ->request_targets(sigc::mem_fun(*this, &MainWindow::on_clipboard_received_targets));
}

// The answer is judged by the state at its arrival, not at the request.
void MainWindow::on_clipboard_received_targets(const Glib::StringArrayHandle& targets) {
  CircuitTab* tab = getCurrentTab();
  bool paste = false;
  if (tab && tab->editActive) {
    for (const Glib::ustring& target : targets) {
      if (target == App::target_string) {
        paste = true;
        break;
      }
    }
  }
  setSensitive("Paste", paste);
}

void MainWindow::on_clipboard_owner_change(GdkEventOwnerChange*) { update_paste_status(); }
