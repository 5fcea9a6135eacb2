// Helpers shared by the GUI test programs: letting the main loop run, real input through the
// X server and answering modal dialogs from the main loop.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/dialog.h>

#include "tests/common/TestSupport.h"

namespace testsupport {

// Points the desktop's data folders at ones with the file types (pictures are recognised by
// them) but no programs, so that no handler opens a link while a test runs, whatever the
// machine offers. Called before GLib first reads them (from a static initializer); true.
bool withoutLinkHandlers();

// Lets time pass with the main loop running, then settles the X server's events.
void settle(int ms);

// Runs the main loop until the X server's events of the last changes have arrived.
void settle();

// Runs the main loop, timers included, until done holds or the patience is used up; whether
// it holds. X events that other programs cause are settled before each check.
bool runUntil(const std::function<bool()>& done, int seconds = kPatienceSeconds);

// Runs xdotool with the arguments; fails the test when it fails.
void xdotool(const std::string& args);

// Answers dialogs from the main loop while it lives, each by the next step; once the steps run
// out, by the last step or a cancel, so a test never hangs.
class DialogAnswerer {
 public:
  using Step = std::function<void(Gtk::Dialog&)>;
  // When a dialog already answered counts as new again.
  enum class Again {
    AfterGap,   // after a poll that found no dialog shown
    Never,      // each dialog is answered once
    EveryPoll,  // every poll answers the dialog shown; a dialog counts once while it stays
  };
  struct Options {
    Again again = Again::AfterGap;
    bool repeatLast = false;  // the last step answers every further dialog; else they are cancelled
    int intervalMs = 40;
  };
  explicit DialogAnswerer(std::vector<Step> steps, Options options);
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  int count = 0;                    // dialogs met
  std::vector<std::string> titles;  // of every dialog met
  std::vector<std::string> texts;   // of every message dialog met
  std::string lastText() const { return texts.empty() ? std::string() : texts.back(); }

 private:
  bool poll();
  std::vector<Step> steps_;
  Options options_;
  std::size_t next_ = 0;
  Gtk::Dialog* last_ = nullptr;
  std::set<Gtk::Dialog*> handled_;
  sigc::connection connection_;
};

DialogAnswerer::Step respond(int id);

// Answers every message dialog shown at each poll with OK and keeps its text.
class MessageCatcher {
 public:
  explicit MessageCatcher(int intervalMs);
  ~MessageCatcher();
  MessageCatcher(const MessageCatcher&) = delete;
  MessageCatcher& operator=(const MessageCatcher&) = delete;
  std::vector<std::string> texts;

 private:
  sigc::connection connection_;
};

}  // namespace testsupport
