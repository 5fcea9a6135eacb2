/*
 * Implements the typed property tree: each value is a PropValue2<T> allocated from SlotPool, and a
 * Complex2 maps names to the values it owns. Writing goes through an XmlSink. Complex2 opens one
 * child element per non-null entry, and the entry either adds a type attribute and its text or
 * recurses as a nested collection. Reading walks libxml2 nodes directly and hands each child
 * element to PropEntry. The static switches loadNew and saveNew choose the element form for the
 * whole tree and are read on every element, so they must be set before a read or write starts.
 */
#include "core/Complex2.h"

#include <iostream>
#include <limits>
#include <locale>
#include <sstream>

#include <libxml++/nodes/element.h>
#include <libxml++/nodes/textnode.h>
#include <libxml/tree.h>

#include "core/Helpers.h"
#include "core/PropReadEvents.h"
#include "core/PropText.h"
#include "core/SlotPool.h"
#include "core/XmlSink.h"

// Both start false, which selects the old form: the element name is the property name.
bool Complex2::loadNew = false;
bool Complex2::saveNew = false;

// Every property value comes from SlotPool by its size. The sized delete gives the same size back,
// so these two must stay a matched pair.
void* TypedBase::operator new(std::size_t size) { return SlotPool::takePacked(size); }

void TypedBase::operator delete(void* p, std::size_t size) { SlotPool::givePacked(p, size); }

// Maps a tag to the word written into the type attribute.
std::string TypedBase::type_string(TYPE t) {
  switch (t) {
    case TYPE_INT: return "int";
    case TYPE_DOUBLE: return "double";
    case TYPE_STRING: return "string";
    case TYPE_BOOL: return "bool";
    case TYPE_COMPLEX: return "complex";
    case TYPE_SELECTION: return "selection";
  }
  // Reached only for a tag outside the six enumerators.
  return "";
}

// ---- SelectionValue2

std::string SelectionValue2::get_type_string() const { return "selection"; }

void SelectionValue2::clear() {}

// Example: options a and b with b chosen prints "SELECTION(a,b) = b".
void SelectionValue2::dump() const {
  std::cout << "SELECTION(";
  for (size_t i = 0; i < options.size(); ++i) std::cout << (i ? "," : "") << options[i];
  std::cout << ") = " << value << std::endl;
}

// The options of this selection stay as they are.
void SelectionValue2::clone(SelectionValue2& other) { value = other.value; }

// In index mode this finds the position of value among the options and writes it under the classic
// locale, so no digit grouping appears. Example: options "-", "x", "y" with "y" chosen writes "2".
// A value that is not among the options writes 4294967295, the largest uint32_t.
std::ostream& operator<<(std::ostream& os, SelectionValue2 const& s) {
  if (!s.byIndex) return os << s.value;
  uint32_t pos = std::numeric_limits<uint32_t>::max();
  for (size_t i = 0; i < s.options.size(); ++i) {
    if (s.options[i] == s.value) {
      pos = static_cast<uint32_t>(i);
      break;
    }
  }
  std::ostringstream num;
  num.imbue(std::locale::classic());
  num << pos;
  return os << num.str();
}

// Text mode takes the rest of the line as it is. Index mode reads one unsigned number under the
// classic locale and then gives the stream back its own locale.
std::istream& operator>>(std::istream& is, SelectionValue2& s) {
  if (!s.byIndex) {
    s.value.clear();
    std::getline(is, s.value);
    return is;
  }
  std::locale old = is.imbue(std::locale::classic());
  uint32_t pos = 0;
  bool ok = static_cast<bool>(is >> pos);
  is.imbue(old);
  // Position 0 is never taken from the text.
  if (ok && pos >= 1 && pos < s.options.size()) s.value = s.options[pos];
  return is;
}

// ---- text form per value type

