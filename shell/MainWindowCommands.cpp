// Command dispatch: the menu and toolbar commands forwarded to the current tab, each followed
// by the errors it collected under its context phrase.
#include <iostream>

#include <glibmm/markup.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/stock.h>
#include <gtkmm/toolbutton.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "model/CircuitChild.h"
#include "model/CircuitContainer.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tools/LogicSynth.h"

namespace {

// A tab command that only reports afterwards.
template <typename Command>
void forward(MainWindow& window, Command command, const char* phrase) {
  // Forwards menu and toolbar commands to the current tab and then shows the errors
  // App::fetchError collected, under a phrase naming the command. forward skips the command when
  // no tab is current but still reports if it was given a phrase; a null phrase skips the report.
  // Clipboard commands refresh the paste state afterwards, and the save commands reload the
  // circuit list. The diagram and table commands run only while simtyp is 0. Palette items and
  // text dragged onto the window both end in the tab's componentDrop.
  if (CircuitTab* tab = window.getCurrentTab()) command(*tab);
  if (phrase) App::fetchError(phrase, window);
}

}  // namespace

void MainWindow::on_action_ZoomIn() {
  forward(*this, [](CircuitTab& t) { t.command_zoom(CircuitTab::ZOOM_IN); }, nullptr);
}
void MainWindow::on_action_ZoomOut() {
  forward(*this, [](CircuitTab& t) { t.command_zoom(CircuitTab::ZOOM_OUT); }, nullptr);
}
void MainWindow::on_action_Zoom100() {
  forward(*this, [](CircuitTab& t) { t.command_zoom(CircuitTab::ZOOM_100); }, nullptr);
}
// The tab reports arrangement errors itself.
void MainWindow::on_action_Up() {
  forward(*this, [](CircuitTab& t) { t.command_order(CircuitTab::ORDER_UP); }, nullptr);
}
void MainWindow::on_action_Down() {
  forward(*this, [](CircuitTab& t) { t.command_order(CircuitTab::ORDER_DOWN); }, nullptr);
}
void MainWindow::on_action_Topmost() {
  forward(*this, [](CircuitTab& t) { t.command_order(CircuitTab::ORDER_TOPMOST); }, nullptr);
}
void MainWindow::on_action_Bottommost() {
  forward(*this, [](CircuitTab& t) { t.command_order(CircuitTab::ORDER_BOTTOMMOST); }, nullptr);
}
void MainWindow::on_action_Show() {
  forward(*this, [](CircuitTab& t) { t.command_show(); }, nullptr);
}
void MainWindow::on_action_SelectAll() {
  forward(*this, [](CircuitTab& t) { t.command_selectall(); }, nullptr);
}
void MainWindow::on_action_Node() {
  forward(*this, [](CircuitTab& t) { t.command_node(); }, "Beim Einfügen einer Ecke");
}
void MainWindow::on_action_Properties() {
  forward(*this, [](CircuitTab& t) { t.command_properties(); }, "Beim Einstellungen Ändern");
}
void MainWindow::on_action_Rename() {
  forward(*this, [](CircuitTab& t) { t.command_rename(); }, "Beim Ändern des Namens");
}
void MainWindow::on_action_Delete() {
  forward(*this, [](CircuitTab& t) { t.command_delete(); }, "Beim Löschen");
}
void MainWindow::on_action_Embed() {
  forward(*this, [](CircuitTab& t) { t.command_embed(); }, "Beim Einbetten");
}
void MainWindow::on_action_Clone() {
  forward(*this, [](CircuitTab& t) { t.command_clone(); }, "Beim Duplizieren");
}
void MainWindow::on_action_Reload() {
  forward(*this, [](CircuitTab& t) { t.command_reload(); }, "Beim Zurücksetzen");
}
void MainWindow::on_action_Undo() {
  forward(*this, [](CircuitTab& t) { t.command_undo(); }, "Beim rückgängig Machen");
}
void MainWindow::on_action_DisconnectAll() {
  forward(*this, [](CircuitTab& t) { t.command_disconnect(CircuitTab::DISCONNECT_ALL); }, "Beim Trennen");
}
void MainWindow::on_action_DisconnectIn() {
  forward(*this, [](CircuitTab& t) { t.command_disconnect(CircuitTab::DISCONNECT_IN); }, "Beim Trennen");
}
void MainWindow::on_action_DisconnectOut() {
  forward(*this, [](CircuitTab& t) { t.command_disconnect(CircuitTab::DISCONNECT_OUT); }, "Beim Trennen");
}
void MainWindow::on_action_DisconnectSel() {
  forward(*this, [](CircuitTab& t) { t.command_disconnect(CircuitTab::DISCONNECT_SEL); }, "Beim Trennen");
}
void MainWindow::on_action_Cut() {
  forward(*this, [](CircuitTab& t) { t.command_cut(); }, "Beim Ausschneiden");
  // Runs after the tab command, so the paste action matches the clipboard as it is now.
  update_paste_status();
}
void MainWindow::on_action_Copy() {
  forward(*this, [](CircuitTab& t) { t.command_copy(); }, "Beim Kopieren");
  update_paste_status();
}
void MainWindow::on_action_Paste() {
  forward(*this, [](CircuitTab& t) { t.command_paste(); }, "Beim Einfügen");
  update_paste_status();
}
// A newly written file joins the circuit list before the errors are shown.
// What the save reported is shown under its own phrase before the list reload shows its own.
void MainWindow::on_action_Save() {
  if (CircuitTab* tab = getCurrentTab()) tab->command_save();
  App::fetchError("Beim Speichern", *this);
  reloadCircuits();
}
void MainWindow::on_action_SaveAs() {
  if (CircuitTab* tab = getCurrentTab()) tab->command_save_as();
  App::fetchError("Beim Speichern unter", *this);
  reloadCircuits();
}

