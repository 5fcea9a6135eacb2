// The program's single main window.
#pragma once

#include <string>
#include <vector>

#include <gtkmm/enums.h>
#include <gtkmm/targetentry.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

class MainWindow : public Gtk::Window {
 public:
  MainWindow();
  ~MainWindow() override;

  // Starts the step-simulation timer in step mode unless it runs already.
  void startStepTimer();
  // Stops the step-simulation timer when it runs.
  void stopStepTimer();
  // One tick of the step simulation; true keeps the timer running.
  bool on_step_timer();

  // Action states, status bar and the Undo label from the current tab.
  virtual void updateUI();
  virtual void on_selection_changed();
  virtual void update_paste_status();
  // Queues a message (type and Pango markup) for the info bar and shows the newest one.
  virtual void open_infobar(Gtk::MessageType type, std::string markup, bool flag);

  // What a tab's canvas accepts as a drop: "STRING", then palette items.
  std::vector<Gtk::TargetEntry> m_DragTargets;

  // Connected exactly while the step timer runs.
  sigc::connection m_StepTimerConnection;
};
