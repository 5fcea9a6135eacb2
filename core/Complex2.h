// Typed property tree: named values of six types, nested collections, property XML.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Gtk {
class Widget;
}
namespace xmlpp {
class Element;
}

class Complex2;
class SelectionValue2;
class XmlSink;

// Editor texts by key ("/" + name, "/" + group + "/" + name, "/" + group): label and help markup.
typedef std::map<std::string, std::pair<std::string, std::string>> UiTextMap;

// Abstract base of every property value.
class TypedBase {
 public:
  enum TYPE {
    TYPE_INT = 1,
    TYPE_DOUBLE = 2,
    TYPE_STRING = 3,
    TYPE_BOOL = 4,
    TYPE_COMPLEX = 5,
    TYPE_SELECTION = 6
  };

  explicit TypedBase(TYPE t) : type(t) {}
  TypedBase(const TypedBase&) = delete;
  TypedBase& operator=(const TypedBase&) = delete;

  virtual ~TypedBase() {}
  // Every element carries a few values: packed in the pools of core/SlotPool.h.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);
  // The type word the property XML writes: "int", "double", "string", "bool", "complex", "selection".
  virtual std::string get_type_string() const = 0;
  virtual void clear() = 0;
  virtual void dump() const = 0;
  // Copies the value of other; a value of another type is refused with an error line.
  virtual void clone(TypedBase* other) = 0;
  virtual Gtk::Widget* create_widget(std::string& path, UiTextMap& uiText) = 0;
  virtual bool read_widget(Gtk::Widget& widget, bool checkOnly) = 0;
  virtual bool write_xml(xmlpp::Element* element) = 0;
  virtual bool read_xml(const xmlpp::Element* element) = 0;
  // The same XML into any sink: into its open element.
  bool write_xml(XmlSink& sink);

  // The type word of a tag; the empty text for a tag that is none of the six.
  static std::string type_string(TYPE t);

  const TYPE type;
};

// A choice among named options.
class SelectionValue2 final {
 public:
  std::vector<std::string> options;
  std::string value;
  // True: the text form is the option's position instead of its text.
  bool byIndex = false;

  virtual std::string get_type_string() const;
  virtual void clear();
  virtual void dump() const;
  // Takes only the chosen text of other; the own options stay.
  virtual void clone(SelectionValue2& other);
  virtual Gtk::Widget* create_widget(std::string& path, UiTextMap& uiText);
  virtual bool read_widget(Gtk::Widget& widget, bool checkOnly);
};

// Text form: the value (text mode) or the option's position (index mode), no line break.
std::ostream& operator<<(std::ostream& os, SelectionValue2 const& s);
// Text mode: one line becomes the value. Index mode: one unsigned position (1 to count-1 accepted).
std::istream& operator>>(std::istream& is, SelectionValue2& s);

// Tag of each value type.
template <typename T>
struct PropTypeOf;
template <>
struct PropTypeOf<int> {
  static constexpr TypedBase::TYPE tag = TypedBase::TYPE_INT;
};
template <>
struct PropTypeOf<double> {
  static constexpr TypedBase::TYPE tag = TypedBase::TYPE_DOUBLE;
};
template <>
struct PropTypeOf<std::string> {
  static constexpr TypedBase::TYPE tag = TypedBase::TYPE_STRING;
};
template <>
struct PropTypeOf<bool> {
  static constexpr TypedBase::TYPE tag = TypedBase::TYPE_BOOL;
};
template <>
struct PropTypeOf<Complex2> {
  static constexpr TypedBase::TYPE tag = TypedBase::TYPE_COMPLEX;
};
template <>
struct PropTypeOf<SelectionValue2> {
  static constexpr TypedBase::TYPE tag = TypedBase::TYPE_SELECTION;
};

// Where a value lives: a number, truth value or text inside its PropValue2, so that it costs no
// allocation of its own; a nested collection or a selection on the heap.
template <typename T,
          bool Inside = std::is_arithmetic<T>::value || std::is_same<T, std::string>::value>
struct PropValueHeld {
  T* fresh() {
    held = T();
    return &held;
  }
  void discard(T* p) {
    if (p == &held)
      held = T();
    else
      delete p;
  }
  T held{};
};
template <typename T>
struct PropValueHeld<T, false> {
  T* fresh() { return new T(); }
  void discard(T* p) { delete p; }
};