void MainWindow::on_action_Diagram() {
  // simtyp is a static of CircuitChild, shared by all circuits. Any value other than 0 shows a
  // warning in the info bar and skips the command and its error report.
  if (CircuitChild::simtyp != 0) {
    open_infobar(Gtk::MESSAGE_WARNING,
                 "Impulsdiagramme können nur mit der Normal-Simulation erstellt werden.", false);
    return;
  }
  forward(*this, [](CircuitTab& t) { t.command_diagram(); }, "Diagramm-Fenster");
}

void MainWindow::on_action_Table() {
  if (CircuitChild::simtyp != 0) {
    open_infobar(Gtk::MESSAGE_WARNING,
                 "Wertetabellen können nur mit der Normal-Simulation erstellt werden.", false);
    return;
  }
  forward(*this, [](CircuitTab& t) { t.command_table(); }, "Tabellen-Fenster");
}

// The menu entries reuse the palette click handler and pass no tool item, which it does not use.
void MainWindow::on_action_AddIn() { on_palette_io_click("in", nullptr); }
void MainWindow::on_action_AddOut() { on_palette_io_click("out", nullptr); }

void MainWindow::on_palette_io_click(const std::string& kind, Gtk::ToolItem*) {
  // Any kind other than "in" is treated as an output.
  const bool in = kind == "in";
  const Gtk::Entry* entry = in ? m_pInputPrefixEntry : m_pOutputPrefixEntry;
  // Without the palette the prefixes its entries start with.
  const std::string prefix = entry ? entry->get_text().raw() : std::string(in ? "x" : "y");
  if (CircuitTab* tab = getCurrentTab()) tab->command_addIO(in ? IO_INPUT : IO_OUTPUT, prefix);
  App::fetchError("Beim Hinzufügen eines Anschlusses", *this);
}

void MainWindow::on_drag_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                  const Gtk::SelectionData& data, guint, guint time) {
  std::string name;
  const std::string target = data.get_target();
  // Palette drags carry the tool button itself, and its label is the component name.
  if (target == "application/x-gtk-tool-palette-item") {
    const Gtk::ToolButton* button = dynamic_cast<const Gtk::ToolButton*>(m_Palette.get_drag_item(data));
    if (button == nullptr) return;
    name = button->get_label();
    // Dropping the in or out button does nothing; ports are added through on_palette_io_click.
    if (name == "in" || name == "out") return;
  } else if (target == "STRING") {
    // Text from any program: only a plain circuit name may become a type name or a path.
    name = droppedCircuitName(data.get_text());
  }
  // An empty name, whether from an unknown target, rejected text or an empty label, drops nothing,
  // though collected errors are still shown.
  if (!name.empty()) {
    CircuitTab* tab = getCurrentTab();
    if (tab == nullptr) return;
    tab->componentDrop(name, x, y);
    // Passing true and false tells the drag source the drop succeeded and that it should not
    // delete its data.
    context->drag_finish(true, false, time);
  }
  App::fetchError("Beim Gatter aus Palette Hinzufügen (DnD)", *this);
}

