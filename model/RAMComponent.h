// A memory of 2^"addr-bits" words, read at every input change and written on the falling edge
// of "S"; its contents live in the property "content" as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/CircuitChild.h"

class CircuitContainer;

class RAMComponent : public CircuitChild {
 public:
  // The "Adr" pin carries 16 bits and a word has 32.
  static constexpr int maxAddrBits = 16;
  static constexpr int maxItemBits = 32;

  RAMComponent(std::string name, CircuitContainer* parent, unsigned int addrBits,
               unsigned int itemBits);
  ~RAMComponent() override;

  void provideUiText(UiTextMap& map) override;
  void on_propertyChanged() override;
  void on_input_changed(const std::string& pinName) override;
  unsigned short calculateOutputValue(const std::string& outName) override;

  // A new zeroed memory of wordCount words.
  void createItems();
  // Replaces every pin, with its connections, by fresh ones.
  void createIO();
  // Formats the memory as content text into contentText and "content".
  void writeContentToProps();
  // Reads whitespace-separated hexadecimal words from text, then writes the text anew.
  void readContentFromProps(std::string& text);

  uint32_t addrBits;
  uint32_t itemBits;
  uint32_t wordCount;
  std::vector<uint32_t> memory;
  std::string contentText;
  bool lastStrobe = false;
  bool multipin = false;
  uint32_t dataWord = 0;
};
