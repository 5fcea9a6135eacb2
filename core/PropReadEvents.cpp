/*
 * Builds property values from a parser's events instead of a tree. PropReadEvents keeps a stack of
 * levels, one per open element, each holding the collection its child elements become entries of.
 * startElement makes a PropEntry that creates or resets the value. text gathers the first run of
 * character data into the buffer m_text, which all levels share. endElement hands that buffer to
 * the entry's plain value. begin must come before any event, since every event works on the top
 * level.
 */
#include "core/PropReadEvents.h"

#include <sstream>

#include "core/Complex2.h"
#include "core/PropText.h"

void readPropText(int& v, const std::string& text) { v = PropText::toInt(text); }
void readPropText(double& v, const std::string& text) { v = PropText::toDouble(text); }
void readPropText(bool& v, const std::string& text) { v = PropText::toBool(text); }
void readPropText(std::string& v, const std::string& text) { v = text; }
void readPropText(SelectionValue2& v, const std::string& text) {
  std::istringstream is(text);
  is >> v;
}

namespace {

// A plain value made anew (or reset), to take its text next.
template <typename T, TypedBase::TYPE tag>
TypedBase* madePlain(Complex2& c, const std::string& name) {
  // The map's own value object is looked up after setting, so readInto later casts exactly what
  // was stored here with the same T.
  c.set_value<T, tag>(name, T());
  return c.find(name)->second;
}

template <typename T>
void readInto(TypedBase* p, const std::string& text) {
  // The caller picks T from the value's type tag, so this cast matches the type madePlain or
  // set_selection created.
  readPropText(*static_cast<PropValue2<T>*>(p)->value, text);
}

}  // namespace

PropEntry::PropEntry(Complex2& c, std::string_view type, const std::string& name) {
  // With acceptUnknown false, a name absent from the collection leaves both pointers null: the
  // entry takes no text and its child elements make no entries.
  if (c.find(name) == c.end() && !c.acceptUnknown) {
    std::cerr << "Auf Property [" << name
              << "] gestoßen, wird aber nicht erwartet. Wird übersprungen. Das liegt vermutlich an "
                 "einem alten Dateiformat!"
              << std::endl;
    return;
  }
  if (type == "complex") {
    m_nested = c.set_complex(name);
  } else if (type == "int") {
    m_plain = madePlain<int, TypedBase::TYPE_INT>(c, name);
  } else if (type == "double") {
    m_plain = madePlain<double, TypedBase::TYPE_DOUBLE>(c, name);
  } else if (type == "bool") {
    m_plain = madePlain<bool, TypedBase::TYPE_BOOL>(c, name);
  } else if (type == "string") {
    m_plain = madePlain<std::string, TypedBase::TYPE_STRING>(c, name);
  } else if (type == "selection") {
    c.set_selection(name);
    m_plain = c.find(name)->second;
  } else {
    // An unknown type also leaves the entry empty, so any text inside it is dropped.
    std::cout << "Complex2::read_xml: ACHTUNG: Unbekannter type='" << type << "'." << std::endl;
  }
}

void PropEntry::readText(const std::string& text) const {
  // Called only when takesText is true, so m_plain is not null here; a complex value never reaches
  // this switch.
  switch (m_plain->type) {
    case TypedBase::TYPE_INT: readInto<int>(m_plain, text); break;
    case TypedBase::TYPE_DOUBLE: readInto<double>(m_plain, text); break;
    case TypedBase::TYPE_STRING: readInto<std::string>(m_plain, text); break;
    case TypedBase::TYPE_BOOL: readInto<bool>(m_plain, text); break;
    case TypedBase::TYPE_SELECTION: readInto<SelectionValue2>(m_plain, text); break;
    case TypedBase::TYPE_COMPLEX: break;
  }
}

void PropReadEvents::begin(Complex2& target) {
  m_levels.clear();
  m_levels.emplace_back();
  m_levels.back().entries = &target;
}

void PropReadEvents::startElement(const char* localName, std::string_view type,
                                  const std::string& name) {
  Level& parent = m_levels.back();
  // A child element ends the parent's first text run; text of the parent after the child is no
  // longer gathered.
  if (parent.text == IN_TEXT) parent.text = TEXT_DONE;
  Level level;
  if (Complex2* entries = parent.entries) {
    PropEntry::guarded([&] {
      // loadNew chooses where the name comes from: the "name" attribute in the new form, else the
      // element's own local name.
      if (Complex2::loadNew)
        level.entry = PropEntry(*entries, type, name);
      else
        level.entry = PropEntry(*entries, type, std::string(localName));
    });
    // Null for plain, skipped or unknown entries, so elements nested inside them make no entries.
    level.entries = level.entry.nested();
  }
  m_levels.push_back(level);
}

void PropReadEvents::endElement() {
  // Copied before pop_back, since a reference to the back element would dangle.
  const Level level = m_levels.back();
  m_levels.pop_back();
  if (!level.entry.takesText()) return;
  // An entry that saw no text reads the empty string, which gives 0 for numbers, false for a truth
  // value and an empty string.
  PropEntry::guarded([&] { level.entry.readText(level.text == NO_TEXT ? std::string() : m_text); });
  m_text.clear();
}

void PropReadEvents::text(const char* chars, size_t length) {
  Level& level = m_levels.back();
  // TEXT_DONE shuts out text after a child element or comment, so only the first run counts;
  // several callbacks within one run append to each other.
  if (!level.entry.takesText() || level.text == TEXT_DONE) return;
  if (level.text == NO_TEXT) m_text.clear();
  level.text = IN_TEXT;
  m_text.append(chars, length);
}

void PropReadEvents::otherNode() {
  Level& level = m_levels.back();
  if (level.text == IN_TEXT) level.text = TEXT_DONE;
}