static std::string textOf(int v) { return PropText::fromInt(v); }
// One text form per value type. It is used for the XML text and for get_value_string.
static std::string textOf(double v) { return PropText::fromDouble(v); }
static std::string textOf(bool v) { return PropText::fromBool(v); }
static std::string textOf(const std::string& v) { return v; }
// A selection goes through operator<<, so the byIndex flag decides between the option text and its
// position.
static std::string textOf(const SelectionValue2& v) {
  SelectionValue2 copy = v;
  std::ostringstream os;
  os << copy;
  return os.str();
}
// A collection has no text of its own; its content is written as child elements.
static std::string textOf(const Complex2&) { return ""; }

// Reading works on libxml2's nodes themselves, as libxml++ reads them: C++ wrappers of every
// node cost more than the rest of reading a large circuit file.

// Content of the element's first text node, not trimmed.
static std::string elementText(const xmlNode* element) {
  // Only a node of type XML_TEXT_NODE counts, so a CDATA section or a comment is skipped. An
  // element holding only CDATA reads as empty.
  for (const xmlNode* n = element->children; n; n = n->next)
    if (n->type == XML_TEXT_NODE)
      return n->content ? reinterpret_cast<const char*>(n->content) : std::string();
  return std::string();
}

// An attribute without a namespace (a default of the document type included); empty when missing.
static std::string attributeText(const xmlNode* element, const char* name) {
  const xmlChar* key = reinterpret_cast<const xmlChar*>(name);
  const xmlAttr* a = xmlHasNsProp(element, key, nullptr);
  if (!a) return std::string();
  // A defaulted attribute from the document type is not an XML_ATTRIBUTE_NODE, so it takes the
  // slower path below.
  const xmlNode* text = a->type == XML_ATTRIBUTE_NODE ? a->children : nullptr;
  // Fast path: an attribute that is exactly one text node is copied straight from that node.
  if (text && text->type == XML_TEXT_NODE && !text->next && text->content)
    return reinterpret_cast<const char*>(text->content);
  // Otherwise libxml2 joins the value, for example across entity references or from a default; the
  // result is freed after it is copied.
  xmlChar* v = xmlGetNoNsProp(element, key);
  std::string result = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return result;
}

// A nested collection writes and reads itself; every other value is one typed text.
static void writeValue(XmlSink& sink, Complex2& v) { v.write_xml(sink); }
// Example: an int value gives the element type="int" and the text that PropText::fromInt makes.
template <typename T>
static void writeValue(XmlSink& sink, T& v) {
  sink.attribute("type", TypedBase::type_string(PropTypeOf<T>::tag));
  sink.text(textOf(v));
}

template <typename T>
static bool writeProp(PropValue2<T>& p, XmlSink& sink) {
  // A cleared value writes nothing, not even its type, and still counts as written.
  if (p.value) writeValue(sink, *p.value);
  return true;
}

// A nested collection reads the element's children. Every other type parses the element's first
// text through readPropText.
static void readValue(const xmlNode* element, Complex2& v) { v.read_xml_node(element); }
template <typename T>
static void readValue(const xmlNode* element, T& v) {
  readPropText(v, elementText(element));
}

static void dumpValue(const Complex2& v) { v.dump(); }
template <typename T>
static void dumpValue(const T& v) {
  std::cout << textOf(v) << std::endl;
}

// A collection and a selection copy through their own clone. So a collection only fills names it
// already has, and a selection keeps its options; the other types are assigned.
static void copyValue(Complex2& to, Complex2& from) { to.clone(from); }
static void copyValue(SelectionValue2& to, SelectionValue2& from) { to.clone(from); }
template <typename T>
static void copyValue(T& to, T& from) {
  to = from;
}

// ---- PropValue2

template <typename T>
PropValue2<T>::PropValue2() : TypedBase(PropTypeOf<T>::tag), value(m_held.fresh()) {}

template <typename T>
PropValue2<T>::~PropValue2() {
  // Gives the value back through m_held.
  clear();
}

