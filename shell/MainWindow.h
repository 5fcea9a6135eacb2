// The program's single main window.
#pragma once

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

  // Connected exactly while the step timer runs.
  sigc::connection m_StepTimerConnection;
};
