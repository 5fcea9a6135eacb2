// The step-simulation timer: one generation of the shared evaluation queue per tick, and the
// status text that tells whether evaluations are still pending.
#include <algorithm>
#include <iostream>

#include <glibmm/main.h>

#include "editor/CircuitTab.h"
#include "model/CircuitChild.h"
#include "shell/MainWindow.h"

namespace {

// Shorter ticks would refresh the tab without pause and starve the main loop; longer ones
// look like a hung program.
const int kShortestStep = 20;
const int kLongestStep = 60000;

}  // namespace

bool MainWindow::dequeEmpty = false;

int MainWindow::saneStepTime(int ms) {
  const int held = std::min(std::max(ms, kShortestStep), kLongestStep);
  if (held != ms)
    std::cerr << "Die Schrittzeit " << ms << " ms liegt außerhalb von " << kShortestStep
              << " bis " << kLongestStep << " ms; verwendet werden " << held << " ms."
              << std::endl;
  return held;
}

void MainWindow::startStepTimer() {
  if (CircuitChild::simtyp != 1 || m_StepTimerConnection.connected()) return;
  const int interval = std::min(std::max(CircuitChild::steptime, kShortestStep), kLongestStep);
  m_StepTimerInterval = static_cast<unsigned int>(interval);
  m_StepTimerConnection = Glib::signal_timeout().connect(
      sigc::mem_fun(*this, &MainWindow::on_step_timer), m_StepTimerInterval);
}

void MainWindow::stopStepTimer() {
  if (!m_StepTimerConnection.connected()) return;
  m_StepTimerConnection.disconnect();
  // Step mode is over: its text goes, and a later step mode reports its queue afresh. A timer
  // stopped to be started again at once (new step time, a file opened) keeps mode and text.
  if (CircuitChild::simtyp == 1) return;
  m_Statusbar.pop(m_StatusContextDeque);
  dequeEmpty = false;
}

bool MainWindow::on_step_timer() {
  if (!CircuitChild::getDeque().empty()) {
    if (dequeEmpty) {
      m_Statusbar.pop(m_StatusContextDeque);
      m_Statusbar.push("Schritt wird simuliert ...", m_StatusContextDeque);
      dequeEmpty = false;
    }
    CircuitChild::step();
    if (CircuitTab* tab = getCurrentTab()) tab->updateAll();
  } else if (!dequeEmpty) {
    m_Statusbar.pop(m_StatusContextDeque);
    m_Statusbar.push("Schritt fertig.", m_StatusContextDeque);
    dequeEmpty = true;
  }
  return true;
}
