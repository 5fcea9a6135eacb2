// Links in a label that follow the first click on them.
#pragma once

#include <gtkmm/label.h>

class LinkClicks {
 public:
  LinkClicks() = delete;

  // The label finds the link under the pointer only when the pointer moves over it, and the
  // motion that brings the pointer in from another widget never reaches it: a click right
  // after that would find no link and be lost. With this, a press looks the link up first.
  static void followFirstClick(Gtk::Label& label);

 private:
  static bool onPress(GdkEventButton* event, Gtk::Label* label);
};
