/*
 * Until circuit and tab are set, a tick changes nothing but keeps the timeout running.
 */
#include "editor/gui.h"

#include "editor/CircuitTab.h"
#include "model/ToplevelCircuit.h"

TimerCallback::TimerCallback() : circuit(nullptr), tab(nullptr), interval(0) {}

TimerCallback::~TimerCallback() { connection.disconnect(); }

bool TimerCallback::timer_callback() {
  if (circuit) {
    // A nonzero input goes to 0, and 0 goes to 1.
    circuit->setInput(input, circuit->getInputValue(input) == 0 ? 1 : 0);
    circuit->update();
  }
  if (tab) tab->updateAll();
  return true;
}