// One value of type T (int, double, std::string, bool, Complex2, SelectionValue2); owns *value,
// which may also be one made by new T().
template <typename T>
class PropValue2 : public TypedBase {
 public:
  PropValue2();
  ~PropValue2() override;

  std::string get_type_string() const override;
  void clear() override;
  void dump() const override;
  void clone(TypedBase* other) override;
  Gtk::Widget* create_widget(std::string& path, UiTextMap& uiText) override;
  bool read_widget(Gtk::Widget& widget, bool checkOnly) override;
  bool write_xml(xmlpp::Element* element) override;
  bool read_xml(const xmlpp::Element* element) override;
  // The typed copy behind clone.
  virtual void _clone(PropValue2<T>* other);

  // Text form of the value (not for Complex2).
  std::string get_value_string() const;

 private:
  PropValueHeld<T> m_held;  // before value, which points into it

 public:
  T* value;
};

// A collection of named values, ordered by byte-wise name; owns its values.
class Complex2 final : public std::map<std::string, TypedBase*> {
 public:
  Complex2() = default;
  Complex2(const Complex2&) = delete;
  Complex2& operator=(const Complex2&) = delete;
  ~Complex2();

  // Editor page of the collection and reading it back.
  virtual Gtk::Widget* create_widget(std::string& path, UiTextMap& uiText);
  virtual bool read_widget(Gtk::Widget& widget, bool checkOnly);
  virtual bool read_widget(bool checkOnly);
  virtual bool read_xml(const xmlpp::Element* element);
  // read_xml on libxml2's node itself, without C++ wrappers of the nodes.
  bool read_xml_node(const struct _xmlNode* element);
  virtual bool write_xml(xmlpp::Element* element);
  bool write_xml(XmlSink& sink);

  // Typed access by name; failures throw a std::string.
  template <typename T, TypedBase::TYPE tag>
  T get_value(const std::string& name) const;
  template <typename T, TypedBase::TYPE tag>
  void set_value(const std::string& name, const T& value);
  template <typename T, TypedBase::TYPE tag>
  T* get_pointer(const std::string& name) const;
  template <typename T, TypedBase::TYPE tag>
  T* set_pointer(const std::string& name);

  int get_int(const std::string& name) const { return get_value<int, TypedBase::TYPE_INT>(name); }
  bool get_bool(const std::string& name) const { return get_value<bool, TypedBase::TYPE_BOOL>(name); }
  double get_double(const std::string& name) const {
    return get_value<double, TypedBase::TYPE_DOUBLE>(name);
  }
  std::string get_string(const std::string& name) const {
    return get_value<std::string, TypedBase::TYPE_STRING>(name);
  }
  Complex2* get_complex(const std::string& name) const {
    return get_pointer<Complex2, TypedBase::TYPE_COMPLEX>(name);
  }
  SelectionValue2* get_selection(const std::string& name) const {
    return get_pointer<SelectionValue2, TypedBase::TYPE_SELECTION>(name);
  }

  void set_int(const std::string& name, int v) { set_value<int, TypedBase::TYPE_INT>(name, v); }
  void set_double(const std::string& name, double v) {
    set_value<double, TypedBase::TYPE_DOUBLE>(name, v);
  }
  void set_bool(const std::string& name, bool v) { set_value<bool, TypedBase::TYPE_BOOL>(name, v); }
  void set_string(const std::string& name, const std::string& v) {
    set_value<std::string, TypedBase::TYPE_STRING>(name, v);
  }
  Complex2* set_complex(const std::string& name) {
    return set_pointer<Complex2, TypedBase::TYPE_COMPLEX>(name);
  }
  SelectionValue2* set_selection(const std::string& name) {
    return set_pointer<SelectionValue2, TypedBase::TYPE_SELECTION>(name);
  }

  // Value named by names joined by "/" ("palette/function_component"), or null.
  TypedBase* get_prop_path(const std::string& path) const;
  // Nested collection named by the path, or null (with a trace line).
  Complex2* get_complex_path(const std::string& path) const;

  // Copies the values of other into the values of the same name here; nothing is created or removed.
  void clone(Complex2& other);
  // Deletes every value.
  void clear();
  void dump() const;

