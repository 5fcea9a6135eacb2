// Message, question and error dialogs under X, answered from a timeout; clipboard callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "core/App.h"
#include "tests/common/TestSupport.h"

namespace {

// What the running dialog showed when it was answered.
struct Seen {
  bool found = false;
  std::string markup;
  std::string shownText;
  bool useMarkup = false;
  Gtk::MessageType type = Gtk::MESSAGE_OTHER;
  bool modal = false;  // run() makes every dialog modal while it runs
  Gtk::Window* transientFor = nullptr;
  std::vector<int> responses;  // of the action buttons
};

Gtk::MessageDialog* findDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    Gtk::MessageDialog* d = dynamic_cast<Gtk::MessageDialog*>(w);
    if (d && d->get_visible()) return d;
  }
  return nullptr;
}

// Polls until it finds a shown message dialog at most this often, 50 ms apart.
const int kPolls = testsupport::kPatienceSeconds * 20;

// Arms a timeout that waits for the dialog, records it and then answers it: a response id, or
// a close request through the window frame when closeWindow is true.
void answerLater(Seen& seen, int response, bool closeWindow = false) {
  auto polls = std::make_shared<int>(0);
  Glib::signal_timeout().connect(
      [&seen, response, closeWindow, polls]() {
        Gtk::MessageDialog* d = findDialog();
        if (!d) return ++*polls < kPolls;  // not shown yet; given up in the end, to fail later
        seen.found = true;
        seen.markup = d->property_text().get_value();
        seen.useMarkup = d->property_use_markup().get_value();
        seen.type = d->property_message_type().get_value();
        seen.modal = d->get_modal();
        seen.transientFor = d->get_transient_for();
        std::vector<Gtk::Widget*> labels = d->get_message_area()->get_children();
        if (!labels.empty()) {
          if (Gtk::Label* l = dynamic_cast<Gtk::Label*>(labels.front()))
            seen.shownText = l->get_text();
        }
        for (Gtk::Widget* b : d->get_action_area()->get_children())
          seen.responses.push_back(d->get_response_for_widget(*b));
        if (closeWindow) {
          GdkEvent* ev = gdk_event_new(GDK_DELETE);
          ev->any.window = GDK_WINDOW(g_object_ref(d->get_window()->gobj()));
          ev->any.send_event = TRUE;
          gtk_main_do_event(ev);
          gdk_event_free(ev);
        } else {
          d->response(response);
        }
        return false;
      },
      50);
}

class AppDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.set_title("parent");
    parent.show();
    testsupport::pumpEvents();
    App::pWindow = nullptr;
    App::err_os.str("");
  }
  void TearDown() override { testsupport::pumpEvents(); }

  Gtk::Window parent;
};

const std::vector<int> kOk = {Gtk::RESPONSE_OK};

}  // namespace

TEST_F(AppDialogs, ErrorWithoutParentStandsAlone) {
  Seen seen;
  answerLater(seen, Gtk::RESPONSE_OK);
  App::error("Titel", "Text <b>fett</b>", "", nullptr);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.markup, "<big>Titel</big>\n\nText <b>fett</b>");
  EXPECT_TRUE(seen.useMarkup);
  EXPECT_EQ(seen.shownText, "Titel\n\nText fett");
  EXPECT_EQ(seen.type, Gtk::MESSAGE_ERROR);
  EXPECT_EQ(seen.transientFor, nullptr);
  EXPECT_EQ(seen.responses, kOk);
  EXPECT_EQ(findDialog(), nullptr);
}

TEST_F(AppDialogs, ErrorAndMessageOverParent) {
  Seen error;
  answerLater(error, Gtk::RESPONSE_OK);
  App::error("E", "t", "d", parent);
  ASSERT_TRUE(error.found);
  EXPECT_EQ(error.markup, "<big>E</big>\n\nt\n\n<i>d</i>");
  EXPECT_EQ(error.transientFor, &parent);

  Seen info;
  answerLater(info, Gtk::RESPONSE_OK);
  App::message("Hinweis", "Alles gut.", "", parent);
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.markup, "<big>Hinweis</big>\n\nAlles gut.");
  EXPECT_EQ(info.type, Gtk::MESSAGE_INFO);
  EXPECT_EQ(info.transientFor, &parent);
  EXPECT_EQ(info.responses, kOk);
}

TEST_F(AppDialogs, QuestionIsTrueOnlyForYes) {
  struct Case {
    int response;
    bool closeWindow;
    bool expected;
  };
  for (const Case& c : {Case{Gtk::RESPONSE_YES, false, true}, Case{Gtk::RESPONSE_NO, false, false},
                        Case{0, true, false}}) {
    Seen seen;
    answerLater(seen, c.response, c.closeWindow);
    EXPECT_EQ(App::question("Frage", "Wirklich?", "Nicht umkehrbar.", parent), c.expected);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.markup, "<big>Frage</big>\n\nWirklich?\n\n<i>Nicht umkehrbar.</i>");
    EXPECT_EQ(seen.type, Gtk::MESSAGE_QUESTION);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.transientFor, &parent);
    EXPECT_EQ(seen.responses.size(), 2u);
  }
}

TEST_F(AppDialogs, QuestionWithoutMainWindowStillAsks) {
  Seen seen;
  answerLater(seen, Gtk::RESPONSE_YES);
  EXPECT_TRUE(App::question("F", "t", ""));
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.transientFor, nullptr);
}

