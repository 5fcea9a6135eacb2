/*
 * Builds the main window and handles its window-level events: menus made from the action table,
 * the info bar, the split side panes and notebook, the icons and the remembered maximized state.
 * Each build step in the constructor packs its part into m_MainBox, so their order is the window's
 * top-to-bottom order. Info bar messages pile up in m_InfobarQueue; the newest is shown, and
 * closing it brings back the one before. The destructor cuts the timers and signal connections and
 * unhooks the window from App and TabHost.
 */
#include "shell/MainWindow.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/frame.h>
#include <gtkmm/rc.h>
#include <gtkmm/stock.h>
#include <gtkmm/toolbar.h>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "shell/LinkClicks.h"
#include "tools/ToolWindows.h"

MainWindow::MainWindow()
    : m_StatusContextMain(0),
      m_StatusContextDeque(0),
      m_CircuitList(1, false, Gtk::SELECTION_SINGLE),
      m_pInputPrefixEntry(nullptr),
      m_pOutputPrefixEntry(nullptr),
      m_pProject(nullptr),
      m_pRecentMenu(nullptr) {
  // The tabs reach the window through these while it lives (used once App::pWindow is set).
  TabHost::attach(this);
  // Dialogs opened from here on use this window as their parent; the destructor clears the pointer
  // only while it still points here.
  App::pDialogParent = this;
  ToolWindows::install();
  loadIcons();
  signal_window_state_event().connect(
      sigc::mem_fun(*this, &MainWindow::on_my_window_state_event), true);

  m_refActionGroup = Gtk::ActionGroup::create("");
  m_refUIManager = Gtk::UIManager::create();
  m_refUIManager->insert_action_group(m_refActionGroup, 0);
  add_accel_group(m_refUIManager->get_accel_group());
  // createActions must come first: it loads the UI definition, and buildMenus takes the menu bar
  // and toolbar from it; without it both would be null and nothing would be packed.
  createActions();
  buildMenus();

  set_default_size(800, 600);
  set_position(Gtk::WIN_POS_CENTER);

  // Packs the info bar under the menus, then the panes and status bar; buildPanes also fills the
  // palette before packing it.
  buildInfoBar();
  buildPanes();
  buildNotebook();

  m_StatusContextMain = m_Statusbar.get_context_id("main");
  m_StatusContextDeque = m_Statusbar.get_context_id("deque");
  m_Statusbar.push("Lumox " + App::t("Hauptfenster"), m_StatusContextMain);

  App::fetchError("Beim Erzeugen des Hauptfensters", *this);
  updateRecentProjectsMenu();
  updateWindowTitle();

  show_all_children();
  // show_all_children also showed the info bar; it stays hidden until set_infobar has a message.
  m_InfoBar.hide();
  // start_msg_timeout returns false, so it runs once, 2000 ms after construction; the connection
  // is kept so the destructor can cancel it if the window goes first.
  m_StartMsgConnection = Glib::signal_timeout().connect(
      sigc::mem_fun(*this, &MainWindow::start_msg_timeout), 2000);

  // Paste sensitivity follows clipboard ownership changes from any program; the call below sets it
  // once for the clipboard as it is now.
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)
      ->signal_owner_change()
      .connect(sigc::mem_fun(*this, &MainWindow::on_clipboard_owner_change), true);
  update_paste_status();

  bool maximized = false;
  // A settings read that throws a string leaves the window unmaximized after a line on the error
  // stream; on_my_window_state_event writes the value.
  try {
    if (App::m_pInternSettings) maximized = App::m_pInternSettings->get_bool("maximized");
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
  if (maximized) maximize();
  if (CircuitChild::simtyp == 1) startStepTimer();
}

MainWindow::~MainWindow() {
  if (m_StartMsgConnection.connected()) m_StartMsgConnection.disconnect();
  // Cut here, in the destructor body, so they are gone before the notebook member is destroyed
  // after it.
  for (sigc::connection& c : m_TabConnections) c.disconnect();
  stopStepTimer();
  App::m_ClipboardStore.clear();
  // Nothing may reach a window that is being torn down.
  if (App::pWindow == this) App::pWindow = nullptr;
  if (App::pDialogParent == this) App::pDialogParent = nullptr;
  TabHost::detach(this);
}

Gtk::Window& MainWindow::hostWindow() { return *this; }

const std::vector<Gtk::TargetEntry>& MainWindow::dropTargets() { return m_DragTargets; }