  // Editor of each plain value, filled by create_widget; not owning.
  std::map<TypedBase*, Gtk::Widget*> widgets;
  // False keeps a nested collection out of the property dialog.
  bool visible = true;
  // True lets read_xml create values whose names are not declared.
  bool acceptUnknown = false;

  // True while property XML of the new form ("PropValue" elements) is read / written.
  static bool loadNew;
  static bool saveNew;
};

// The editor slots of the values hand on to the installed editors (core/PropertyEditors.h).
#define LUMOX_PROPVALUE2_EDITORS(T)                                                        \
  template <>                                                                              \
  Gtk::Widget* PropValue2<T>::create_widget(std::string& path, UiTextMap& uiText);         \
  template <>                                                                              \
  bool PropValue2<T>::read_widget(Gtk::Widget& widget, bool checkOnly);
LUMOX_PROPVALUE2_EDITORS(int)
LUMOX_PROPVALUE2_EDITORS(double)
LUMOX_PROPVALUE2_EDITORS(std::string)
LUMOX_PROPVALUE2_EDITORS(bool)
LUMOX_PROPVALUE2_EDITORS(Complex2)
LUMOX_PROPVALUE2_EDITORS(SelectionValue2)
#undef LUMOX_PROPVALUE2_EDITORS

extern template class PropValue2<int>;
extern template class PropValue2<double>;
extern template class PropValue2<std::string>;
extern template class PropValue2<bool>;
extern template class PropValue2<Complex2>;
extern template class PropValue2<SelectionValue2>;

template <typename T, TypedBase::TYPE tag>
T Complex2::get_value(const std::string& name) const {
  static_assert(PropTypeOf<T>::tag == tag, "value type and tag differ");
  const_iterator it = find(name);
  if (it == end()) throw std::string("Property(value) '") + name + "' nicht vorhanden.";
  if (it->second == nullptr || it->second->type != tag)
    throw std::string("Property(value) '") + name + "' hat einen anderen Typ.";
  const PropValue2<T>* p = static_cast<const PropValue2<T>*>(it->second);
  if (p->value == nullptr) return T();
  return *p->value;
}

template <typename T, TypedBase::TYPE tag>
void Complex2::set_value(const std::string& name, const T& value) {
  static_assert(PropTypeOf<T>::tag == tag, "value type and tag differ");
  // One search: its place is the hint for a new value.
  iterator it = lower_bound(name);
  if (it == end() || key_comp()(name, it->first)) {
    std::unique_ptr<PropValue2<T>> p(new PropValue2<T>());
    *p->value = value;
    emplace_hint(it, name, p.get());
    p.release();
    return;
  }
  if (it->second == nullptr || it->second->type != tag)
    throw std::string("Property(value) '") + name + "' hat bereits anderen Typ.";
  PropValue2<T>* p = static_cast<PropValue2<T>*>(it->second);
  if (p->value == nullptr) p->value = new T();
  *p->value = value;
}

template <typename T, TypedBase::TYPE tag>
T* Complex2::get_pointer(const std::string& name) const {
  static_assert(PropTypeOf<T>::tag == tag, "value type and tag differ");
  const_iterator it = find(name);
  if (it == end()) throw std::string("Property(pointer) '") + name + "' nicht vorhanden.";
  if (it->second == nullptr || it->second->type != tag)
    throw std::string("Property(pointer) '") + name + "' hat einen anderen Typ.";
  return static_cast<const PropValue2<T>*>(it->second)->value;
}

template <typename T, TypedBase::TYPE tag>
T* Complex2::set_pointer(const std::string& name) {
  static_assert(PropTypeOf<T>::tag == tag, "value type and tag differ");
  iterator it = lower_bound(name);
  if (it == end() || key_comp()(name, it->first)) {
    std::unique_ptr<PropValue2<T>> p(new PropValue2<T>());
    T* v = p->value;
    emplace_hint(it, name, p.get());
    p.release();
    return v;
  }
  if (it->second == nullptr || it->second->type != tag)
    throw std::string("Property(pointer) '") + name + "' hat bereits anderen Typ.";
  PropValue2<T>* p = static_cast<PropValue2<T>*>(it->second);
  if (p->value == nullptr) p->value = new T();
  return p->value;
}
