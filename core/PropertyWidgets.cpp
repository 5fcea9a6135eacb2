// The editor widgets of property values and reading them back, installed as the tree's editors.
#include "core/PropertyWidgets.h"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/table.h>

#include "core/PropText.h"
#include "core/PropertyEditors.h"

// The first text is the label and the second its tooltip markup; a key without texts uses itself
// for both.
std::pair<std::string, std::string> lookupUiText(const UiTextMap& uiText, const std::string& key) {
  UiTextMap::const_iterator it = uiText.find(key);
  if (it == uiText.end()) return std::make_pair(key, key);
  return it->second;
}

namespace {

template <typename W>
W& editorAs(Gtk::Widget& widget) {
  // A widget of the wrong kind in an editor map throws a text, like the tree's other errors.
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
  // Example: an int cleared to null, with the entry reading "0", counts as unchanged; "5" counts
  // as changed and, when storing, a new int is allocated.
  const bool differs = value == nullptr ? !(edited == T()) : !(edited == *value);
  if (differs && !checkOnly) {
    if (value == nullptr) value = new T();
    *value = edited;
  }
  return differs;
}

template <typename T>
PropValue2<T>& as(TypedBase& value) {
  return static_cast<PropValue2<T>&>(value);
}

// The editors: an entry for numbers and texts, a check box for truth values, a drop-down list
// for selections, a two-column table for a collection.
class PropertyWidgets final : public PropertyEditors {
 public:
  Gtk::Widget* createValue(TypedBase& value, std::string&, UiTextMap&) override {
    switch (value.type) {
      case TypedBase::TYPE_INT:
        // Entries start from get_value_string, the value's own text form.
        return entryWith(as<int>(value).get_value_string());
      case TypedBase::TYPE_DOUBLE:
        return entryWith(as<double>(value).get_value_string());
      case TypedBase::TYPE_STRING:
        return entryWith(as<std::string>(value).get_value_string());
      case TypedBase::TYPE_BOOL: {
        Gtk::CheckButton* check = Gtk::manage(new Gtk::CheckButton());
        bool* on = as<bool>(value).value;
        // A null bool shows unchecked, which matches takeEdited's default of false.
        check->set_active(on != nullptr && *on);
        return check;
      }
      default:
        throw std::string("[PropValue2] Kein Eingabefeld für diesen Typ.");
    }
  }

  bool readValue(TypedBase& value, Gtk::Widget& widget, bool checkOnly) override {
    switch (value.type) {
      case TypedBase::TYPE_INT:
        return takeEdited(as<int>(value).value,
                          PropText::toInt(editorAs<Gtk::Entry>(widget).get_text().raw()), checkOnly);
      case TypedBase::TYPE_DOUBLE:
        // A stored NaN never equals anything, so it always counts as changed.
        return takeEdited(as<double>(value).value,
                          PropText::toDouble(editorAs<Gtk::Entry>(widget).get_text().raw()),
                          checkOnly);
      case TypedBase::TYPE_STRING:
        return takeEdited(as<std::string>(value).value,
                          editorAs<Gtk::Entry>(widget).get_text().raw(), checkOnly);
      case TypedBase::TYPE_BOOL:
        return takeEdited(as<bool>(value).value, editorAs<Gtk::CheckButton>(widget).get_active(),
                          checkOnly);
      default:
        throw std::string("[PropValue2] Kein Eingabefeld für diesen Typ.");
    }
  }

  Gtk::Widget* createSelection(SelectionValue2& value) override {
    Gtk::ComboBoxText* combo = Gtk::manage(new Gtk::ComboBoxText(false));
    int active = -1;
    for (std::size_t i = 0; i < value.options.size(); ++i) {
      combo->append(value.options[i]);
      // Only the first option equal to the stored value is selected; a value matching no option
      // leaves no row active.
      if (active < 0 && value.options[i] == value.value) active = static_cast<int>(i);
    }
    if (active >= 0) combo->set_active(active);
    return combo;
  }

  bool readSelection(SelectionValue2& value, Gtk::Widget& widget, bool checkOnly) override {
    Gtk::ComboBoxText& combo = editorAs<Gtk::ComboBoxText>(widget);
    // No active row reads as the empty text.
    const std::string chosen = combo.get_active_text().raw();
    // So a combo with no active row and a non-empty stored value counts as changed, and storing
    // then sets the empty text.
    if (chosen == value.value) return false;
    if (!checkOnly) value.value = chosen;
    return true;
  }

  Gtk::Widget* createPage(Complex2& collection, std::string& path, UiTextMap& uiText) override {
    Gtk::VBox* page = Gtk::manage(new Gtk::VBox(false, 0));
    // Rows are sized for every entry, though nested collections add none, so rows at the end may
    // stay empty.
    Gtk::Table* table = Gtk::manage(new Gtk::Table(collection.size(), 2, false));
    table->set_row_spacings(5);
    table->set_col_spacings(5);
    page->add(*table);

    guint row = 0;
    for (Complex2::iterator it = collection.begin(); it != collection.end(); ++it) {
      TypedBase* prop = it->second;
      // Nested collections get a page of their own, not a row.
      if (prop == nullptr || prop->type == TypedBase::TYPE_COMPLEX) continue;
      // Keys join the page path and the name, as in "/group/name"; setUiText keys must use this
      // form.
      std::string key = path + "/" + it->first;
      const std::pair<std::string, std::string> texts = lookupUiText(uiText, key);

      Gtk::Label* label = Gtk::manage(new Gtk::Label(texts.first + ":", 1.0, 0.5));
      label->set_tooltip_markup(texts.second);
      table->attach(*label, 0, 1, row, row + 1, Gtk::FILL, Gtk::FILL | Gtk::SHRINK, 0, 0);

      Gtk::Widget* editor = prop->create_widget(key, uiText);
      table->attach(*editor, 1, 2, row, row + 1, Gtk::EXPAND | Gtk::FILL, Gtk::FILL | Gtk::SHRINK, 0,
                    0);
      // read_widget later walks this map; the dialog clears it on closing, since these widgets die
      // with the page.
      collection.widgets[prop] = editor;
      ++row;
    }
    // All widgets are managed, so the container that takes the page frees them.
    return page;
  }
};

}  // namespace

void installPropertyWidgets() {
  // A single static instance serves the whole process; installing again only sets the same
  // pointer.
  static PropertyWidgets editors;
  PropertyEditors::install(&editors);
}
