#include "shell/MainWindow.h"

#include <algorithm>

#include <glibmm/main.h>

#include "core/App.h"
#include "model/CircuitChild.h"

MainWindow::MainWindow() {
  m_DragTargets.push_back(Gtk::TargetEntry("STRING", Gtk::TargetFlags(0), 0));
  m_DragTargets.push_back(
      Gtk::TargetEntry("application/x-gtk-tool-palette-item", Gtk::TargetFlags(0), 0));
}

MainWindow::~MainWindow() {
  stopStepTimer();
  App::m_ClipboardStore.clear();
}

void MainWindow::startStepTimer() {
  if (CircuitChild::simtyp != 1 || m_StepTimerConnection.connected()) return;
  // A zero interval would keep the main loop busy without pause.
  const unsigned int interval = static_cast<unsigned int>(std::max(1, CircuitChild::steptime));
  m_StepTimerConnection =
      Glib::signal_timeout().connect(sigc::mem_fun(*this, &MainWindow::on_step_timer), interval);
}

void MainWindow::stopStepTimer() {
  if (m_StepTimerConnection.connected()) m_StepTimerConnection.disconnect();
}

bool MainWindow::on_step_timer() {
  if (!CircuitChild::getDeque().empty()) CircuitChild::step();
  return true;
}

// The actions, the status bar and the info bar come with the rest of the window.
void MainWindow::updateUI() {}

void MainWindow::on_selection_changed() { updateUI(); }

void MainWindow::update_paste_status() {}

void MainWindow::open_infobar(Gtk::MessageType, std::string, bool) {}
