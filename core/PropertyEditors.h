// The editor slots of the property tree (create_widget, read_widget) lead to widget code. The
// tree reaches that code through this interface, which the property editors implement and
// install, so that a program that edits no properties links no widget library.
#pragma once

#include <string>

#include "core/Complex2.h"

class PropertyEditors {
 public:
  virtual ~PropertyEditors() {}
  // An int, double, string or bool value.
  virtual Gtk::Widget* createValue(TypedBase& value, std::string& path, UiTextMap& uiText) = 0;
  virtual bool readValue(TypedBase& value, Gtk::Widget& widget, bool checkOnly) = 0;
  virtual Gtk::Widget* createSelection(SelectionValue2& value) = 0;
  virtual bool readSelection(SelectionValue2& value, Gtk::Widget& widget, bool checkOnly) = 0;
  // The page of a collection; fills its widgets map.
  virtual Gtk::Widget* createPage(Complex2& collection, std::string& path, UiTextMap& uiText) = 0;

  // The installed editors; throws a std::string while none are.
  static PropertyEditors& installed();
  static void install(PropertyEditors* editors);
};

// Installs the widget editors (defined with them); done by every property dialog.
void installPropertyWidgets();
