// One message waiting in the main window's info bar.
#pragma once

#include <string>

#include <gtkmm/enums.h>

struct InfobarMessage {
  Gtk::MessageType type;
  std::string text;  // Pango markup
};