// A missing or unreadable icon costs only the icon.
void MainWindow::loadIcons() {
  std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
  for (const char* name : {"/64x64.png", "/14x14.png", "/192x192.png"}) {
    const std::string path = App::etc_lumox_path + name;
    try {
      icons.push_back(Gdk::Pixbuf::create_from_file(path));
    } catch (const Glib::Exception& e) {
      std::cerr << "Fenstersymbol " << path << " konnte nicht geladen werden: " << e.what()
                << std::endl;
    }
  }
  // With no icon loaded the list is left alone rather than set empty.
  if (!icons.empty()) set_icon_list(icons);
}

void MainWindow::buildMenus() {
  Gtk::Widget* menuBar = m_refUIManager->get_widget("/MenuBar");
  Gtk::Widget* toolBar = m_refUIManager->get_widget("/ToolBar");
  // The cast also guards a missing widget; the toolbar then shows icons without text.
  if (Gtk::Toolbar* bar = dynamic_cast<Gtk::Toolbar*>(toolBar)) bar->set_toolbar_style(Gtk::TOOLBAR_ICONS);
  // The path follows the name attributes in the UI definition (MenuBar, ProjectMenu,
  // RecentProjects); renaming any of them leaves m_pRecentMenu null.
  Gtk::MenuItem* recent =
      dynamic_cast<Gtk::MenuItem*>(m_refUIManager->get_widget("/MenuBar/ProjectMenu/RecentProjects"));
  m_pRecentMenu = recent ? recent->get_submenu() : nullptr;

  add(m_MainBox);
  if (menuBar) m_MenuBox.pack_start(*menuBar, Gtk::PACK_EXPAND_WIDGET, 0);
  if (toolBar) m_MenuBox.add(*toolBar);
  m_MainBox.pack_start(m_MenuBox, Gtk::PACK_SHRINK, 0);
}

void MainWindow::buildInfoBar() {
  m_InfobarImage.show();
  m_InfobarImage.set_alignment(0.0, 1.0);
  m_InfobarLabel.set_alignment(0.0, 1.0);
  m_InfoBar.set_message_type(Gtk::MESSAGE_INFO);
  Gtk::Container* content = dynamic_cast<Gtk::Container*>(m_InfoBar.get_content_area());
  if (content) {
    content->add(m_InfobarImage);
    content->add(m_InfobarLabel);
  }
  m_InfoBar.add_button(Gtk::Stock::CLOSE, Gtk::RESPONSE_CLOSE);
  m_InfobarLabel.signal_activate_link().connect(
      sigc::mem_fun(*this, &MainWindow::on_infobar_link), false);
  LinkClicks::followFirstClick(m_InfobarLabel);
  m_MainBox.pack_start(m_InfoBar, Gtk::PACK_SHRINK, 0);
  m_InfoBar.signal_response().connect(sigc::mem_fun(*this, &MainWindow::on_infobar_response),
                                      true);
}

void MainWindow::buildPanes() {
  init_palette();
  m_MainBox.pack_start(m_MainPaned, Gtk::PACK_EXPAND_WIDGET, 0);
  m_MainBox.pack_start(m_Statusbar, Gtk::PACK_SHRINK, 0);

  // The list is both what the circuit list offers as a drag source and, through dropTargets(),
  // what a canvas accepts, so both ends agree on the two types.
  m_DragTargets.push_back(Gtk::TargetEntry("STRING", Gtk::TargetFlags(0), 0));
  m_DragTargets.push_back(
      Gtk::TargetEntry("application/x-gtk-tool-palette-item", Gtk::TargetFlags(0), 0));
  m_CircuitList.drag_source_set(m_DragTargets, Gdk::MODIFIER_MASK, Gdk::ACTION_COPY);
  m_CircuitList.signal_drag_data_get().connect(
      sigc::mem_fun(*this, &MainWindow::on_list_drag_data_get), true);

  m_PaletteScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  m_Palette.set_size_request(200, 100);
  m_PaletteScroll.add(m_Palette);
  m_MainPaned.pack1(m_SidePaned, false, true);

  m_CircuitList.set_size_request(-1, 100);
  m_CircuitList.set_column_title(0, App::t("Komponenten"));
  m_CircuitListScroll.add(m_CircuitList);
  buildCircuitListMenu();

  Gtk::Frame* paletteFrame = Gtk::manage(new Gtk::Frame());
  paletteFrame->set_shadow_type(Gtk::SHADOW_IN);
  paletteFrame->add(m_PaletteScroll);
  m_SidePaned.pack1(*paletteFrame, false, false);
  Gtk::Frame* listFrame = Gtk::manage(new Gtk::Frame());
  listFrame->set_shadow_type(Gtk::SHADOW_IN);
  listFrame->add(m_CircuitListScroll);
  m_SidePaned.pack2(*listFrame, false, false);
  Gtk::Frame* notebookFrame = Gtk::manage(new Gtk::Frame());
  notebookFrame->set_shadow_type(Gtk::SHADOW_IN);
  notebookFrame->add(m_Notebook);
  // With the side pane packed as no-resize but shrinkable and the notebook as resize but
  // no-shrink, all extra window width goes to the notebook.
  m_MainPaned.pack2(*notebookFrame, true, false);
}

