// Components that show something: the lamp, the text label and the digit and letter displays.
#pragma once

#include <string>

#include "model/CircuitChild.h"

class CircuitContainer;

class LEDComp : public CircuitChild {
 public:
  LEDComp(const std::string& name, CircuitContainer* parent);
  ~LEDComp() override;

  void provideUiText(UiTextMap& map) override;
  // The visual reads "color" when it draws.
  void on_propertyChanged() override;
  std::string getInfo() override;
};

class TextComponent : public CircuitChild {
 public:
  TextComponent(std::string name, CircuitContainer* parent);
  ~TextComponent() override;

  void provideUiText(UiTextMap& map) override;
  void on_propertyChanged() override;

  const std::string& getText() const { return text; }
  int getFontSize() const { return fontSize; }

  std::string text;
  int fontSize;
};

// A 4-bit number on the inputs "0" (lowest bit) to "3".
class DigitalZiffer : public CircuitChild {
 public:
  DigitalZiffer(std::string name, CircuitContainer* parent);
  ~DigitalZiffer() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
};

// One input "0" to "6" per segment of a seven-segment display.
class DigitalZiffer2 : public CircuitChild {
 public:
  DigitalZiffer2(std::string name, CircuitContainer* parent);
  ~DigitalZiffer2() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
};

// A character code on the 8-bit input "in". The factory builds it as a plain element of type
// "letter" and gives it that pin.
class LetterComponent : public CircuitChild {
 public:
  using CircuitChild::CircuitChild;
  ~LetterComponent() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
};
