// The editor widgets that property values build for themselves, and reading them back.
#include "core/PropertyWidgets.h"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/table.h>

#include "core/PropText.h"

std::pair<std::string, std::string> lookupUiText(const UiTextMap& uiText, const std::string& key) {
  UiTextMap::const_iterator it = uiText.find(key);
  if (it == uiText.end()) return std::make_pair(key, key);
  return it->second;
}

namespace {

template <typename W>
W& editorAs(Gtk::Widget& widget) {
  W* editor = dynamic_cast<W*>(&widget);
  if (editor == nullptr) throw std::string("[PropValue2] Falsches Widget.");
  return *editor;
}

Gtk::Entry* entryWith(const std::string& text) {
  Gtk::Entry* entry = Gtk::manage(new Gtk::Entry());
  entry->set_text(text);
  return entry;
}

// Compares the edited value with the stored one and stores it unless only checking.
// A value emptied by clear() counts as the type's default.
template <typename T>
bool takeEdited(T*& value, const T& edited, bool checkOnly) {
  const bool differs = value == nullptr ? !(edited == T()) : !(edited == *value);
  if (differs && !checkOnly) {
    if (value == nullptr) value = new T();
    *value = edited;
  }
  return differs;
}

}  // namespace

// ---- plain values

template <>
Gtk::Widget* PropValue2<int>::create_widget(std::string&, UiTextMap&) {
  return entryWith(get_value_string());
}

template <>
bool PropValue2<int>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  Gtk::Entry& entry = editorAs<Gtk::Entry>(widget);
  return takeEdited(value, PropText::toInt(entry.get_text().raw()), checkOnly);
}

template <>
Gtk::Widget* PropValue2<double>::create_widget(std::string&, UiTextMap&) {
  return entryWith(get_value_string());
}

template <>
bool PropValue2<double>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  Gtk::Entry& entry = editorAs<Gtk::Entry>(widget);
  // A stored NaN never equals anything, so it always counts as changed.
  return takeEdited(value, PropText::toDouble(entry.get_text().raw()), checkOnly);
}

template <>
Gtk::Widget* PropValue2<std::string>::create_widget(std::string&, UiTextMap&) {
  return entryWith(get_value_string());
}

template <>
bool PropValue2<std::string>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  Gtk::Entry& entry = editorAs<Gtk::Entry>(widget);
  return takeEdited(value, entry.get_text().raw(), checkOnly);
}

template <>
Gtk::Widget* PropValue2<bool>::create_widget(std::string&, UiTextMap&) {
  Gtk::CheckButton* check = Gtk::manage(new Gtk::CheckButton());
  check->set_active(value != nullptr && *value);
  return check;
}

template <>
bool PropValue2<bool>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  Gtk::CheckButton& check = editorAs<Gtk::CheckButton>(widget);
  return takeEdited(value, check.get_active(), checkOnly);
}

// ---- selections

Gtk::Widget* SelectionValue2::create_widget(std::string&, UiTextMap&) {
  Gtk::ComboBoxText* combo = Gtk::manage(new Gtk::ComboBoxText(false));
  int active = -1;
  for (std::size_t i = 0; i < options.size(); ++i) {
    combo->append(options[i]);
    if (active < 0 && options[i] == value) active = static_cast<int>(i);
  }
  if (active >= 0) combo->set_active(active);
  return combo;
}

bool SelectionValue2::read_widget(Gtk::Widget& widget, bool checkOnly) {
  Gtk::ComboBoxText& combo = editorAs<Gtk::ComboBoxText>(widget);
  // No active row reads as the empty text.
  const std::string chosen = combo.get_active_text().raw();
  if (chosen == value) return false;
  if (!checkOnly) value = chosen;
  return true;
}

template <>
Gtk::Widget* PropValue2<SelectionValue2>::create_widget(std::string& path, UiTextMap& uiText) {
  if (value == nullptr) value = new SelectionValue2();
  return value->create_widget(path, uiText);
}

template <>
bool PropValue2<SelectionValue2>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  if (value == nullptr) value = new SelectionValue2();
  return value->read_widget(widget, checkOnly);
}

// ---- nested collections

template <>
Gtk::Widget* PropValue2<Complex2>::create_widget(std::string& path, UiTextMap& uiText) {
  if (value == nullptr) value = new Complex2();
  return value->create_widget(path, uiText);
}

template <>
bool PropValue2<Complex2>::read_widget(Gtk::Widget& widget, bool checkOnly) {
  if (value == nullptr) return false;
  return value->read_widget(widget, checkOnly);
}

Gtk::Widget* Complex2::create_widget(std::string& path, UiTextMap& uiText) {
  Gtk::VBox* page = Gtk::manage(new Gtk::VBox(false, 0));
  Gtk::Table* table = Gtk::manage(new Gtk::Table(size(), 2, false));
  table->set_row_spacings(5);
  table->set_col_spacings(5);
  page->add(*table);

  guint row = 0;
  for (iterator it = begin(); it != end(); ++it) {
    TypedBase* prop = it->second;
    // Nested collections get a page of their own, not a row.
    if (prop == nullptr || prop->type == TypedBase::TYPE_COMPLEX) continue;
    std::string key = path + "/" + it->first;
    const std::pair<std::string, std::string> texts = lookupUiText(uiText, key);

    Gtk::Label* label = Gtk::manage(new Gtk::Label(texts.first + ":", 1.0, 0.5));
    label->set_tooltip_markup(texts.second);
    table->attach(*label, 0, 1, row, row + 1, Gtk::FILL, Gtk::FILL | Gtk::SHRINK, 0, 0);

    Gtk::Widget* editor = prop->create_widget(key, uiText);
    table->attach(*editor, 1, 2, row, row + 1, Gtk::EXPAND | Gtk::FILL, Gtk::FILL | Gtk::SHRINK, 0,
                  0);
    widgets[prop] = editor;
    ++row;
  }
  return page;
}

bool Complex2::read_widget(Gtk::Widget&, bool checkOnly) { return read_widget(checkOnly); }

bool Complex2::read_widget(bool checkOnly) {
  bool changed = false;
  for (iterator it = begin(); it != end(); ++it) {
    TypedBase* prop = it->second;
    if (prop == nullptr) continue;
    if (prop->type == TypedBase::TYPE_COMPLEX) {
      Complex2* nested = static_cast<PropValue2<Complex2>*>(prop)->value;
      if (nested != nullptr && nested->visible && nested->read_widget(checkOnly)) changed = true;
      continue;
    }
    // A value added after the pages were built has no editor: it keeps its value.
    std::map<TypedBase*, Gtk::Widget*>::iterator editor = widgets.find(prop);
    if (editor == widgets.end() || editor->second == nullptr) continue;
    if (prop->read_widget(*editor->second, checkOnly)) changed = true;
  }
  return changed;
}
