// The editor slots of the property tree, handed on to the installed editors.
#include "core/PropertyEditors.h"

namespace {
// Null until install is called; every lookup goes through this one pointer.
PropertyEditors*& current() {
  static PropertyEditors* editors = nullptr;
  return editors;
}
}  // namespace

PropertyEditors& PropertyEditors::installed() {
  if (current() == nullptr) throw std::string("[PropValue2] Keine Eingabefelder vorhanden.");
  return *current();
}

// Replaces any earlier editors; the object is not owned, so it must outlive every later lookup.
void PropertyEditors::install(PropertyEditors* editors) { current() = editors; }

// Each plain type's slots are specialised to forward to the installed editors, so the tree itself
// refers to no widget code.
#define LUMOX_PLAIN_EDITOR_SLOTS(T)                                                       \
  template <>                                                                             \
  Gtk::Widget* PropValue2<T>::create_widget(std::string& path, UiTextMap& uiText) {       \
    return PropertyEditors::installed().createValue(*this, path, uiText);                 \
  }                                                                                       \
  template <>                                                                             \
  bool PropValue2<T>::read_widget(Gtk::Widget& widget, bool checkOnly) {                  \
    return PropertyEditors::installed().readValue(*this, widget, checkOnly);              \
  }
LUMOX_PLAIN_EDITOR_SLOTS(int)
LUMOX_PLAIN_EDITOR_SLOTS(double)
LUMOX_PLAIN_EDITOR_SLOTS(std::string)
LUMOX_PLAIN_EDITOR_SLOTS(bool)
#undef LUMOX_PLAIN_EDITOR_SLOTS

Gtk::Widget* SelectionValue2::create_widget(std::string&, UiTextMap&) {
  // Selections ignore the path and the texts.
  return PropertyEditors::installed().createSelection(*this);
}

bool SelectionValue2::read_widget(Gtk::Widget& widget, bool checkOnly) {
  return PropertyEditors::installed().readSelection(*this, widget, checkOnly);
}

template <>
Gtk::Widget* PropValue2<SelectionValue2>::create_widget(std::string& path, UiTextMap& uiText) {
  // A missing selection is created empty first, so the editor always has a value to show and to
  // store into.
  if (value == nullptr) value = new SelectionValue2();
  return value->create_widget(path, uiText);
}

template <>
bool PropValue2<SelectionValue2>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  if (value == nullptr) value = new SelectionValue2();
  return value->read_widget(widget, checkOnly);
}

template <>
Gtk::Widget* PropValue2<Complex2>::create_widget(std::string& path, UiTextMap& uiText) {
  // A missing nested collection is created before its page is built; when reading, a missing one
  // reports no change instead.
  if (value == nullptr) value = new Complex2();
  return value->create_widget(path, uiText);
}

template <>
bool PropValue2<Complex2>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  if (value == nullptr) return false;
  return value->read_widget(widget, checkOnly);
}

Gtk::Widget* Complex2::create_widget(std::string& path, UiTextMap& uiText) {
  return PropertyEditors::installed().createPage(*this, path, uiText);
}

// The widget is ignored: a collection finds its editors through its own widgets map.
bool Complex2::read_widget(Gtk::Widget&, bool checkOnly) { return read_widget(checkOnly); }

bool Complex2::read_widget(bool checkOnly) {
  bool changed = false;
  for (iterator it = begin(); it != end(); ++it) {
    TypedBase* prop = it->second;
    if (prop == nullptr) continue;
    if (prop->type == TypedBase::TYPE_COMPLEX) {
      Complex2* nested = static_cast<PropValue2<Complex2>*>(prop)->value;
      // Hidden nested collections have no page, so they are skipped; a change in any visible one
      // makes the result true.
      if (nested != nullptr && nested->visible && nested->read_widget(checkOnly)) changed = true;
      continue;
    }
    // A value added after the pages were built has no editor: it keeps its value.
    std::map<TypedBase*, Gtk::Widget*>::iterator editor = widgets.find(prop);
    if (editor == widgets.end() || editor->second == nullptr) continue;
    // Every value is read even after a change was found, so with checkOnly false every editor gets
    // stored.
    if (prop->read_widget(*editor->second, checkOnly)) changed = true;
  }
  return changed;
}
