// One notebook page: a circuit file on a canvas, with its toolbar, undo history, clock and
// tool windows.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/toggletoolbutton.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitem.h>
#include <gtkmm/uimanager.h>

#include "editor/CircuitVisual.h"
#include "editor/CircuitWidget.h"
#include "editor/UndoManager.h"
#include "editor/gui.h"
#include "editor/TabSubwindow.h"

class CircuitChild;
class CircuitContainer;
class CircuitIO;
class EditableCircuit;
class ToplevelCircuit;

class CircuitTab : public Gtk::VBox {
 public:
  enum ZOOM_ACTION { ZOOM_IN = 0, ZOOM_OUT = 1, ZOOM_100 = 2 };
  enum ORDER_ACTION { ORDER_UP = 0, ORDER_DOWN = 1, ORDER_TOPMOST = 2, ORDER_BOTTOMMOST = 3 };
  enum DISCONNECT_ACTION {
    DISCONNECT_ALL = 0,
    DISCONNECT_IN = 1,
    DISCONNECT_OUT = 2,
    DISCONNECT_SEL = 3
  };

  CircuitTab(Gtk::Label* label, Glib::RefPtr<Gtk::UIManager> uiManager);
  ~CircuitTab() override;
  CircuitTab(const CircuitTab&) = delete;
  CircuitTab& operator=(const CircuitTab&) = delete;

  // Virtual operations of the page, in this order.
  virtual void on_clock_scale_changed();
  virtual void on_clock_changed();
  virtual void on_clock_activate();
  virtual void on_clock_menu();
  virtual void on_action_MoveActivate();
  virtual void on_Back();
  virtual void on_circuit_notification(int code, const std::string& text, void* data);

  // Refresh and state.
  void updateAll();
  void changed(bool flag);
  bool isNew();
  std::string getCurrentUndoAction();
  void tabActivate();
  // Unique among the pages open at the same time; names the undo snapshots.
  std::uint64_t getTabId() const;

  // Files.
  bool command_open(const std::string& path);
  // Loads into a fresh circuit and takes it over only when the file could be read; otherwise
  // the page stays as it was.
  bool openFile(const std::string& path);
  bool saveFile(const std::string& path);
  bool command_save();
  bool command_save_as();
  bool askSave();
  void command_reload();
  void clear();

  // Embedded views and tool windows.
  void openContainerView(EditableCircuit* sub);
  void closeContainerView(bool all);
  void openViewWindow(CircuitContainer* container);
  void command_diagram();
  void openTableWindow(CircuitChild* child);
  void command_table();
  void command_show();
  void closeSubwindows(TabSubwindow::SUBWINDOW_TYPE type);
  // The window is taken out of the list and hidden at once, deleted once its handler is done.
  void on_subwindow_close(TabSubwindow* window);

  void command_zoom(ZOOM_ACTION action);
  void on_circuitstate(int state);
  void command_undo();
  // Writes the snapshot and books it; a snapshot that cannot be written books nothing.
  void bookUndoStep(const std::string& action);

  // Edit commands and the clipboard (CircuitTabCommands.cpp).
  void command_selectall();
  void command_delete();
  void command_copy();
  void command_cut();
  void command_clone();
  // Asks the clipboard; its answer arrives later at on_clipboard_received.
  void command_paste();
  void on_clipboard_received(const Gtk::SelectionData& data);
  bool cloneSelectionVirtually(std::list<CircuitChild*>& elements, CircuitContainer& target);
  void command_rename();
  void command_properties();
  void command_node();
  void command_order(ORDER_ACTION action);
  void command_disconnect(DISCONNECT_ACTION action);
  void command_addIO(IO_TYPE type, const std::string& prefix);
  // x, y in widget pixels.
  void componentDrop(std::string type, int x, int y);
  CircuitChild* getSelectedObject();
  void command_embed();

  // Clock and keys.
  int getClockMs();
  void startClock(const std::string& input, int ms);
  void stopClock();
  CircuitIO* getInputFromKey(unsigned int keyval);

  Gtk::Label* tabLabel;  // not owned
  std::list<TabSubwindow*> subwindows;  // owned
  int heldDigit;
  Glib::RefPtr<Gtk::UIManager> uiManager;
  Gtk::ScrolledWindow scrolledWindow;
  Gtk::ComboBoxText clockCombo;
  Gtk::CheckButton clockCheck;
  Gtk::SpinButton clockSpin;
  Gtk::HBox toolbarBox;
  Gtk::Toolbar toolbar;
  Gtk::ToggleToolButton moveButton;
  Gtk::ToolButton backButton;
  Gtk::ToolItem pathItem;
  Gtk::Label pathLabel;
  Gtk::Image moveImage;
  Gtk::Image noMoveImage;
  ToplevelCircuit* circuit;     // owned
  EditableCircuit* shownCircuit;
  ToplevelCircuitVisual* visual;  // owned
  std::deque<ToplevelCircuitVisual*> viewStack;  // owned, outermost first
  CircuitWidget widget;
  TimerCallback timer;
  UndoManager undoManager;
  bool modified;
  bool editActive;

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_key_release_event(GdkEventKey* event) override;

 private:
  // Hands the circuit's signals to the page; again after a clear, which drops the listeners.
  void connectCircuit();
  // Replaces the page's circuit by a freshly loaded one.
  void adoptCircuit(ToplevelCircuit* fresh);
  void setBackTooltip(const std::string& markup);
  void deleteClosedSubwindows();
  bool on_reap_closed();

  sigc::connection inputsConnection;
  sigc::connection notificationConnection;
  std::list<TabSubwindow*> closedSubwindows;  // hidden, waiting until their handler returned
  sigc::connection reapConnection;
};
