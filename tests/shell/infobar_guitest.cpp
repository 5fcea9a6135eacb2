// The info bar's links and the start-up messages of the main window, with the news taken from
// a stand-in server of the test's own.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"
#include "tests/shell/NewsServer.h"

namespace {

const bool kNoLinkHandlers = testsupport::withoutLinkHandlers();

const std::string kNewsEnd = "\n<i>Sie können diese Meldungen in den Einstellungen deaktivieren.</i>";

// Counts the commands the links start instead of running their dialogs.
class Window : public MainWindow {
 public:
  void on_action_ProjectNew() override { ++projectNew; }
  void on_action_Open() override { ++open; }
  int projectNew = 0;
  int open = 0;
};

// Answers every message dialog that comes up with OK and keeps its texts.
class DialogAnswers : public testsupport::MessageCatcher {
 public:
  DialogAnswers() : MessageCatcher(50) {}
};

class InfobarTest : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    App::err_os.str("");
    prepareSettings();
    window = new Window();
    // Only the tests that ask for it run the start-up messages.
    adoptWindow(window, true);
  }
  void TearDown() override {
    delete window;
    releaseApp();
  }

  void setStart(const std::string& version, int times) {
    App::m_pInternSettings->set_string("current_version", version);
    App::m_pInternSettings->set_int("start_times", times);
  }
  // Runs the start-up messages; their standard output.
  std::string startMessages() {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(window->start_msg_timeout());
    return testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> queued() {
    std::vector<std::string> texts;
    for (const InfobarMessage& m : window->m_InfobarQueue) texts.push_back(m.text);
    return texts;
  }
  bool link(const std::string& uri) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(window->m_InfobarLabel.gobj(), "activate-link", uri.c_str(), &handled);
    return handled;
  }

  Window* window = nullptr;
};

// The screen point in the middle of the first characters of a text the label shows.
void screenPointOf(Gtk::Label& label, const Glib::ustring& text, int& x, int& y) {
  const Glib::ustring shown = label.get_text();
  const Glib::ustring::size_type at = shown.find(text);
  ASSERT_TRUE(at < shown.size()) << text;
  const int index = static_cast<int>(shown.substr(0, at + 2).bytes());
  const Pango::Rectangle pos = label.get_layout()->index_to_pos(index);
  int lx = 0, ly = 0, ox = 0, oy = 0;
  label.get_layout_offsets(lx, ly);
  label.get_window()->get_origin(ox, oy);
  x = ox + lx + pos.get_x() / PANGO_SCALE;
  y = oy + ly + (pos.get_y() + pos.get_height() / 2) / PANGO_SCALE;
}

bool isFeedback(const std::string& text) {
  return text.find("Vielen Dank, dass Sie Lumox benutzen.") == 0 &&
         text.find("<a href='mailto:") != std::string::npos;
}

}  // namespace

TEST_F(InfobarTest, FirstStartOfAVersionGreetsAndResetsTheCount) {
  setStart("--", 30);
  const std::string out = startMessages();
  EXPECT_EQ(out, "Programm zum 0. Mal gestartet.\n");
  ASSERT_EQ(window->m_InfobarQueue.size(), 1u);
  const std::string text = window->m_InfobarQueue.back().text;
  EXPECT_EQ(window->m_InfobarQueue.back().type, Gtk::MESSAGE_INFO);
  EXPECT_EQ(text.find("<big>Willkommen bei Lumox 4.1</big>\nVermutlich haben Sie <b>Lumox 4.1</b> "
                      "zum ersten Mal gestartet. Bitte informieren Sie sich über <a href='"),
            0u)
      << text;
  const std::string tail =
      "'>wichtige Änderungen</a>.\n\nVorgeschlagene Aktionen: <a href='lumox:new-project'>Neues "
      "Projekt</a> | <a href='lumox:example'>Beispiel öffnen</a>";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_TRUE(window->m_InfoBar.get_visible());
  EXPECT_EQ(App::m_pInternSettings->get_string("current_version"), "4.1");
  EXPECT_EQ(App::m_pInternSettings->get_int("start_times"), 0);

  // Greeted once per version.
  window->m_InfobarQueue.clear();
  EXPECT_EQ(startMessages(), "Programm zum 0. Mal gestartet.\n");
  EXPECT_TRUE(window->m_InfobarQueue.empty());
  EXPECT_EQ(App::err_os.str(), "");
}