TEST_F(AppDialogs, FetchErrorShowsEscapedLinesOnce) {
  // Nothing collected: no dialog, nothing printed.
  testing::internal::CaptureStdout();
  App::fetchError("Beim Testen", parent);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(findDialog(), nullptr);

  App::err_os << "Datei a<b>&c.cir fehlt" << std::endl << "zweite" << std::endl;
  Seen seen;
  answerLater(seen, Gtk::RESPONSE_OK);
  testing::internal::CaptureStdout();
  App::fetchError("Beim <i>Testen</i>", parent);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.type, Gtk::MESSAGE_ERROR);
  EXPECT_EQ(seen.transientFor, &parent);
  EXPECT_EQ(seen.markup.rfind("<big>Beim <i>Testen</i></big>\n\n\n<span weight=\"heavy\">", 0), 0u);
  // The label parsed the whole markup: the line text shows as written, the title without tags.
  EXPECT_NE(seen.shownText.find("Datei a<b>&c.cir fehlt"), std::string::npos) << seen.shownText;
  EXPECT_NE(seen.shownText.find("zweite"), std::string::npos);
  EXPECT_EQ(seen.shownText.rfind("Beim Testen", 0), 0u);
  EXPECT_EQ(App::err_os.str(), "");

  // Without parent, only blanks collected: silently discarded.
  App::err_os << "\n \t\n";
  App::fetchError("Leer");
  EXPECT_EQ(findDialog(), nullptr);
  EXPECT_EQ(App::err_os.str(), "");
}

// A file with hundreds of missing parts: the dialog fits on the screen with its button, the
// list scrolls, every line is there and each repeated one once.
TEST_F(AppDialogs, LongErrorListScrollsWithinTheScreen) {
  for (int i = 0; i < 300; ++i) {
    App::err_os << "Die Schaltung teil_" << i << " fehlt." << std::endl;
    App::err_os << "Die Schaltung teil_" << i << " fehlt." << std::endl;
  }
  struct Fit {
    bool found = false;
    int screen = 0, dialogHeight = 0, buttonBottom = 0;
    bool scrolled = false;
    std::string shown;
  } fit;
  auto polls = std::make_shared<int>(0);
  Glib::signal_timeout().connect(
      [&fit, polls]() {
        Gtk::MessageDialog* d = findDialog();
        if (!d) return ++*polls < kPolls;
        fit.found = true;
        fit.screen = d->get_screen()->get_height();
        int x = 0, y = 0;
        d->get_window()->get_origin(x, y);
        fit.dialogHeight = d->get_height();
        const std::vector<Gtk::Widget*> buttons = d->get_action_area()->get_children();
        if (!buttons.empty()) {
          const Gtk::Allocation a = buttons.front()->get_allocation();
          fit.buttonBottom = y + a.get_y() + a.get_height();
        }
        for (Gtk::Widget* w = d->get_message_area(); w != nullptr; w = w->get_parent())
          if (dynamic_cast<Gtk::ScrolledWindow*>(w)) fit.scrolled = true;
        std::vector<Gtk::Widget*> labels = d->get_message_area()->get_children();
        if (Gtk::Label* l = labels.empty() ? nullptr : dynamic_cast<Gtk::Label*>(labels.front()))
          fit.shown = l->get_text();
        d->response(Gtk::RESPONSE_OK);
        return false;
      },
      50);
  testing::internal::CaptureStdout();
  App::fetchError("Beim Laden", parent);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fit.found);
  EXPECT_TRUE(fit.scrolled);
  EXPECT_LE(fit.dialogHeight, fit.screen);
  EXPECT_GT(fit.buttonBottom, 0);
  EXPECT_LE(fit.buttonBottom, fit.screen);
  for (int i : {0, 150, 299})
    EXPECT_NE(fit.shown.find("teil_" + std::to_string(i) + " fehlt. (2-mal)"), std::string::npos)
        << i;
}

// Names come from outside: one of 300 characters without a blank wraps rather than widening
// the dialog past the screen, also in the title; a line break inside a name is no new bullet.
TEST_F(AppDialogs, LongNamesWrapWithinTheScreen) {
  const std::string name(300, 'n');
  App::err_os << "Der Tab-Name \"" << name << "\" ist zu lang." << std::endl;
  struct Fit {
    bool found = false;
    int screen = 0, width = 0;
    std::string shown;
  } fit;
  Glib::signal_timeout().connect_once(
      [&fit]() {
        Gtk::MessageDialog* d = findDialog();
        if (!d) return;
        fit.found = true;
        fit.screen = d->get_screen()->get_width();
        fit.width = d->get_width();
        std::vector<Gtk::Widget*> labels = d->get_message_area()->get_children();
        if (Gtk::Label* l = labels.empty() ? nullptr : dynamic_cast<Gtk::Label*>(labels.front()))
          fit.shown = l->get_text();
        d->response(Gtk::RESPONSE_OK);
      },
      300);
  testing::internal::CaptureStdout();
  App::fetchError("Beim Öffnen von " + name, parent);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fit.found);
  EXPECT_LE(fit.width, fit.screen);
  EXPECT_NE(fit.shown.find(name), std::string::npos);
}

TEST(AppClipboard, StoredTextIsHandedOutUnderUtf8String) {
  Glib::RefPtr<Gtk::Clipboard> clipboard = Gtk::Clipboard::get();
  App::m_ClipboardStore = "<circuit>ä</circuit>";
  std::vector<Gtk::TargetEntry> targets = {Gtk::TargetEntry(App::target_string)};
  clipboard->set(targets, sigc::ptr_fun(&App::on_clipboard_get),
                 sigc::ptr_fun(&App::on_clipboard_clear));
  EXPECT_EQ(clipboard->wait_for_text(), "<circuit>ä</circuit>");

  // Another owner takes the clipboard: the clear callback runs, the store stays.
  testing::internal::CaptureStdout();
  clipboard->set_text("fremd");
  testsupport::pumpEvents();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("on_clipboard_clear\n"), std::string::npos);
  EXPECT_EQ(App::m_ClipboardStore, "<circuit>ä</circuit>");
}
