/*
 * Makes a label's links take the very first press by handing the label a made-up motion event at
 * the press point just before the press itself reaches it.
 */
#include "shell/LinkClicks.h"

#include <gtk/gtk.h>

void LinkClicks::followFirstClick(Gtk::Label& label) {
  // The false argument runs onPress before the label's own press handler, so the motion arrives
  // first.
  label.signal_button_press_event().connect(
      sigc::bind(sigc::ptr_fun(&LinkClicks::onPress), &label), false);
}

bool LinkClicks::onPress(GdkEventButton* event, Gtk::Label* label) {
  if (event->type != GDK_BUTTON_PRESS) return false;
  // The motion the label missed, at the press's place; its own press handling follows.
  GdkEventMotion motion = {};
  motion.type = GDK_MOTION_NOTIFY;
  motion.window = event->window;
  motion.send_event = TRUE;
  motion.time = event->time;
  motion.x = event->x;
  motion.y = event->y;
  motion.state = event->state;
  motion.device = event->device;
  motion.x_root = event->x_root;
  motion.y_root = event->y_root;
  gtk_widget_event(GTK_WIDGET(label->gobj()), reinterpret_cast<GdkEvent*>(&motion));
  return false;
}