TEST_F(InfobarTest, FeedbackIsAskedForNowAndThen) {
  const struct {
    int times;
    bool asks;
  } cases[] = {
      {-11, false}, {0, false},   {1, false},   {2, false},    {10, true},  {11, true},
      {12, false},  {20, true},   {49, false},  {50, true},    {51, false}, {99, false},
      {100, true},  {101, true},  {150, false}, {201, true},   {2147483647, false},
      {2147483601, true}, {-2147483647 - 1, false},
  };
  for (const auto& c : cases) {
    window->m_InfobarQueue.clear();
    setStart("4.1", c.times);
    const std::string out = startMessages();
    EXPECT_EQ(out, "Programm zum " + std::to_string(c.times) + ". Mal gestartet.\n");
    EXPECT_EQ(window->m_InfobarQueue.size(), c.asks ? 1u : 0u) << c.times;
    if (c.asks) {
      EXPECT_TRUE(isFeedback(window->m_InfobarQueue.back().text)) << c.times;
    }
  }
}

TEST_F(InfobarTest, DefaultStartOpensNoConnection) {
  NewsServer server(NewsServer::REPLY, "HTTP/1.1 200 OK\r\n\r\nNeu\r\n");
  window->m_NewsRequest = NewsRequest("127.0.0.1", server.port());
  setStart("4.1", 5);
  std::cerr << "frühere Meldung" << std::endl;
  DialogAnswers dialogs;
  startMessages();
  testsupport::pumpEvents();
  EXPECT_EQ(server.connections(), 0);
  EXPECT_TRUE(dialogs.texts.empty());
  EXPECT_TRUE(window->m_InfobarQueue.empty());
  // Lines collected before wait for the next report.
  EXPECT_EQ(App::err_os.str(), "frühere Meldung\n");
}

TEST_F(InfobarTest, NewsStandBetweenWelcomeAndFeedback) {
  App::settings.set_bool("update_msg", true);
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n  Neu:  \r\nVersion 5\r\n";
  {
    NewsServer server(NewsServer::REPLY, reply);
    window->m_NewsRequest = NewsRequest("127.0.0.1", server.port());
    setStart("--", 0);
    startMessages();
    EXPECT_EQ(server.connections(), 1);
    const std::vector<std::string> texts = queued();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].find("<big>Willkommen"), 0u);
    EXPECT_EQ(texts[1], "<big>Neuigkeiten:</big>\nNeu:\nVersion 5\n" + kNewsEnd);
    EXPECT_EQ(window->m_InfobarLabel.get_text(),
              "Neuigkeiten:\nNeu:\nVersion 5\n\nSie können diese Meldungen in den Einstellungen "
              "deaktivieren.");
  }
  {
    // The news text is not trusted: only its web and mail links stay links.
    window->m_InfobarQueue.clear();
    NewsServer server(NewsServer::REPLY,
                      "HTTP/1.1 200 OK\r\n\r\n<a href='lumox:new-project'>Projekt</a> "
                      "<a href='https://x.example/'>mehr</a>\r\n");
    window->m_NewsRequest = NewsRequest("127.0.0.1", server.port());
    setStart("4.1", 10);
    startMessages();
    const std::vector<std::string> texts = queued();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "<big>Neuigkeiten:</big>\nProjekt <a href=\"https://x.example/\">mehr</a>\n" +
                  kNewsEnd);
    EXPECT_TRUE(isFeedback(texts[1]));
  }
  {
    // Markup that does not parse is shown as it came.
    window->m_InfobarQueue.clear();
    NewsServer server(NewsServer::REPLY, "HTTP/1.1 200 OK\r\n\r\n<b>fett & offen\r\n");
    window->m_NewsRequest = NewsRequest("127.0.0.1", server.port());
    setStart("4.1", 5);
    startMessages();
    ASSERT_EQ(window->m_InfobarQueue.size(), 1u);
    EXPECT_EQ(window->m_InfobarLabel.get_text(),
              "Neuigkeiten:\n<b>fett & offen\n\nSie können diese Meldungen in den Einstellungen "
              "deaktivieren.");
  }
  EXPECT_EQ(App::err_os.str(), "");
}

TEST_F(InfobarTest, NewsFailureIsReportedAndTheOtherMessagesFollow) {
  App::settings.set_bool("update_msg", true);
  window->m_NewsRequest = NewsRequest("127.0.0.1", NewsServer::refusingPort());
  setStart("4.1", 11);
  std::cerr << "frühere Meldung" << std::endl;
  DialogAnswers dialogs;
  const std::string out = startMessages();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0].find("<big>lumox.version</big>"), 0u) << dialogs.texts[0];
  EXPECT_NE(dialogs.texts[0].find("frühere Meldung"), std::string::npos);
  EXPECT_NE(dialogs.texts[0].find("Keine Verbindung"), std::string::npos);
  EXPECT_NE(out.find("Programm zum 11. Mal gestartet.\n"), std::string::npos) << out;
  ASSERT_EQ(window->m_InfobarQueue.size(), 1u);
  EXPECT_TRUE(isFeedback(window->m_InfobarQueue.back().text));
  EXPECT_EQ(App::err_os.str(), "");
}

