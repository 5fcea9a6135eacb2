// The circuit element "iow": eight outputs that follow input port 0 of the I/O board, and eight
// inputs written to its output port 3, as its mode selects.
#pragma once

#include <sigc++/connection.h>

#include <string>

#include "model/CircuitChild.h"

class CircuitContainer;
class IOWarrior;
class SelectionValue2;

class IOWComponent : public CircuitChild {
 public:
  IOWComponent(std::string name, CircuitContainer* parent);
  ~IOWComponent() override;

  void provideUiText(UiTextMap& map) override;
  // Applies the mode: writer slot and pins.
  void on_propertyChanged() override;
  void on_input_changed(const std::string& pinName) override;
  unsigned short calculateOutputValue(const std::string& outName) override;

  // The device's wake-up on the main loop: a new input report was stored.
  void on_input();

  // Lets the component factory make elements of type "iow".
  static void registerType();

  bool isWriter = false;
  IOWarrior* device = nullptr;  // shared, released through the registry
  sigc::connection inputConnection;
  SelectionValue2* mode = nullptr;  // owned by the properties
  int modeIndex = -1;

 private:
  void releaseWriter();
};
