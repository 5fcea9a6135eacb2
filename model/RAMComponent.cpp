/*
 * Simulates a memory chip. The constructor caps the bit widths, builds a zeroed memory of
 * 2^addrBits words and its pins, and stores the widths and formatted contents as properties.
 * on_propertyChanged applies edited widths, pin style and content text, and rebuilds memory and
 * pins only when they change. on_input_changed reads the address from the bundled "Adr" pin or the
 * single pins A0.., copies the addressed word into dataWord, and stores the data inputs on a
 * falling edge of "S". calculateOutputValue hands dataWord out whole or bit by bit.
 * readContentFromProps and writeContentToProps keep memory, contentText and "content" in step.
 */
#include "model/RAMComponent.h"

#include <limits>

#include "model/CircuitContainer.h"
#include "model/Components.h"

namespace {

// Gives the word count for a width: 3 address bits give 8 words, and 0 give 1. The modulo keeps
// the shift count below 32, so the shift is always defined.
uint32_t wordsFor(uint32_t addrBits) { return uint32_t(1) << (addrBits % 32); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns the value 0..15 of a hexadecimal digit in either case, and -1 for any other character;
// the content reader uses -1 to end or reject a number.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Widths above the maxima are cut down to them, so 20 address bits become 16. wordCount is
// computed from the already capped addrBits, which works only because addrBits is declared before
// wordCount.
RAMComponent::RAMComponent(std::string name, CircuitContainer* parent, unsigned int aBits,
                           unsigned int iBits)
    : CircuitChild(std::move(name), parent, "ram", true),
      addrBits(aBits > unsigned(maxAddrBits) ? maxAddrBits : aBits),
      itemBits(iBits > unsigned(maxItemBits) ? maxItemBits : iBits),
      wordCount(wordsFor(addrBits)) {
  // Memory is built before pins and properties, so the final writeContentToProps formats zero
  // words: 2 address bits give "0 0 0 0 ".
  createItems();
  createIO();
  properties.set_int("addr-bits", static_cast<int>(addrBits));
  properties.set_int("item-bits", static_cast<int>(itemBits));
  properties.set_bool("writeback", false);
  properties.set_bool("multipin", false);
  writeContentToProps();
}

RAMComponent::~RAMComponent() {}

void RAMComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/addr-bits"] = std::make_pair(std::string("Adressbits"), std::string("Anzahl der Adressbits."));
  map["/item-bits"] = std::make_pair(std::string("Inhalt-Bits"), std::string("Bits pro Speicherplatz."));
  map["/writeback"] = std::make_pair(
      std::string("Zurückschreiben"),
      std::string("Während der Simulation veränderten Inhalt dauerhaft übernehmen."));
  map["/content"] = std::make_pair(std::string("Inhalt"),
                                   std::string("Speicher-Inhalt: Hexadezimal, Leerzeichengetrennt."));
  map["/multipin"] = std::make_pair(std::string("Multipin"), std::string("Gebündelte Anschlüsse."));
}

void RAMComponent::createItems() { memory.assign(wordCount, 0); }

void RAMComponent::createIO() {
  // The old pins are removed first, so switching pin style never leaves both sets in place.
  clearInputs();
  clearOutputs();
  if (multipin) {
    inputs.push_back(new CircuitInput(this, "Adr", static_cast<unsigned short>(addrBits)));
    inputs.push_back(new CircuitInput(this, "in", static_cast<unsigned short>(itemBits)));
    inputs.push_back(new CircuitInput(this, "S"));
    outputs.push_back(new CircuitOutput(this, "out", static_cast<unsigned short>(itemBits)));
    return;
  }
  // Single pins are A0..A(n-1), in0..in(m-1), then S, and out0..out(m-1). Pin k carries bit k of a
  // word.
  for (uint32_t k = 0; k < addrBits; ++k) inputs.push_back(new CircuitInput(this, "A" + std::to_string(k)));
  for (uint32_t k = 0; k < itemBits; ++k) inputs.push_back(new CircuitInput(this, "in" + std::to_string(k)));
  inputs.push_back(new CircuitInput(this, "S"));
  for (uint32_t k = 0; k < itemBits; ++k)
    outputs.push_back(new CircuitOutput(this, "out" + std::to_string(k)));
}

void RAMComponent::on_propertyChanged() {
  bool mp = properties.get_bool("multipin");
  int a = properties.get_int("addr-bits");
  int i = properties.get_int("item-bits");
  // A value that acceptBounded rejects falls back to the current width, so an invalid entry
  // changes nothing.
  if (!acceptBounded(*this, "addr-bits", "Adressbits", a, 0, maxAddrBits, static_cast<int>(addrBits)))
    a = static_cast<int>(addrBits);
  if (!acceptBounded(*this, "item-bits", "Inhalt-Bits", i, 0, maxItemBits, static_cast<int>(itemBits)))
    i = static_cast<int>(itemBits);
  // Pins are rebuilt only on a real change. Memory is rebuilt and reloaded from the text only when
  // the word count changes, so changing only item-bits keeps the stored words as they are.
  if (mp != multipin || uint32_t(a) != addrBits || uint32_t(i) != itemBits) {
    multipin = mp;
    addrBits = static_cast<uint32_t>(a);
    itemBits = static_cast<uint32_t>(i);
    uint32_t count = wordsFor(addrBits);
    if (count != wordCount) {
      wordCount = count;
      createItems();
      std::string text = properties.get_string("content");
      readContentFromProps(text);
    }
    createIO();
  }
  std::string text = properties.get_string("content");
  // The content is reread only when the text differs from the last text read or written, so the
  // text that writeContentToProps just stored is not parsed again.
  if (text != contentText) readContentFromProps(text);
}

void RAMComponent::on_input_changed(const std::string&) {
  // Without address bits nothing is read or written, and lastStrobe is not updated either.
  if (addrBits == 0 || memory.empty()) return;
  bool strobe = getInputValue("S") != 0;
  uint32_t address = 0;
  if (multipin) {
    address = getInputValue("Adr");
  } else {
    // Builds the address from the most significant pin down: with 3 bits, A2=1, A1=0 and A0=1 give
    // 5.
    for (uint32_t k = addrBits; k-- > 0;)
      address = (address << 1) | (getInputValue("A" + std::to_string(k)) != 0 ? 1u : 0u);
  }
  // Every input change reads the memory, before any write. An address outside the memory leaves
  // dataWord unchanged.
  if (address < wordCount) dataWord = memory[address];
  // Writing happens only on a falling edge of S, that is, S high on the last call and low now. The
  // written value reaches dataWord at once, so it also appears on the outputs.
  if (lastStrobe && !strobe) {
    uint32_t data = 0;
    if (multipin) {
      data = getInputValue("in");
    } else {
      for (uint32_t k = itemBits; k-- > 0;)
        data = (data << 1) | (getInputValue("in" + std::to_string(k)) != 0 ? 1u : 0u);
    }
    dataWord = data;
    if (address < wordCount) {
      memory[address] = data;
      // With writeback set, every stored word reformats the whole content text.
      if (properties.get_bool("writeback")) writeContentToProps();
    }
  }
  lastStrobe = strobe;
}

unsigned short RAMComponent::calculateOutputValue(const std::string& outName) {
  if (memory.empty()) return 0;
  // Bundled output passes the low 16 bits of dataWord, which is as much as the return type holds.
  if (multipin) return static_cast<unsigned short>(dataWord & 0xFFFFu);
  // The bit index comes from the pin name. The modulo keeps the shift below 32, and bit k of
  // dataWord drives output k.
  unsigned int k = pinNumber(outName, 3, std::numeric_limits<unsigned int>::max() / 10) % 32;
  return static_cast<unsigned short>((dataWord >> k) & 1u);
}

void RAMComponent::writeContentToProps() {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Each word becomes lowercase hex with no leading zeros, followed by one space, so 0, 255 and
  // 4096 give "0 ff 1000 ".
  text.reserve(memory.size() * 2);
  char buf[9];
  for (uint32_t w : memory) {
    int n = 0;
    // Digits are produced least significant first into buf, at most 8 for 32 bits, and then
    // appended in reverse. The do-while makes a zero word print as "0".
    do {
      buf[n++] = digits[w & 0xF];
      w >>= 4;
    } while (w != 0);
    while (n > 0) text += buf[--n];
    text += ' ';
  }
  contentText = text;
  properties.set_string("content", contentText);
}

// Reads like a hexadecimal stream extraction: the attempt that meets the end of the text stores
// 0 and ends the reading; a token that is no number stores 0, and so does every later word.
void RAMComponent::readContentFromProps(std::string& text) {
  contentText = text;
  if (!memory.empty()) {
    std::string::size_type pos = 0;
    const std::string::size_type end = text.size();
    bool failed = false;
    for (uint32_t& word : memory) {
      if (failed) {
        word = 0;
        continue;
      }
      while (pos < end && isBlank(text[pos])) ++pos;
      // Only the word that meets the end of the text is zeroed; the words after it keep what they
      // held.
      if (pos == end) {
        word = 0;
        break;
      }
      // A "0x" prefix is skipped only when a hex digit follows it. "0x" alone reads as 0, and the
      // "x" then fails as the next token.
      if (pos + 2 < end && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
          hexDigit(text[pos + 2]) >= 0)
        pos += 2;
      // A token that starts with something other than a hex digit, such as "g1", zeroes this word
      // and every later one.
      if (hexDigit(text[pos]) < 0) {
        failed = true;
        word = 0;
        continue;
      }
      uint64_t v = 0;
      // Each digit adds four bits: "1A" gives 1, then 0x1A = 26. Trailing characters, as in "12z",
      // start the next token, so "z" makes the following word fail.
      while (pos < end && hexDigit(text[pos]) >= 0) {
        v = (v << 4) | static_cast<uint64_t>(hexDigit(text[pos]));
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;  // an over-long number saturates
        ++pos;
      }
      word = static_cast<uint32_t>(v);
      // When a number ends the text, reading stops without zeroing the next word.
      if (pos == end) break;
    }
  }
  // Writing the memory back normalises the text: "0x1A  ff" becomes "1a ff " followed by one entry
  // for each remaining word.
  writeContentToProps();
}