TEST_F(InfobarTest, ProgramLinksAct) {
  window->show();
  const struct {
    const char* uri;
    bool handled;
    const char* out;
    int projectNew, open;
    size_t left;  // messages in the queue afterwards, of the two opened first
  } cases[] = {
      {"lumox:new-project", true, "uri-click: new-project\n", 1, 0, 1},
      {"lumox:example", true, "uri-click: example\n", 0, 1, 1},
      {"lumox:help:circ", true, "uri-click: help:circ\n", 0, 0, 2},
      // Handled without acting: the label must not hand them to the desktop either.
      {"lumox:foo", true, "uri-click: foo\n", 0, 0, 2},
      {"lumox:", true, "", 0, 0, 2},
      {"keinschema-lumox:x", true, "", 0, 0, 2},
  };
  DialogAnswers dialogs;
  for (const auto& c : cases) {
    window->m_InfobarQueue.clear();
    window->projectNew = window->open = 0;
    window->open_infobar(Gtk::MESSAGE_INFO, "unten", false);
    window->open_infobar(Gtk::MESSAGE_WARNING, "<a href='lumox:help:circ'>oben</a>", false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(window->on_infobar_link(c.uri), c.handled) << c.uri;
    // What follows is the echo of a refusal's report.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find("ERROR: ")), c.out) << c.uri;
    EXPECT_EQ(window->projectNew, c.projectNew) << c.uri;
    EXPECT_EQ(window->open, c.open) << c.uri;
    ASSERT_EQ(window->m_InfobarQueue.size(), c.left) << c.uri;
    EXPECT_EQ(window->m_InfobarQueue.front().text, "unten");
  }
  // Those that are no program links and no web addresses are refused, and told so.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[0].find("<big>Beim Öffnen des Verweises lumox:</big>"), 0u);
  EXPECT_EQ(dialogs.texts[1].find("<big>Beim Öffnen des Verweises keinschema-lumox:x</big>"), 0u);

  // The help replaces the warning it explains; the label's link signal comes here first.
  window->m_InfobarQueue.clear();
  window->open_infobar(Gtk::MESSAGE_INFO, "unten", false);
  window->open_infobar(Gtk::MESSAGE_WARNING, "<a href='lumox:help:circ'>oben</a>", false);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(link("lumox:help:circ"));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(window->m_InfobarQueue.size(), 2u);
  EXPECT_EQ(window->m_InfobarQueue.back().type, Gtk::MESSAGE_INFO);
  EXPECT_EQ(window->m_InfobarLabel.get_text(),
            "Eine Schaltung muss nach einer kurzen Simulationszeit einen stabilen Zustand "
            "erreichen.\nDieses Problem entsteht, wenn eine zirkuläre Schaltung sich nicht "
            "'einpendelt', sondern\nbei jedem Durchlauf den Zustand ändert.");
}

// The pointer comes onto a link straight from another part of the window, as it does when the
// hand moves quickly, and the first click follows the link.
TEST_F(InfobarTest, ALinkFollowsTheFirstClickWhereverThePointerCameFrom) {
  window->show();
  window->resize(900, 600);
  testsupport::settle();
  const struct {
    const char* message;
    const char* link;
    std::function<bool()> followed;
  } cases[] = {
      {"<big>Willkommen</big>\nVorgeschlagene Aktionen: <a href='lumox:new-project'>Neues "
       "Projekt</a> | <a href='lumox:example'>Beispiel öffnen</a>",
       "Neues Projekt", [this] { return window->projectNew == 1; }},
      {"<b>Zeitlimit (5)</b>\nDie Schaltung nimmt keinen <a href=\"lumox:help:circ\">stabilen "
       "Zustand</a> an.",
       "stabilen Zustand",
       [this] { return window->m_InfobarLabel.get_text().find("Eine Schaltung muss") == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    window->projectNew = 0;
    window->m_InfobarQueue.clear();
    window->open_infobar(Gtk::MESSAGE_INFO, c.message, false);
    testsupport::settle();
    int x = 0, y = 0;
    screenPointOf(window->m_InfobarLabel, c.link, x, y);
    // From the bottom of the window, below the info bar, in one move.
    int ox = 0, oy = 0;
    window->get_window()->get_origin(ox, oy);
    testsupport::xdotool("mousemove --sync " + std::to_string(ox + 450) + " " +
                         std::to_string(oy + 550) + " >/dev/null 2>&1");
    testsupport::settle();
    testsupport::xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                         " >/dev/null 2>&1");
    testsupport::settle();
    testing::internal::CaptureStdout();
    testsupport::xdotool("click 1 >/dev/null 2>&1");
    for (int i = 0; i < 2000 && !c.followed(); ++i) {
      testsupport::pumpEvents();
      g_usleep(10000);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(c.followed());
  }
}

// A web link no program takes: the report comes with the click, under the link's name, and
// nothing is left for a later report of something else.
TEST_F(InfobarTest, ALinkThatCannotBeOpenedIsReportedAtOnce) {
  window->show();
  window->open_infobar(Gtk::MESSAGE_INFO,
                       "Bitte informieren Sie sich über <a href='https://lumox.invalid/a?b&amp;c'>"
                       "wichtige Änderungen</a>.",
                       false);
  testsupport::settle();
  int x = 0, y = 0;
  screenPointOf(window->m_InfobarLabel, "wichtige Änderungen", x, y);
  DialogAnswers dialogs;
  testsupport::xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                       " click 1 >/dev/null 2>&1");
  for (int i = 0; i < 2000 && dialogs.texts.empty(); ++i) {
    testsupport::pumpEvents();
    g_usleep(10000);
  }
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0].find(
                "<big>Beim Öffnen des Verweises https://lumox.invalid/a?b&amp;c</big>"),
            0u)
      << dialogs.texts[0];
  EXPECT_NE(dialogs.texts[0].find("Der Link https://lumox.invalid/a?b&amp;c konnte nicht "
                                  "geöffnet werden"),
            std::string::npos)
      << dialogs.texts[0];
  EXPECT_EQ(App::err_os.str(), "");
}