void MainWindow::on_action_New() { openCircuit("", ""); }

void MainWindow::on_action_Open() {
  Gtk::FileChooserDialog dialog(*this, "Schaltung öffnen...", Gtk::FILE_CHOOSER_ACTION_OPEN);
  dialog.set_current_folder(App::cir_path);
  dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog.add_button(Gtk::Stock::OPEN, Gtk::RESPONSE_OK);
  Gtk::FileFilter filter;
  filter.set_name("Schaltungen (*.cir)");
  filter.add_pattern("*.cir");
  dialog.add_filter(filter);
  const int response = dialog.run();
  dialog.hide();
  // The dialog is hidden before openCircuit runs. Its filter lists only files matching *.cir.
  if (response == Gtk::RESPONSE_OK) openCircuit(dialog.get_filename(), "");
  App::fetchError("Beim Öffnen einer Schaltung", *this);
}

void MainWindow::on_action_Edit() {
  if (CircuitTab* tab = getCurrentTab()) {
    // dynamic_cast of a null selection yields null, so no selection also gets the message below. A
    // container with a file name opens that file. An embedded container of type "container" opens
    // in this tab's container view. Any other container does nothing.
    CircuitContainer* container = dynamic_cast<CircuitContainer*>(tab->getSelectedObject());
    if (container == nullptr) {
      App::message("Bearbeiten nicht möglich",
                   "Logische Gatter und andere interne Komponenten\nkönnen nicht bearbeitet werden.",
                   "", *this);
    } else if (!container->fileName.empty()) {
      openCircuit(container->fileName, "");
    } else if (container->type == "container") {
      if (EditableCircuit* embedded = dynamic_cast<EditableCircuit*>(container))
        tab->openContainerView(embedded);
    }
  }
  App::fetchError("Beim Bearbeiten", *this);
}

void MainWindow::on_action_Editor() {
  CircuitTab* tab = getCurrentTab();
  if (tab == nullptr) return;
  std::string editor;
  try {
    // Settings report failure by throwing a std::string. That is only logged, and the editor then
    // stays empty, which leads to the message below.
    editor = App::settings.get_string("editor");
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
  if (editor.empty()) {
    App::message("Texteditor",
                 "Bitte geben Sie unter Menü-->Datei-->Einstellungen den zu verwendenden "
                 "Texteditor an.",
                 "", *this);
    return;
  }
  // A circuit that was never saved has no file name to hand to the editor.
  std::string file = tab->circuit ? tab->circuit->fileName : "";
  if (file.empty()) {
    App::message("Texteditor", "Keine Datei zum Öffnen.", "Schaltung muss erst gespeichert werden.",
                 *this);
    return;
  }
  // Any non-zero result from startProgramm counts as a failed start.
  if (App::startProgramm(editor, file) != 0)
    App::message("Texteditor", "Konnte nicht gestartet werden...",
                 Glib::Markup::escape_text("Programm " + editor), *this);
}

bool MainWindow::on_doubleclick(GdkEventButton* event) {
  // Every left-button event is consumed, and only a double click runs the show command; other
  // buttons return false and go on to other handlers.
  if (event == nullptr || event->button != 1) return false;
  if (event->type == GDK_2BUTTON_PRESS) on_action_Show();
  return true;
}

void MainWindow::on_action_Refresh() {}
void MainWindow::on_action_Stop() { std::cout << "Stop" << std::endl; }

// A new empty tab is opened only when the dialog is confirmed, and executeInTab then works on that
// tab.
void MainWindow::on_action_Synth() {
  LogicSynth dialog(*this);
  if (dialog.run() != Gtk::RESPONSE_OK) return;
  dialog.hide();
  CircuitTab* tab = openCircuit("", "");
  dialog.executeInTab(*tab);
}