template <typename T>
std::string PropValue2<T>::get_type_string() const {
  return TypedBase::type_string(type);
}

template <typename T>
void PropValue2<T>::clear() {
  // discard tells the storage inside m_held apart from a heap value. The inside one is reset to
  // its default and a heap one is deleted. After this, value is null until clone or read_xml makes
  // a new one.
  if (value) m_held.discard(value);
  value = nullptr;
}

template <typename T>
void PropValue2<T>::dump() const {
  // A collection prints its own block without the "(type)" prefix.
  if (type == TYPE_COMPLEX) {
    if (value) dumpValue(*value);
    return;
  }
  std::cout << "(" << get_type_string() << ")";
  if (value)
    dumpValue(*value);
  else
    std::cout << std::endl;
}

template <typename T>
void PropValue2<T>::clone(TypedBase* other) {
  if (other == nullptr) {
    std::cerr << "Property vom Typ " << get_type_string()
              << " kann nicht geklont werden: kein Quellwert!" << std::endl;
    return;
  }
  // The tag check comes before the static_cast, because the cast relies on the tag alone.
  if (other->type != type) {
    std::cerr << "Property vom Typ " << other->get_type_string()
              << " kann nicht in ein Property vom Typ " << get_type_string()
              << " geklont werden!" << std::endl;
    return;
  }
  _clone(static_cast<PropValue2<T>*>(other));
}

template <typename T>
void PropValue2<T>::_clone(PropValue2<T>* other) {
  // A copy onto itself, or from an empty source, does nothing.
  if (other == nullptr || other == this || other->value == nullptr) return;
  // A cleared value is made again before the copy.
  if (value == nullptr) value = m_held.fresh();
  copyValue(*value, *other->value);
}

template <typename T>
std::string PropValue2<T>::get_value_string() const {
  return value ? textOf(*value) : std::string();
}

template <typename T>
bool PropValue2<T>::write_xml(xmlpp::Element* element) {
  XmlDomSink sink(element);
  return writeProp(*this, sink);
}

template <typename T>
bool PropValue2<T>::read_xml(const xmlpp::Element* element) {
  // A value made here lives on the heap; discard later deletes it because it is not the storage
  // inside m_held.
  if (value == nullptr) value = new T();
  readValue(element->cobj(), *value);
  return true;
}

// The six instantiations that match the extern declarations of the header. Other translation units
// use these.
template class PropValue2<int>;
template class PropValue2<double>;
template class PropValue2<std::string>;
template class PropValue2<bool>;
template class PropValue2<Complex2>;
template class PropValue2<SelectionValue2>;

// Dispatches by tag to the concrete PropValue2. A tag outside the six writes nothing and returns
// false.
bool TypedBase::write_xml(XmlSink& sink) {
  switch (type) {
    case TYPE_INT: return writeProp(*static_cast<PropValue2<int>*>(this), sink);
    case TYPE_DOUBLE: return writeProp(*static_cast<PropValue2<double>*>(this), sink);
    case TYPE_STRING: return writeProp(*static_cast<PropValue2<std::string>*>(this), sink);
    case TYPE_BOOL: return writeProp(*static_cast<PropValue2<bool>*>(this), sink);
    case TYPE_COMPLEX: return writeProp(*static_cast<PropValue2<Complex2>*>(this), sink);
    case TYPE_SELECTION: return writeProp(*static_cast<PropValue2<SelectionValue2>*>(this), sink);
  }
  return false;
}

// ---- Complex2

Complex2::~Complex2() { clear(); }

void Complex2::clear() {
  // Deleting a null entry does nothing, so holes in the map are fine here.
  for (auto& entry : *this) delete entry.second;
  std::map<std::string, TypedBase*>::clear();
}

