// Reading property XML from a parser's events, by the rules Complex2::read_xml keeps for a tree.
#pragma once

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

class Complex2;
class SelectionValue2;
class TypedBase;

// The text form of the plain value types as property XML holds it.
void readPropText(int& v, const std::string& text);
void readPropText(double& v, const std::string& text);
void readPropText(bool& v, const std::string& text);
void readPropText(std::string& v, const std::string& text);
void readPropText(SelectionValue2& v, const std::string& text);

// One entry of property XML, split where a tree and events differ: making the entry's value
// needs only its "type" and name (the element's name, or its "name" attribute in the new form);
// a plain value then takes the text of the entry's first text node.
class PropEntry {
 public:
  PropEntry() = default;
  // Makes or resets the value; an entry the collection does not expect is reported and left
  // out. May throw the texts of the set operations.
  PropEntry(Complex2& c, std::string_view type, const std::string& name);

  // The collection of a complex entry, which reads the entry's elements; else null.
  Complex2* nested() const { return m_nested; }
  bool takesText() const { return m_plain != nullptr; }
  void readText(const std::string& text) const;

  // Runs a step of reading one entry: the texts it throws are shown, anything else noted.
  template <typename Step>
  static void guarded(Step step) {
    try {
      step();
    } catch (const std::string& s) {
      std::cout << s << std::endl;
      std::cerr << s << std::endl;
    } catch (...) {
      std::cout << "Exception: Complex2::read_xml" << std::endl;
    }
  }

 private:
  Complex2* m_nested = nullptr;
  TypedBase* m_plain = nullptr;
};

// Reads the entries inside one open element (a "settings") into a collection as the parser
// reports them, with the values, texts and order Complex2::read_xml_node gives for the tree.
class PropReadEvents {
 public:
  // Reads into target the entries inside the element that opened last; one reader serves one
  // holder after another.
  void begin(Complex2& target);

  // An element opens inside the holder; type and name are its attributes of those names
  // without a namespace, empty when missing.
  void startElement(const char* localName, std::string_view type, const std::string& name);
  void endElement();
  // Character data of the element open last.
  void text(const char* chars, size_t length);
  // A comment, CDATA section or processing instruction: it ends a run of text.
  void otherNode();

 private:
  enum TextState { NO_TEXT, IN_TEXT, TEXT_DONE };
  struct Level {
    Complex2* entries = nullptr;  // the collection this element's children are entries of
    PropEntry entry;              // the entry this element is, when it takes text
    TextState text = NO_TEXT;
  };
  std::vector<Level> m_levels;  // the holder first, then each element open inside it
  std::string m_text;           // the first text of the plain entry open now
};
