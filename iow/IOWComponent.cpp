/*
 * Ties the circuit element to board 0: it gets the device from the registry with the parent as
 * owner, hooks on_input to the device's dispatcher and starts the reader thread.
 * on_propertyChanged turns the mode into a writer claim and into eight 1-bit outputs or inputs.
 * Input changes are written to the board, and the outputs read its latest input word.
 */
#include "iow/IOWComponent.h"

#include <algorithm>
#include <iostream>

#include "core/Complex2.h"
#include "iow/IOWFactory.h"
#include "iow/IOWarrior.h"
#include "model/CircuitContainer.h"
#include "model/CircuitIO.h"
#include "model/ComponentFactory.h"

namespace {

// Index 0 matches none of the constants below, so it gives neither pins nor the writer slot.
const char* const modeOptions[] = {" - ", "Lesen & Schreiben", "Nur Lesen", "Nur Schreiben"};
const int MODE_READ_WRITE = 1;
const int MODE_READ = 2;
const int MODE_WRITE = 3;

const char* const noHardware = "Es steht keine Hardware für die IOW-Komponente zur Verfügung!";

CircuitChild* makeIOWComponent(const std::string& name, CircuitContainer* parent) {
  return new IOWComponent(name, parent);
}

}  // namespace

void IOWComponent::registerType() { ComponentFactory::registerType("iow", &makeIOWComponent); }

IOWComponent::IOWComponent(std::string name, CircuitContainer* parent)
    : CircuitChild(name, parent, "iow", true) {
  mode = properties.set_selection("mode");
  mode->byIndex = true;
  for (const char* o : modeOptions) mode->options.push_back(o);
  // Read mode differs from modeIndex -1, so the call at the end of the constructor builds eight
  // outputs.
  mode->value = modeOptions[MODE_READ];

  // Another owner's device comes back as null; the element then keeps its pins but never touches
  // hardware.
  device = IOWFactory::getDevice(0, parent);
  if (!device || !device->isOpen()) std::cerr << "IOW-Hardware nicht verfügbar." << std::endl;
  if (device) {
    inputConnection = device->dispatcher.connect(sigc::mem_fun(*this, &IOWComponent::on_input));
    device->startThread();
  }
  on_propertyChanged();
}

IOWComponent::~IOWComponent() {
  if (device) {
    inputConnection.disconnect();
    releaseWriter();
    device = nullptr;
    // Only an element that holds the device gives its reference back, so the count stays balanced.
    IOWFactory::unregisterDevice(0);
  }
}

void IOWComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/mode"] = std::make_pair(std::string("Modus"), std::string());
}

void IOWComponent::releaseWriter() {
  if (device && device->writer == this) device->writer = nullptr;
}

void IOWComponent::on_propertyChanged() {
  const auto found = std::find(mode->options.begin(), mode->options.end(), mode->value);
  if (found == mode->options.end()) {
    // An unknown mode text clears both pin sets once; repeated calls then return here while
    // modeIndex is -1.
    if (modeIndex == -1) return;
    isWriter = false;
    modeIndex = -1;
    if (device)
      releaseWriter();
    else
      std::cerr << noHardware << std::endl;
    clearOutputs();
    clearInputs();
    return;
  }
  const int m = static_cast<int>(found - mode->options.begin());
  if (m == modeIndex) return;
  modeIndex = m;

  if (m == MODE_READ_WRITE || m == MODE_WRITE) {
    if (device) {
      // The first element to ask takes the slot; a later one falls back to read mode, and its
      // shown value is reset to match.
      if (!device->writer) device->writer = this;
      isWriter = device->writer == this;
      if (!isWriter) {
        modeIndex = MODE_READ;
        std::cerr << "Mehr als eine schreibende IOW-Komponente ist nicht erlaubt: Es wird auf "
                     "'Nur Lesen' gestellt."
                  << std::endl;
        mode->value = mode->options[MODE_READ];
      }
    } else {
      std::cerr << noHardware << std::endl;
    }
  } else {
    isWriter = false;
    if (device)
      releaseWriter();
    else if (m == MODE_READ)
      std::cerr << noHardware << std::endl;
  }

  // Uses k rather than m, so that after a refused writer claim the pins follow read mode.
  const int k = modeIndex;
  if (k == MODE_READ_WRITE || k == MODE_READ) {
    if (outputs.empty())
      for (int i = 0; i < 8; ++i)
        outputs.push_back(new CircuitOutput(this, "out" + std::to_string(i), 1));
  } else {
    clearOutputs();
  }
  if (k == MODE_READ_WRITE || k == MODE_WRITE) {
    if (inputs.empty())
      for (int i = 0; i < 8; ++i)
        inputs.push_back(new CircuitInput(this, "in" + std::to_string(i), 1));
  } else {
    clearInputs();
  }
}

unsigned short IOWComponent::calculateOutputValue(const std::string& outName) {
  if (!device) return 0;
  const unsigned long word = device->getInVal();
  for (int k = 0; k < 8; ++k)
    if (outName == "out" + std::to_string(k)) return (word >> k) & 1UL ? 0 : 1;
  return 0;
}

void IOWComponent::on_input_changed(const std::string&) {
  // Only the writer sends, and it sends the packed input word with in0 in bit 0.
  if (device && isWriter) device->setOutVal(getInputValue());
}

void IOWComponent::on_input() {
  // The parent is updated as well, so the change passes beyond this element before listeners are
  // told.
  update();
  if (parent) parent->update();
  signal_notification.emit(NOTIFY_CHANGED, std::string(), nullptr);
}
