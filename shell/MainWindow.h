// The program's single main window: menus, toolbar, palette, notebook of circuit tabs, info bar
// and status bar.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/dragcontext.h>
#include <glibmm/refptr.h>
#include <glibmm/ustring.h>
#include <gtkmm/actiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/enums.h>
#include <gtkmm/image.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/menu.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/statusbar.h>
#include <gtkmm/targetentry.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitemgroup.h>
#include <gtkmm/toolpalette.h>
#include <gtkmm/uimanager.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "editor/TabHost.h"
#include "shell/InfobarMessage.h"
#include "shell/NewsRequest.h"

class CircuitChild;
class CircuitTab;
class CircuitWidget;
class Project;

// Byte order, a prefix before the longer name: the order of the circuit list.
bool sort_predicate(const std::string& a, const std::string& b);

class MainWindow : public Gtk::Window, public TabHost {
 public:
  MainWindow();
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Palette and drag and drop.
  virtual void on_palette_io_click(const std::string& kind, Gtk::ToolItem* item);
  virtual void on_list_drag_data_get(const Glib::RefPtr<Gdk::DragContext>& context,
                                     Gtk::SelectionData& data, guint info, guint time);
  virtual void on_drag_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                const Gtk::SelectionData& data, guint info, guint time);
  // Fills the palette once; a changed palette setting counts from the next start.
  void init_palette();
  Gtk::ToolButton* addToPalette(const std::string& displayName, const std::string& typeName,
                                const std::string& description, Gtk::ToolItemGroup* group);
  Gtk::ToolButton* addToSpecialPalette(const std::string& displayName, const std::string& typeName,
                                       const std::string& description, Gtk::ToolItemGroup* group);
  Gtk::ToolButton* addToGatterPalette(const std::string& typeName, Gtk::ToolItemGroup* group);
  // Text dropped as "STRING" comes from any program: the trimmed text when it is a plain name,
  // else empty, with a line on the error stream for a text that is no name.
  static std::string droppedCircuitName(const std::string& text);

  virtual bool on_my_window_state_event(GdkEventWindowState* event);

  // The one handler of links in the info bar and the about box, run before the label's own
  // link handling; true when the link was handled. A link that cannot be opened is reported at
  // once, over the window the link is in.
  virtual bool on_infobar_link(const Glib::ustring& uri);
  bool followLink(const Glib::ustring& uri, Gtk::Window& reportOver);
  virtual void on_infobar_close();

  // One handler per action, named after it.
  virtual void on_action_New();
  virtual void on_action_Open();
  virtual void on_action_ProjectNew();
  virtual void on_action_ProjectOpen();
  virtual void on_action_ProjectSave();
  virtual void on_action_ProjectClose();
  virtual void on_action_ProjectImport();
  virtual void on_action_ReloadCircuits();
  virtual void on_action_Quit();
  virtual void on_action_Help();
  virtual void on_action_Info();
  virtual void on_action_Settings();
  virtual void on_action_SelectAll();
  virtual void on_action_Rename();
  virtual void on_action_Delete();
  virtual void on_action_DisconnectAll();
  virtual void on_action_DisconnectIn();
  virtual void on_action_DisconnectOut();
  virtual void on_action_DisconnectSel();
  virtual void on_action_Edit();
  virtual void on_action_Node();
  virtual void on_action_Properties();
  virtual void on_action_AddIn();
  virtual void on_action_AddOut();
  virtual void on_action_Synth();
  virtual void on_action_Diagram();
  virtual void on_action_Stop();
  virtual void on_action_Refresh();
  virtual void on_action_Show();
  virtual void on_action_Table();
  virtual void on_action_Save();
  virtual void on_action_SaveAs();
  virtual void on_action_Reload();
  virtual void on_action_Undo();
  virtual void on_action_ZoomIn();
  virtual void on_action_ZoomOut();
  virtual void on_action_Zoom100();
  virtual void on_action_Anordnung();
  virtual void on_action_Up();
  virtual void on_action_Down();
  virtual void on_action_Topmost();
  virtual void on_action_Bottommost();
  virtual void on_action_Cut();
  virtual void on_action_Copy();
  virtual void on_action_Paste();
  virtual void on_action_Clone();
  virtual void on_action_Editor();
  virtual void on_action_Embed();

  // Paste follows the clipboard; the other action states, the Undo label and the status text
  // follow the current tab.
  void update_paste_status() override;
  virtual bool on_popup_menu(GdkEventButton* event);
  virtual bool on_doubleclick(GdkEventButton* event);
  void on_selection_changed() override;
  void updateUI() override;

  // Circuit list: the circuit files of the current circuit folder.
  void reloadCircuits();
  std::string getCirListSelection();
  bool on_cirlist_button_release_event(GdkEventButton* event);
  void on_circuit_row_activated(const Gtk::TreePath& path, Gtk::TreeViewColumn* column);
  void on_cirmenu_edi();
  void on_cirmenu_del();
  void on_cirmenu_ren();
  // A folder entry the list shows: "x.cir", not hidden, not just ".cir".
  static bool isCircuitFileName(const std::string& name);
  enum RenameResult { RENAME_DONE, RENAME_EXISTS, RENAME_FAILED };
  // Renames without ever replacing an existing file.
  static RenameResult renameNoReplace(const std::string& from, const std::string& to);

  // Tabs. Every way of opening a circuit ends here; the second argument is not read.
  CircuitTab* openCircuit(const std::string& path, const std::string& unused);
  bool closeTab(CircuitTab* tab);
  void on_notebook_close(CircuitTab* tab);
  bool closeAllTabs();
  CircuitTab* getCurrentTab();
  CircuitWidget* getCurrentWidget();
  CircuitChild* getCurrentCircuit();
  std::vector<CircuitTab*> getOpenTabs();
  void contextMenu();

  // Projects (MainWindowProject.cpp). closeProject saves the open project and closes every
  // tab; false when a tab refused.
  void setProject(Project* project);
  bool closeProject();
  void openProject(std::string path);
  void updateWindowTitle();
  void updateRecentProjectsMenu();
  void on_recent_project_activate(const std::string& path);

  // Info bar: the newest queued message is shown.
  void open_infobar(Gtk::MessageType type, std::string markup, bool flag) override;
  void set_infobar(const InfobarMessage& message);
  void on_infobar_response(int response);
  // Runs once, shortly after start; always false.
  bool start_msg_timeout();

  // Step simulation.
  // ms held to the range a step timer can sensibly run at, with a line when it had to be.
  static int saneStepTime(int ms);
  void startStepTimer() override;
  void stopStepTimer() override;
  bool on_step_timer();

  Gtk::VBox m_MenuBox;
  Gtk::VBox m_MainBox;
  Gtk::Statusbar m_Statusbar;
  unsigned int m_StatusContextMain;
  // The selection text updateUI last showed; none before its first run.
  std::optional<std::string> m_StatusSelection;
  unsigned int m_StatusContextDeque;
  // What a tab's canvas accepts as a drop: "STRING", then palette items.
  std::vector<Gtk::TargetEntry> m_DragTargets;
  Glib::RefPtr<Gtk::UIManager> m_refUIManager;
  Glib::RefPtr<Gtk::ActionGroup> m_refActionGroup;
  Gtk::ToolPalette m_Palette;
  Gtk::ScrolledWindow m_PaletteScroll;
  Gtk::ScrolledWindow m_CircuitListScroll;
  Gtk::VPaned m_SidePaned;
  Gtk::HPaned m_MainPaned;
  Gtk::ListViewText m_CircuitList;
  sigc::connection m_StartMsgConnection;
  Gtk::Entry* m_pInputPrefixEntry;   // inside the palette
  Gtk::Entry* m_pOutputPrefixEntry;  // inside the palette
  Gtk::Menu m_CircuitListMenu;
  Gtk::Notebook m_Notebook;
  Gtk::InfoBar m_InfoBar;
  std::deque<InfobarMessage> m_InfobarQueue;
  Gtk::Label m_InfobarLabel;
  Gtk::Image m_InfobarImage;
  NewsRequest m_NewsRequest;  // host and port may be pointed elsewhere
  Project* m_pProject;     // owned; null while no project is open
  Gtk::Menu* m_pRecentMenu;  // belongs to the UI manager; may be null
  // Connected exactly while the step timer runs.
  sigc::connection m_StepTimerConnection;
  // The ms the step timer was last started with.
  unsigned int m_StepTimerInterval = 0;

  static bool dequeEmpty;

  // What the circuit tabs ask of the window beyond the above.
  Gtk::Window& hostWindow() override;
  const std::vector<Gtk::TargetEntry>& dropTargets() override;

 protected:
  bool on_delete_event(GdkEventAny* event) override;
  // A focused text entry gets the key before the window's shortcuts.
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void loadIcons();
  void createActions();
  void buildMenus();
  void buildInfoBar();
  void buildPanes();
  void buildNotebook();
  void buildCircuitListMenu();

  void on_notebook_new();
  void on_notebook_added(Gtk::Widget* page, guint number);
  void on_notebook_removed(Gtk::Widget* page, guint number);
  void on_notebook_switch_page(GtkNotebookPage* page, guint number);
  void on_clipboard_owner_change(GdkEventOwnerChange* event);
  void on_clipboard_received_targets(const Glib::StringArrayHandle& targets);
  void popupAt(const std::string& path, guint button);
  void setSensitive(const char* name, bool on);

  // The window's connections to the notebook and the canvases; cut before the notebook goes.
  std::vector<sigc::connection> m_TabConnections;
};
