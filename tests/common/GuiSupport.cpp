/*
 * Implements the GUI test helpers on the GTK main loop: it pumps pending events, syncs with the X
 * server and uses timeout callbacks that scan the top-level windows, so dialogs are answered while
 * a test is blocked in a modal run. DialogAnswerer and MessageCatcher connect their timeout in the
 * constructor and cut it in the destructor, so they answer only while they live.
 */
#include "tests/common/GuiSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include "tests/common/TestSupport.h"

namespace testsupport {

bool withoutLinkHandlers() {
  const std::string data = std::string(LUMOX_BUILD_DIR) + "/tests/no-handlers";
  g_mkdir_with_parents(data.c_str(), 0700);
  const std::string mime = data + "/mime";
  // Only the system's file-type database is linked in. A link left by an earlier run is reused.
  if (!g_file_test(mime.c_str(), G_FILE_TEST_EXISTS) && symlink("/usr/share/mime", mime.c_str()) != 0)
    std::cerr << "no file types for the test" << std::endl;
  setenv("XDG_DATA_DIRS", data.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  return true;
}


void pumpEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Sleeps in 10 ms slices and pumps events between them, so ms 25 gives three slices, followed by
// the X sync rounds of settle().
void settle(int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    pumpEvents();
    g_usleep(10000);
  }
  settle();
}

void settle() {
  // Five rounds of sync, pump and a 3 ms pause also catch events that the handling of earlier
  // events caused in turn.
  for (int i = 0; i < 5; ++i) {
    gdk_display_sync(gdk_display_get_default());
    pumpEvents();
    g_usleep(3000);
  }
  pumpEvents();
}

bool runUntil(const std::function<bool()>& done, int seconds) {
  const gint64 end = g_get_monotonic_time() + gint64(seconds) * G_USEC_PER_SEC;
  // Wakes the blocking iterations so that the condition is looked at often.
  sigc::connection wake = Glib::signal_timeout().connect([]() { return true; }, 10);
  bool held = false;
  for (;;) {
    gdk_display_sync(gdk_display_get_default());
    pumpEvents();
    held = done();
    if (held || g_get_monotonic_time() > end) break;
    // Blocks until an event or the 10 ms wake-up arrives, so the loop neither spins nor overshoots
    // the deadline by much more than one tick.
    gtk_main_iteration_do(TRUE);
  }
  wake.disconnect();
  return held;
}

void xdotool(const std::string& args) {
  const int rc = std::system(("xdotool " + args).c_str());
  ASSERT_EQ(rc, 0) << "xdotool " << args;
}

DialogAnswerer::DialogAnswerer(std::vector<Step> steps, Options options)
    : steps_(std::move(steps)), options_(options) {
  connection_ =
      Glib::signal_timeout().connect(sigc::mem_fun(*this, &DialogAnswerer::poll), options_.intervalMs);
}

DialogAnswerer::~DialogAnswerer() { connection_.disconnect(); }

bool DialogAnswerer::poll() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    Gtk::Dialog* d = dynamic_cast<Gtk::Dialog*>(w);
    if (d == nullptr || !d->get_visible()) continue;
    // AfterGap skips the dialog answered last until a poll finds none, and Never skips every
    // dialog met before. A dialog is counted and recorded only when it is not the one answered
    // last, so under EveryPoll a dialog that stays open counts once.
    if (options_.again == Again::AfterGap && last_ == d) continue;
    if (options_.again == Again::Never && handled_.count(d)) continue;
    if (options_.again != Again::EveryPoll || last_ != d) {
      ++count;
      titles.push_back(d->get_title());
      if (Gtk::MessageDialog* m = dynamic_cast<Gtk::MessageDialog*>(d))
        texts.push_back(m->property_text().get_value());
    }
    last_ = d;
    handled_.insert(d);
    if (next_ < steps_.size())
      steps_[next_++](*d);
    else if (options_.repeatLast && !steps_.empty())
      steps_.back()(*d);
    else
      d->response(Gtk::RESPONSE_CANCEL);
    // Only one dialog is answered per poll: the answer may close it or open another, so the window
    // list is read afresh on the next poll.
    return true;
  }
  // A poll that finds no visible dialog ends the gap, so the same dialog shown again counts as
  // new.
  if (options_.again == Again::AfterGap) last_ = nullptr;
  return true;
}

DialogAnswerer::Step respond(int id) {
  return [id](Gtk::Dialog& d) { d.response(id); };
}

MessageCatcher::MessageCatcher(int intervalMs) {
  connection_ = Glib::signal_timeout().connect(
      [this]() {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          Gtk::MessageDialog* d = dynamic_cast<Gtk::MessageDialog*>(w);
          if (d == nullptr || !d->get_visible()) continue;
          // Unlike DialogAnswerer, every visible message dialog is answered in the same poll.
          texts.push_back(d->property_text().get_value());
          d->response(Gtk::RESPONSE_OK);
        }
        return true;
      },
      intervalMs);
}

MessageCatcher::~MessageCatcher() { connection_.disconnect(); }

}  // namespace testsupport
