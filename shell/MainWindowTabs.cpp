// The notebook of circuit tabs: opening circuits, closing tabs, the current tab and the canvas
// pop-up menus.
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/menu.h>
#include <gtkmm/rc.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "model/CircuitContainer.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "shell/Project.h"

namespace {

// A button that adds no frame around its image.
Gtk::Button* flatImageButton(const Gtk::StockID& stock, Gtk::IconSize size) {
  Gtk::Button* button = Gtk::manage(new Gtk::Button());
  button->add(*Gtk::manage(new Gtk::Image(stock, size)));
  button->set_focus_on_click(false);
  button->set_relief(Gtk::RELIEF_NONE);
  // An RC style with zero x and y thickness takes away the padding around the image, so the tab
  // label stays as small as the icon.
  Glib::RefPtr<Gtk::RcStyle> style = Gtk::RcStyle::create();
  style->set_xthickness(0);
  style->set_ythickness(0);
  button->modify_style(style);
  return button;
}

}  // namespace

CircuitTab* MainWindow::openCircuit(const std::string& path, const std::string&) {
  // A circuit already open, matched by file name, is brought to the front instead of being opened
  // twice. An empty path always gets a new tab.
  if (m_Notebook.get_n_pages() > 0 && !path.empty()) {
    for (CircuitTab* tab : getOpenTabs()) {
      if (tab->circuit && tab->circuit->fileName == path) {
        m_Notebook.set_current_page(m_Notebook.page_num(*tab));
        return tab;
      }
    }
  }
  // A last tab whose isNew() is true is closed first, so the file takes its place; its save
  // question is still asked through closeTab.
  if (m_Notebook.get_n_pages() > 0) {
    CircuitTab* last = dynamic_cast<CircuitTab*>(m_Notebook.get_nth_page(m_Notebook.get_n_pages() - 1));
    if (last && last->isNew()) closeTab(last);
  }

  Gtk::HBox* labelBox = Gtk::manage(new Gtk::HBox(false, 0));
  Gtk::Label* label = Gtk::manage(new Gtk::Label(App::t("Neue Schaltung")));
  Gtk::Button* close = flatImageButton(Gtk::Stock::CLOSE, Gtk::ICON_SIZE_MENU);
  labelBox->pack_start(*label, Gtk::PACK_EXPAND_WIDGET, 0);
  labelBox->pack_start(*close, Gtk::PACK_SHRINK, 0);
  labelBox->show_all();

  CircuitTab* tab = new CircuitTab(label, m_refUIManager);
  // The close button is bound to this tab, so it closes its own tab on whatever page that tab is
  // by then.
  close->signal_clicked().connect(
      sigc::bind(sigc::mem_fun(*this, &MainWindow::on_notebook_close), tab));
  const int page = m_Notebook.append_page(*tab, *labelBox);
  m_Notebook.show_all();
  m_Notebook.set_current_page(page);

  // The file is loaded only after the page is in the notebook and current. Then errors are shown,
  // the project is saved and the lock is refreshed.
  tab->command_open(path);
  App::fetchError("Beim Öffnen einer Schaltung (openCircuit)", *this);
  if (m_pProject) m_pProject->save();
  App::updateLock();
  return tab;
}

bool MainWindow::closeTab(CircuitTab* tab) {
  if (tab == nullptr) return false;
  // page_num is negative for a widget that is not a page here, and a false askSave cancels. The
  // page is removed before the tab is deleted.
  const int page = m_Notebook.page_num(*tab);
  if (page < 0) return false;
  if (!tab->askSave()) return false;
  m_Notebook.remove_page(page);
  delete tab;
  return true;
}

void MainWindow::on_notebook_close(CircuitTab* tab) {
  closeTab(tab);
  updateUI();
}

