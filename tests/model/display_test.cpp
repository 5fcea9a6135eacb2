/*
 * Checks display elements built on their own with no parent: their default pins, properties and UI
 * help texts, how a few of them turn input bits into a value, and, in the last test, how they
 * follow an update of a CircuitContainer that wires them up. Each element is a stack object or is
 * owned by the container it was added to, so no test frees anything itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/CircuitContainer.h"
#include "model/Components.h"
#include "model/DisplayComponents.h"

// The LED has a single input "i" and no outputs, and its colour is a selection whose default is
// "blau" with six options. Changing the colour and calling on_propertyChanged leaves the pin list
// as it was.
TEST(Display, LedDefaults) {
  LEDComp led("led_0", nullptr);
  EXPECT_EQ(led.type, "led");
  ASSERT_EQ(led.inputs.size(), 1u);
  EXPECT_EQ(led.inputs[0]->name, "i");
  EXPECT_TRUE(led.outputs.empty());
  SelectionValue2* color = led.properties.get_selection("color");
  EXPECT_EQ(color->value, "blau");
  EXPECT_EQ(color->options,
            (std::vector<std::string>{"blau", "rot", "grün", "gelb", "violett", "orange"}));
  // With no input driven, the LED gives an empty info string.
  EXPECT_EQ(led.getInfo(), "");
  color->value = "rot";
  led.on_propertyChanged();
  EXPECT_EQ(led.inputs.size(), 1u);
  UiTextMap m;
  led.provideUiText(m);
  EXPECT_EQ(m["/color"].first, "Farbe");
  // The help text names the colours in another order than the options list, so the two cannot be
  // checked against each other.
  EXPECT_EQ(m["/color"].second,
            "Farbe der LED: rot, gelb, grün, blau, violett, orange (oder englisch).");
  EXPECT_EQ(m.count("/description"), 1u);
}

// A text element has no pins at all. getText and getFontSize return what the properties "text" and
// "font_size" hold after on_propertyChanged, including a line break in the text.
TEST(Display, TextComponent) {
  TextComponent t("text_0", nullptr);
  EXPECT_EQ(t.type, "text");
  EXPECT_TRUE(t.inputs.empty());
  EXPECT_TRUE(t.outputs.empty());
  EXPECT_EQ(t.getText(), "Text");
  EXPECT_EQ(t.getFontSize(), 16);
  EXPECT_EQ(t.properties.get_string("text"), "Text");
  EXPECT_EQ(t.properties.get_int("font_size"), 16);

  t.properties.set_string("text", "Hallo\nWelt");
  t.properties.set_int("font_size", -4);  // taken as entered
  t.on_propertyChanged();
  EXPECT_EQ(t.getText(), "Hallo\nWelt");
  EXPECT_EQ(t.getFontSize(), -4);

  UiTextMap m;
  t.provideUiText(m);
  EXPECT_EQ(m["/text"], std::make_pair(std::string("Text"),
                                       std::string("Der Text, der angezeigt werden soll.")));
  EXPECT_EQ(m["/font_size"], std::make_pair(std::string("Schriftgröße"),
                                            std::string("Die Schriftgröße des Textes.")));
}

// The first four-input display names its pins "0" to "3". getInputValue puts pin "0" in the lowest
// bit, so setting "0" and "3" gives 1 + 8 = 9.
TEST(Display, DigitPins) {
  DigitalZiffer d("digit_0", nullptr);
  EXPECT_EQ(d.type, "digit");
  ASSERT_EQ(d.inputs.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.inputs[k]->name, std::to_string(k));
  d.setInput("0", 1);
  d.setInput("3", 1);
  EXPECT_EQ(d.getInputValue(), 9u);  // "0" is the lowest bit
  // The display has no outputs, and asking it for the output "x" gives 0.
  EXPECT_EQ(d.calculateOutputValue("x"), 0);

  // The second digit type has seven inputs, "0" to "6", and no outputs.
  DigitalZiffer2 s("digit2_0", nullptr);
  EXPECT_EQ(s.type, "digit2");
  ASSERT_EQ(s.inputs.size(), 7u);
  EXPECT_EQ(s.inputs[6]->name, "6");
  EXPECT_TRUE(s.outputs.empty());
}

// This constructor makes no pin, so the test adds an 8-bit "in" itself, as the factory does. 65
// set on it reads back as the character 'A'.
TEST(Display, LetterTakesItsPinFromTheMaker) {
  LetterComponent l("letter_0", nullptr, "letter", true);
  l.inputs.push_back(new CircuitInput(&l, "in", 8));
  l.setInput("in", 65);
  EXPECT_EQ(static_cast<char>(l.getInputValue("in")), 'A');
  EXPECT_EQ(l.calculateOutputValue("x"), 0);
  EXPECT_EQ(l.type, "letter");
}

// The 4-bit switch drives the digit's inputs through o0..o3. Toggling bits 1 and 2 and running
// update makes the digit read 2 + 4 = 6. The LED has no wire, so its input stays 0.
TEST(Display, DisplaysFollowARun) {
  CircuitContainer top("top", nullptr, true);
  Switch* sw = new Switch("sw", &top, 4);
  DigitalZiffer* d = new DigitalZiffer("d", &top);
  LEDComp* led = new LEDComp("led", &top);
  top.addComponent(sw);
  top.addComponent(d);
  top.addComponent(led);
  for (int k = 0; k < 4; ++k) top.connect("sw.o" + std::to_string(k), "d." + std::to_string(k));
  sw->toogleValue(1);
  sw->toogleValue(2);
  top.update();
  EXPECT_EQ(d->getInputValue(), 6u);
  EXPECT_EQ(led->getInputValue("i"), 0);
}