void MainWindow::buildNotebook() {
  m_TabConnections.push_back(m_Notebook.signal_page_added().connect(
      sigc::mem_fun(*this, &MainWindow::on_notebook_added), true));
  m_TabConnections.push_back(m_Notebook.signal_page_removed().connect(
      sigc::mem_fun(*this, &MainWindow::on_notebook_removed), true));
  m_TabConnections.push_back(m_Notebook.signal_switch_page().connect(
      sigc::mem_fun(*this, &MainWindow::on_notebook_switch_page), true));
  m_Notebook.set_scrollable(true);

  Gtk::Button* add = Gtk::manage(new Gtk::Button());
  add->add(*Gtk::manage(new Gtk::Image(Gtk::Stock::ADD, Gtk::ICON_SIZE_BUTTON)));
  add->set_focus_on_click(false);
  add->set_relief(Gtk::RELIEF_NONE);
  Glib::RefPtr<Gtk::RcStyle> style = Gtk::RcStyle::create();
  style->set_xthickness(0);
  style->set_ythickness(0);
  add->modify_style(style);
  add->signal_clicked().connect(sigc::mem_fun(*this, &MainWindow::on_notebook_new));
  m_Notebook.set_action_widget(add, Gtk::PACK_START);
  add->show_all();
  m_Notebook.show_all();
}

// Closing the window goes through Quit; returning true stops GTK from destroying it, so the window
// is only hidden once closeProject succeeds and stays open when a tab refuses.
bool MainWindow::on_delete_event(GdkEventAny*) {
  on_action_Quit();
  return true;
}

bool MainWindow::on_my_window_state_event(GdkEventWindowState* event) {
  // Only a change of the maximized bit is saved; the constructor reads it back on the next start.
  if (event && (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && App::m_pInternSettings) {
    try {
      App::m_pInternSettings->set_bool("maximized",
                                       (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    } catch (const std::string& s) {
      std::cerr << s << std::endl;
    }
  }
  return true;
}

void MainWindow::on_action_Quit() {
  if (closeProject()) hide();
}

bool MainWindow::on_key_press_event(GdkEventKey* event) {
  // Example: with an entry focused, "minus" reaches the entry and types a minus instead of firing
  // ZoomOut's shortcut; only a key the focused widget leaves unused goes on to the default
  // handling with the shortcuts.
  GtkWidget* focus = gtk_window_get_focus(gobj());
  if (focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus)) &&
      gtk_window_propagate_key_event(gobj(), event))
    return true;
  return Gtk::Window::on_key_press_event(event);
}

// The flag is not read. The message goes to the back of the queue and is shown at once, covering
// any earlier one.
void MainWindow::open_infobar(Gtk::MessageType type, std::string markup, bool) {
  m_InfobarQueue.push_back(InfobarMessage{type, markup});
  set_infobar(m_InfobarQueue.back());
}

void MainWindow::set_infobar(const InfobarMessage& message) {
  m_InfobarLabel.set_markup(message.text);
  switch (message.type) {
    case Gtk::MESSAGE_INFO:
    case Gtk::MESSAGE_OTHER:
      m_InfobarImage.set(Gtk::Stock::DIALOG_INFO, Gtk::ICON_SIZE_BUTTON);
      break;
    case Gtk::MESSAGE_WARNING:
      m_InfobarImage.set(Gtk::Stock::DIALOG_WARNING, Gtk::ICON_SIZE_BUTTON);
      break;
    case Gtk::MESSAGE_QUESTION:
      m_InfobarImage.set(Gtk::Stock::DIALOG_QUESTION, Gtk::ICON_SIZE_BUTTON);
      break;
    case Gtk::MESSAGE_ERROR:
      m_InfobarImage.set(Gtk::Stock::DIALOG_ERROR, Gtk::ICON_SIZE_BUTTON);
      break;
    default:
      m_InfobarImage.clear();
      break;
  }
  m_InfoBar.show();
}

// The queue works as a stack: after A then B, closing shows A again, and closing once more hides
// the bar; with an empty queue it only hides.
void MainWindow::on_infobar_close() {
  if (!m_InfobarQueue.empty()) {
    m_InfobarQueue.pop_back();
    if (!m_InfobarQueue.empty()) {
      set_infobar(m_InfobarQueue.back());
      return;
    }
  }
  m_InfoBar.hide();
}

void MainWindow::on_infobar_response(int response) {
  if (response == Gtk::RESPONSE_CLOSE) on_infobar_close();
}