bool MainWindow::closeAllTabs() {
  // Pages are closed from last to first so the indices still to visit stay valid. The first
  // refusal stops the loop, leaving that page and all pages before it open.
  for (int i = m_Notebook.get_n_pages() - 1; i >= 0; --i) {
    CircuitTab* tab = dynamic_cast<CircuitTab*>(m_Notebook.get_nth_page(i));
    if (tab == nullptr) continue;
    if (!closeTab(tab)) return false;
  }
  return true;
}

CircuitTab* MainWindow::getCurrentTab() {
  const int page = m_Notebook.get_current_page();
  // get_current_page gives -1 when the notebook has no pages.
  if (page < 0) return nullptr;
  return dynamic_cast<CircuitTab*>(m_Notebook.get_nth_page(page));
}

CircuitWidget* MainWindow::getCurrentWidget() {
  CircuitTab* tab = getCurrentTab();
  return tab ? &tab->widget : nullptr;
}

CircuitChild* MainWindow::getCurrentCircuit() {
  CircuitWidget* widget = getCurrentWidget();
  return widget && widget->visual ? widget->visual->getObj() : nullptr;
}

std::vector<CircuitTab*> MainWindow::getOpenTabs() {
  std::vector<CircuitTab*> tabs;
  const int n = m_Notebook.get_n_pages();
  for (int i = 0; i < n; ++i)
    if (CircuitTab* tab = dynamic_cast<CircuitTab*>(m_Notebook.get_nth_page(i))) tabs.push_back(tab);
  return tabs;
}

void MainWindow::on_notebook_new() { on_action_New(); }

// Each new tab's canvas is registered for drops from the palette and for m_DragTargets, both as
// copies. Its signal connections are kept in m_TabConnections.
void MainWindow::on_notebook_added(Gtk::Widget* page, guint) {
  CircuitTab* tab = dynamic_cast<CircuitTab*>(page);
  if (tab == nullptr) return;
  CircuitWidget& canvas = tab->widget;
  m_Palette.add_drag_dest(canvas, Gtk::DEST_DEFAULT_HIGHLIGHT, Gtk::TOOL_PALETTE_DRAG_ITEMS,
                          Gdk::ACTION_COPY);
  canvas.drag_dest_set(m_DragTargets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
  m_TabConnections.push_back(canvas.signal_drag_data_received().connect(
      sigc::mem_fun(*this, &MainWindow::on_drag_received), true));
  m_TabConnections.push_back(canvas.signal_button_release_event().connect(
      sigc::mem_fun(*this, &MainWindow::on_popup_menu), true));
  m_TabConnections.push_back(canvas.signal_button_press_event().connect(
      sigc::mem_fun(*this, &MainWindow::on_doubleclick), true));
  m_TabConnections.push_back(
      canvas.signal_selection_changed.connect(sigc::mem_fun(*this, &MainWindow::on_selection_changed)));
  // A new tab can change whether paste applies, so the clipboard is asked again.
  update_paste_status();
}

void MainWindow::on_notebook_removed(Gtk::Widget*, guint) {
  updateUI();
  update_paste_status();
}

void MainWindow::on_notebook_switch_page(GtkNotebookPage*, guint) {
  if (CircuitTab* tab = getCurrentTab()) tab->tabActivate();
  updateUI();
}

void MainWindow::popupAt(const std::string& path, guint button) {
  Gtk::Menu* menu = dynamic_cast<Gtk::Menu*>(m_refUIManager->get_widget(path));
  // The menu is looked up by its UI path, and a path that names no menu does nothing.
  if (menu) menu->popup(button, gtk_get_current_event_time());
}

void MainWindow::contextMenu() { popupAt("/PopupMenu", 0); }

bool MainWindow::on_popup_menu(GdkEventButton* event) {
  // Only the right button opens the menu and stops further handling. For other buttons the handler
  // returns false, so the event is passed on.
  if (event == nullptr || event->button != 3) return false;
  contextMenu();
  return true;
}

void MainWindow::on_action_Anordnung() { popupAt("/AnordnungMenu", 1); }
