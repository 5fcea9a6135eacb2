// The tab clock: a main-loop timeout that toggles one input of a tab's top-level circuit.
#pragma once

#include <string>

#include <sigc++/connection.h>

class CircuitTab;
class ToplevelCircuit;

class TimerCallback {
 public:
  TimerCallback();
  // Disconnects a timeout still running, so that it can never reach a dead tab.
  ~TimerCallback();
  TimerCallback(const TimerCallback&) = delete;
  TimerCallback& operator=(const TimerCallback&) = delete;

  // One tick: toggles the input, simulates the circuit, refreshes the tab; true keeps it going.
  bool timer_callback();

  ToplevelCircuit* circuit;
  CircuitTab* tab;
  std::string input;
  int interval;
  sigc::connection connection;
};