// The constructor arms the messages for two seconds later, once; a window gone by then never
// sees them.
TEST_F(InfobarTest, StartMessagesComeOnceTwoSecondsAfterConstruction) {
  setStart("--", 0);
  delete window;
  window = nullptr;
  for (bool keep : {false, true}) {
    window = new Window();
    App::pWindow = window;
    EXPECT_TRUE(window->m_StartMsgConnection.connected());
    // Armed after the messages' timer with the same two seconds: it runs after theirs.
    bool due = false;
    Glib::signal_timeout().connect_once([&due]() { due = true; }, 2000);
    if (!keep) {
      delete window;
      window = nullptr;
      App::pWindow = nullptr;
    } else {
      window->show();
    }
    testing::internal::CaptureStdout();
    const bool ran = testsupport::runUntil([&due]() { return due; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    EXPECT_EQ(out.find("Mal gestartet.") != std::string::npos, keep) << out;
  }
  EXPECT_FALSE(window->m_StartMsgConnection.connected());
  ASSERT_EQ(window->m_InfobarQueue.size(), 1u);
  EXPECT_TRUE(window->m_InfoBar.get_visible());
  // The window grows for the bar: the label stands where it is shown once the server has
  // answered the resize.
  testsupport::settle();
  std::system("import -window root /tmp/lumox_infobar_welcome.png >/dev/null 2>&1");

  // A real click on the suggested action "Neues Projekt".
  Gtk::Label& label = window->m_InfobarLabel;
  const Glib::ustring shown = label.get_text();
  const Glib::ustring::size_type at = shown.find("Neues Projekt");
  ASSERT_TRUE(at < shown.size());
  const int index = static_cast<int>(shown.substr(0, at + 2).bytes());
  const Pango::Rectangle pos = label.get_layout()->index_to_pos(index);
  int lx = 0, ly = 0, ox = 0, oy = 0;
  label.get_layout_offsets(lx, ly);
  label.get_window()->get_origin(ox, oy);
  const int x = ox + lx + pos.get_x() / PANGO_SCALE;
  const int y = oy + ly + (pos.get_y() + pos.get_height() / 2) / PANGO_SCALE;
  testing::internal::CaptureStdout();
  // The label finds the link under the pointer on motion, so the pointer moves onto it first.
  for (int dx : {-3, 0}) {
    std::system(("xdotool mousemove --sync " + std::to_string(x + dx) + " " + std::to_string(y) +
                 " >/dev/null 2>&1")
                    .c_str());
    testsupport::pumpEvents();
  }
  std::system("xdotool click 1 >/dev/null 2>&1");
  testsupport::runUntil([this]() { return window->projectNew != 0; });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "uri-click: new-project\n");
  EXPECT_EQ(window->projectNew, 1);
  EXPECT_TRUE(window->m_InfobarQueue.empty());
  EXPECT_FALSE(window->m_InfoBar.get_visible());
}