void Complex2::dump() const {
  std::cout << "Complex2-Dump {" << std::endl;
  for (const auto& entry : *this) {
    std::cout << "[" << entry.first << "]: ";
    if (entry.second)
      entry.second->dump();
    else
      std::cout << std::endl;
  }
  std::cout << "}" << std::endl;
}

// Example: "palette/function_component" finds "palette", which must be a collection with a value,
// then looks up "function_component" inside it. Any missing name or non-collection step on the way
// gives null.
TypedBase* Complex2::get_prop_path(const std::string& path) const {
  std::vector<std::string> parts;
  splitString(parts, path, '/');
  const Complex2* current = this;
  for (size_t i = 0; i < parts.size(); ++i) {
    const_iterator it = current->find(parts[i]);
    if (it == current->end() || it->second == nullptr) return nullptr;
    if (i + 1 == parts.size()) return it->second;
    if (it->second->type != TypedBase::TYPE_COMPLEX) return nullptr;
    current = static_cast<PropValue2<Complex2>*>(it->second)->value;
    if (current == nullptr) return nullptr;
  }
  // splitString always yields at least one part, so the loop returns before this line.
  return nullptr;
}

Complex2* Complex2::get_complex_path(const std::string& path) const {
  TypedBase* p = get_prop_path(path);
  if (p == nullptr || p->type != TypedBase::TYPE_COMPLEX) {
    std::cout << "PropPath '" << path << "' nicht gefunden!" << std::endl;
    return nullptr;
  }
  return static_cast<PropValue2<Complex2>*>(p)->value;
}

// Only names present here with the same type are copied. Names this collection has that other
// lacks keep their values.
void Complex2::clone(Complex2& other) {
  if (&other == this) return;
  for (auto& entry : other) {
    iterator it = find(entry.first);
    if (it == end() || it->second == nullptr) {
      std::cerr << "Nicht existentes Property " << entry.first << " kann nicht geklont werden!"
                << std::endl;
      continue;
    }
    if (entry.second == nullptr || entry.second->type != it->second->type) {
      std::cerr << "Property " << entry.first << " hat einen anderen Typ ("
                << (entry.second ? entry.second->get_type_string() : std::string("?"))
                << " statt " << it->second->get_type_string()
                << ") und kann nicht geklont werden!" << std::endl;
      continue;
    }
    it->second->clone(entry.second);
  }
}

bool Complex2::write_xml(xmlpp::Element* element) {
  XmlDomSink sink(element);
  return write_xml(sink);
}

// Entries come in byte-wise name order. Example: an int named "width" becomes <width type="int">
// in the old form and <PropValue name="width" type="int"> in the new form.
bool Complex2::write_xml(XmlSink& sink) {
  sink.attribute("type", "complex");
  for (auto& entry : *this) {
    if (entry.second == nullptr) continue;
    if (saveNew) {
      sink.start("PropValue");
      sink.attribute("name", entry.first);
    } else {
      sink.start(entry.first);
    }
    entry.second->write_xml(sink);
    sink.end();
  }
  return true;
}

// One child of read_xml; may throw the texts of the set operations.
static void readChild(Complex2& c, const xmlNode* child) {
  // Type and name are handed to PropEntry. Its nested collection reads the children, and a value
  // that takes text reads the first text node.
  std::string type = attributeText(child, "type");
  std::string name = Complex2::loadNew ? attributeText(child, "name")
                                       : std::string(reinterpret_cast<const char*>(child->name));
  PropEntry entry(c, type, name);
  if (entry.nested()) entry.nested()->read_xml_node(child);
  else if (entry.takesText()) entry.readText(elementText(child));
}

bool Complex2::read_xml(const xmlpp::Element* element) { return read_xml_node(element->cobj()); }

bool Complex2::read_xml_node(const xmlNode* element) {
  // Text and comment nodes between elements are skipped. Each element is read inside
  // PropEntry::guarded.
  for (const xmlNode* child = element->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) PropEntry::guarded([&] { readChild(*this, child); });
  return true;
}
