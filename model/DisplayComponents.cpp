/*
 * Builds the display elements. Each constructor passes its type string to CircuitChild, creates
 * its input pins and sets its editable properties. provideUiText first takes the base entries,
 * then adds a German label and help text for each own property, keyed by "/" and the property
 * name. The digit and letter displays create no outputs and answer 0 for any output name.
 * TextComponent keeps its properties mirrored in plain fields that on_propertyChanged refreshes.
 */
#include "model/DisplayComponents.h"

#include "model/CircuitContainer.h"

LEDComp::LEDComp(const std::string& name, CircuitContainer* parent)
    : CircuitChild(name, parent, "led", true) {
  inputs.push_back(new CircuitInput(this, "i"));
  SelectionValue2* color = properties.set_selection("color");
  // The help text in provideUiText lists the same six colors in another order.
  color->options = {"blau", "rot", "grün", "gelb", "violett", "orange"};
  color->value = "blau";
}

LEDComp::~LEDComp() {}

void LEDComp::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/color"] = std::make_pair(
      std::string("Farbe"),
      std::string("Farbe der LED: rot, gelb, grün, blau, violett, orange (oder englisch)."));
}

void LEDComp::on_propertyChanged() {}

std::string LEDComp::getInfo() { return std::string(); }

TextComponent::TextComponent(std::string name, CircuitContainer* parent)
    : CircuitChild(std::move(name), parent, "text", true), text("Text"), fontSize(16) {
  properties.set_int("font_size", fontSize);
  properties.set_string("text", text);
}

TextComponent::~TextComponent() {}

void TextComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/text"] =
      std::make_pair(std::string("Text"), std::string("Der Text, der angezeigt werden soll."));
  map["/font_size"] =
      std::make_pair(std::string("Schriftgröße"), std::string("Die Schriftgröße des Textes."));
}

void TextComponent::on_propertyChanged() {
  // Copies the properties back into the fields that getText and getFontSize read.
  fontSize = properties.get_int("font_size");
  text = properties.get_string("text");
}

DigitalZiffer::DigitalZiffer(std::string name, CircuitContainer* parent)
    : CircuitChild(std::move(name), parent, "digit", true) {
  // Each pin is named by its bit index as a decimal string.
  for (int k = 0; k < 4; ++k) inputs.push_back(new CircuitInput(this, std::to_string(k)));
}

DigitalZiffer::~DigitalZiffer() {}

unsigned short DigitalZiffer::calculateOutputValue(const std::string&) { return 0; }

DigitalZiffer2::DigitalZiffer2(std::string name, CircuitContainer* parent)
    : CircuitChild(std::move(name), parent, "digit2", true) {
  // One input per segment, named "0" to "6".
  for (int k = 0; k < 7; ++k) inputs.push_back(new CircuitInput(this, std::to_string(k)));
}

DigitalZiffer2::~DigitalZiffer2() {}

unsigned short DigitalZiffer2::calculateOutputValue(const std::string&) { return 0; }

LetterComponent::~LetterComponent() {}

unsigned short LetterComponent::calculateOutputValue(const std::string&) { return 0; }
