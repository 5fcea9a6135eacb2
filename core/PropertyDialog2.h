// The modal dialog that edits a property tree: a general page and one page per visible group.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/notebook.h>

#include "core/Complex2.h"

class PropertyDialog2 : public Gtk::Dialog {
 public:
  // properties is not owned and must outlive the dialog.
  PropertyDialog2(const std::string& name, Gtk::Window& parent, Complex2& properties);
  virtual ~PropertyDialog2();

  void setUiText(std::string key, std::pair<std::string, std::string> texts);
  // The texts of key, or (key, key) when it has none.
  std::pair<std::string, std::string> getUiText(std::string& key);

  // Builds the pages on the first call, then runs modally; -5 is OK, -6 Cancel.
  int run();
  // Whether any editor differs from its value; stores nothing.
  bool hasChanged();
  // Same answer as hasChanged; with checkOnly false the editors' contents are stored.
  bool writeback(bool checkOnly);

  UiTextMap uiText;

 protected:
  Complex2* properties;
  bool built;
  Gtk::Notebook notebook;
  Gtk::VBox box;

 private:
  // The collections whose editor maps point into this dialog's pages.
  std::vector<Complex2*> edited;
};
