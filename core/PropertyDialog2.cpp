/*
 * Shows a property collection as notebook pages, built on the first run. The top collection's
 * plain values go on a general page, then each visible nested collection gets a page of its own,
 * keyed "/name" for its texts. The editors come from the installed PropertyEditors. The dialog
 * records each collection whose widgets map it filled, so that the destructor can empty those
 * maps.
 */
#include "core/PropertyDialog2.h"

#include <gtkmm/stock.h>

#include "core/App.h"
#include "core/PropertyEditors.h"
#include "core/PropertyWidgets.h"

PropertyDialog2::PropertyDialog2(const std::string& name, Gtk::Window& parent,
                                 Complex2& properties)
    : Gtk::Dialog("Einstellungen für " + name, parent, true, true),
      properties(&properties),
      built(false),
      box(true, 5) {
  // Installing here ensures create_widget finds editors by the time run builds the pages.
  installPropertyWidgets();
  set_size_request(500, -1);
  set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  box.pack_start(notebook);
  get_vbox()->pack_start(box, Gtk::PACK_EXPAND_WIDGET);
  add_button(Gtk::Stock::OK, Gtk::RESPONSE_OK);
  add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
}

PropertyDialog2::~PropertyDialog2() {
  // The editors die with the pages; leave no pointer to them in the collections.
  for (Complex2* c : edited) c->widgets.clear();
}

void PropertyDialog2::setUiText(std::string key, std::pair<std::string, std::string> texts) {
  uiText[key] = texts;
}

std::pair<std::string, std::string> PropertyDialog2::getUiText(std::string& key) {
  return lookupUiText(uiText, key);
}

int PropertyDialog2::run() {
  if (!built) {
    built = true;
    std::string path;
    // The empty path gives the general page's rows keys such as "/name".
    notebook.append_page(*properties->create_widget(path, uiText), App::t("Allgemein"));
    edited.push_back(properties);
    for (Complex2::iterator it = properties->begin(); it != properties->end(); ++it) {
      if (it->second == nullptr || it->second->type != TypedBase::TYPE_COMPLEX) continue;
      Complex2* group = static_cast<PropValue2<Complex2>*>(it->second)->value;
      if (group == nullptr || !group->visible) continue;
      std::string key = "/" + it->first;
      // A group's tab shows the first text stored under "/group", or the bare key "/group" when it
      // has none.
      notebook.append_page(*group->create_widget(key, uiText), getUiText(key).first);
      edited.push_back(group);
    }
  }
  show_all_children();
  return Gtk::Dialog::run();
}

bool PropertyDialog2::hasChanged() { return writeback(true); }

bool PropertyDialog2::writeback(bool checkOnly) {
  // Before the first run there are no editors to read.
  if (!built) return false;
  // This walks the visible nested groups too, so every page is read.
  return properties->read_widget(checkOnly);
}
