// Handlers of the commands whose behaviour comes with the palette, projects, circuit list,
// dialogs and command dispatch; until then they do nothing.
#include "shell/MainWindow.h"

void MainWindow::on_palette_io_click(const std::string&, Gtk::ToolItem*) {}
void MainWindow::on_drag_received(const Glib::RefPtr<Gdk::DragContext>&, int, int,
                                  const Gtk::SelectionData&, guint, guint) {}

void MainWindow::on_action_New() {}
void MainWindow::on_action_Open() {}
void MainWindow::on_action_ProjectNew() {}
void MainWindow::on_action_ProjectOpen() {}
void MainWindow::on_action_ProjectSave() {}
void MainWindow::on_action_ProjectClose() {}
void MainWindow::on_action_ProjectImport() {}
void MainWindow::on_action_ReloadCircuits() {}
void MainWindow::on_action_Help() {}
void MainWindow::on_action_Info() {}
void MainWindow::on_action_Settings() {}
void MainWindow::on_action_SelectAll() {}
void MainWindow::on_action_Rename() {}
void MainWindow::on_action_Delete() {}
void MainWindow::on_action_DisconnectAll() {}
void MainWindow::on_action_DisconnectIn() {}
void MainWindow::on_action_DisconnectOut() {}
void MainWindow::on_action_DisconnectSel() {}
void MainWindow::on_action_Edit() {}
void MainWindow::on_action_Node() {}
void MainWindow::on_action_Properties() {}
void MainWindow::on_action_AddIn() {}
void MainWindow::on_action_AddOut() {}
void MainWindow::on_action_Synth() {}
void MainWindow::on_action_Diagram() {}
void MainWindow::on_action_Stop() {}
void MainWindow::on_action_Refresh() {}
void MainWindow::on_action_Show() {}
void MainWindow::on_action_Table() {}
void MainWindow::on_action_Save() {}
void MainWindow::on_action_SaveAs() {}
void MainWindow::on_action_Reload() {}
void MainWindow::on_action_Undo() {}
void MainWindow::on_action_ZoomIn() {}
void MainWindow::on_action_ZoomOut() {}
void MainWindow::on_action_Zoom100() {}
void MainWindow::on_action_Anordnung() {}
void MainWindow::on_action_Up() {}
void MainWindow::on_action_Down() {}
void MainWindow::on_action_Topmost() {}
void MainWindow::on_action_Bottommost() {}
void MainWindow::on_action_Cut() {}
void MainWindow::on_action_Copy() {}
void MainWindow::on_action_Paste() {}
void MainWindow::on_action_Clone() {}
void MainWindow::on_action_Editor() {}
void MainWindow::on_action_Embed() {}

void MainWindow::on_notebook_new() { on_action_New(); }
void MainWindow::on_notebook_added(Gtk::Widget*, guint) {}
void MainWindow::on_notebook_removed(Gtk::Widget*, guint) {}
void MainWindow::on_notebook_switch_page(GtkNotebookPage*, guint) {}
void MainWindow::on_clipboard_owner_change(GdkEventOwnerChange*) {}

void MainWindow::updateUI() {}
void MainWindow::on_selection_changed() { updateUI(); }
void MainWindow::update_paste_status() {}
bool MainWindow::on_popup_menu(GdkEventButton*) { return false; }
bool MainWindow::on_doubleclick(GdkEventButton*) { return false; }
bool MainWindow::closeAllTabs() { return true; }
