// A clock: while "run" is on, a main-loop timeout inverts its output every "interval" ms.
#pragma once

#include <sigc++/sigc++.h>

#include <string>

#include "model/CircuitChild.h"

class CircuitContainer;

class ClockComponent : public CircuitChild {
 public:
  static constexpr int minInterval = 20;

  ClockComponent(std::string name, CircuitContainer* parent);
  // Disconnects the timeout; neither resets the output nor simulates.
  ~ClockComponent() override;

  void provideUiText(UiTextMap& map) override;
  void on_propertyChanged() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
  // One tick; true keeps the timeout running.
  virtual bool timer_callback();

  void start();
  // Disconnects a running timeout, sets the output to 0 and reports it.
  void stop();
  // Re-simulates the parent circuit and sends NOTIFY_CHANGED.
  void update();

  bool outputBit = false;
  int interval = 500;
  bool running = false;
  sigc::connection timerConnection;
};
