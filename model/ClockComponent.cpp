/*
 * Drives a clock element from a Glib main-loop timeout. Property changes clamp the interval and
 * restart the timer, and each tick inverts outputBit, which calculateOutputValue reports on output
 * "o". After each change, update re-simulates the parent circuit and notifies listeners.
 */
#include "model/ClockComponent.h"

#include <glibmm/main.h>

#include "model/CircuitContainer.h"

ClockComponent::ClockComponent(std::string name, CircuitContainer* parent)
    : CircuitChild(std::move(name), parent, "clock", true) {
  outputs.push_back(new CircuitOutput(this, "o"));
  properties.set_int("interval", interval);
  properties.set_bool("run", false);
}

ClockComponent::~ClockComponent() { timerConnection.disconnect(); }

void ClockComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/interval"] =
      std::make_pair(std::string("Intervall (ms)"), std::string("Intervall in Millisekunden."));
  map["/run"] = std::make_pair(std::string("Aktiv"), std::string("Taktgeber aktivieren."));
}

void ClockComponent::on_propertyChanged() {
  bool run = properties.get_bool("run");
  int iv = properties.get_int("interval");
  // Intervals below minInterval (20 ms) are raised, and the raised value is written back to the
  // property.
  if (iv < minInterval) {
    iv = minInterval;
    properties.set_int("interval", iv);
  }
  if (run == running && iv == interval) return;
  running = run;
  interval = iv;
  // Stopping first lets a new interval take effect, because start does nothing while a timeout is
  // connected.
  stop();
  if (running) start();
}

unsigned short ClockComponent::calculateOutputValue(const std::string&) { return outputBit ? 1 : 0; }

bool ClockComponent::timer_callback() {
  outputBit = !outputBit;
  update();
  // Returning true keeps the timeout firing until stop disconnects it.
  return true;
}

void ClockComponent::start() {
  if (timerConnection.connected()) return;
  timerConnection = Glib::signal_timeout().connect(
      sigc::mem_fun(*this, &ClockComponent::timer_callback), static_cast<unsigned int>(interval));
}

void ClockComponent::stop() {
  if (!timerConnection.connected()) return;
  timerConnection.disconnect();
  outputBit = false;
  update();
}

void ClockComponent::update() {
  if (parent) parent->update();
  signal_notification.emit(NOTIFY_CHANGED, std::string(), nullptr);
}
