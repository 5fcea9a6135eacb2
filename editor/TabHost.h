// What a circuit tab asks of the window that holds its notebook: the action states, the info
// bar, the step timer, drop targets and a parent for dialogs. The main window implements it.
#pragma once

#include <string>
#include <vector>

#include <gtkmm/enums.h>
#include <gtkmm/targetentry.h>

namespace Gtk {
class Window;
}

class TabHost {
 public:
  virtual ~TabHost();

  virtual void updateUI() = 0;
  virtual void update_paste_status() = 0;
  virtual void on_selection_changed() = 0;
  virtual void startStepTimer() = 0;
  virtual void stopStepTimer() = 0;
  virtual void open_infobar(Gtk::MessageType type, std::string markup, bool flag) = 0;
  virtual Gtk::Window& hostWindow() = 0;
  virtual const std::vector<Gtk::TargetEntry>& dropTargets() = 0;

  // The host while the program has its main window (App::pWindow set), else null.
  static TabHost* get();

 protected:
  // The implementing window is the host for as long as it lives.
  static void attach(TabHost* host);
  static void detach(TabHost* host);

 private:
  static TabHost* registered;
};
