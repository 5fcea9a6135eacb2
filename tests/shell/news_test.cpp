// The news request against a stand-in server of the test's own, and the markup made from the
// reply, which comes from outside and is not trusted.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "shell/NewsRequest.h"
#include "tests/shell/NewsServer.h"

namespace {

struct Fetched {
  std::string body;
  std::string errors;
};

Fetched fetch(NewsRequest& request) {
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  Fetched f;
  f.body = request.fetch();
  std::cerr.rdbuf(old);
  f.errors = err.str();
  return f;
}

}  // namespace

TEST(NewsRequest, SendsOneRequestAndTakesTheBodyLines) {
  NewsServer server(NewsServer::REPLY,
                    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n  Neu:  \r\nVersion 5\r\n");
  NewsRequest request("127.0.0.1", server.port());
  const Fetched f = fetch(request);
  EXPECT_EQ(f.body, "Neu:\nVersion 5\n");
  EXPECT_EQ(f.errors, "");
  EXPECT_EQ(server.request(),
            "GET /lumox.version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(NewsRequest::messageText(f.body),
            "<big>Neuigkeiten:</big>\nNeu:\nVersion 5\n\n"
            "<i>Sie können diese Meldungen in den Einstellungen deaktivieren.</i>");
}

TEST(NewsRequest, BodyIsWhatFollowsTheFirstBlankLine) {
  const struct {
    const char* reply;
    const char* body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nServer: x\r\n", ""},           // headers only
      {"HTTP/1.1 200 OK\r\n\r\n", ""},                     // blank line, nothing after it
      {"HTTP/1.1 404 Not Found\r\n\r\nweg\r\n", "weg\n"},  // the status is not looked at
      {"HTTP/1.1 200 OK\r\n \t\r\na\r\n\r\n\tb", "a\n\nb\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NewsRequest::bodyOf(c.reply), c.body) << c.reply;
    NewsServer server(NewsServer::REPLY, c.reply);
    NewsRequest request("127.0.0.1", server.port());
    const Fetched f = fetch(request);
    EXPECT_EQ(f.body, c.body) << c.reply;
    EXPECT_EQ(f.errors, "") << c.reply;
  }
}

TEST(NewsRequest, RefusedConnection) {
  NewsRequest request("127.0.0.1", NewsServer::refusingPort());
  const Fetched f = fetch(request);
  EXPECT_EQ(f.body, "");
  EXPECT_EQ(f.errors, "Keine Verbindung\n");
}

// The caller's window stands still while the request runs: a server that never answers or
// never stops ends the request after a few seconds. What cut it off shows in the error line.
TEST(NewsRequest, SilentOrEndlessServersAreCutOff) {
  EXPECT_EQ(NewsRequest("127.0.0.1", 1).timeoutSeconds, 3u);
  EXPECT_EQ(NewsRequest("127.0.0.1", 1).deadlineSeconds, 6u);
  const struct {
    NewsServer::Mode mode;
    const char* error;
  } cases[] = {
      {NewsServer::SILENT, "Neuigkeiten: "},
      {NewsServer::ENDLESS, "Neuigkeiten: Antwort länger als 65536 Bytes\n"},
  };
  for (const auto& c : cases) {
    NewsServer server(c.mode);
    NewsRequest request("127.0.0.1", server.port());
    const Fetched f = fetch(request);
    EXPECT_EQ(f.body, "");
    EXPECT_EQ(f.errors.compare(0, std::string(c.error).size(), c.error), 0) << f.errors;
    EXPECT_EQ(server.connections(), 1);
  }

  // Bytes that come just often enough to keep every single read alive.
  NewsServer server(NewsServer::TRICKLE);
  NewsRequest request("127.0.0.1", server.port());
  request.deadlineSeconds = 1;
  const Fetched f = fetch(request);
  EXPECT_EQ(f.body, "");
  EXPECT_EQ(f.errors, "Neuigkeiten: Antwort nicht in 1 s gelesen\n");
}

// No single read may wait past the bound of the whole request, however long its own time-out:
// a server that stays quiet, or sends a byte more rarely than the bound, is cut off at the
// bound and before the next byte comes.
TEST(NewsRequest, NoReadWaitsPastTheWholeBound) {
  const struct {
    NewsServer::Mode mode;
    int trickled;  // bytes the server got out before the request gave up
  } cases[] = {
      {NewsServer::SILENT, 0},
      {NewsServer::TRICKLE, 1},
  };
  for (const auto& c : cases) {
    NewsServer server(c.mode, "", std::chrono::seconds(40));
    NewsRequest request("127.0.0.1", server.port());
    request.timeoutSeconds = 50;
    request.deadlineSeconds = 1;
    const Fetched f = fetch(request);
    EXPECT_EQ(f.body, "");
    EXPECT_EQ(f.errors, "Neuigkeiten: Antwort nicht in 1 s gelesen\n") << c.mode;
    EXPECT_EQ(server.trickled(), c.trickled) << c.mode;
    EXPECT_EQ(server.connections(), 1);
  }
}

TEST(NewsRequest, UntrustedMarkup) {
  const struct {
    const char* body;
    const char* shown;
  } cases[] = {
      {"<b>Neu</b> &amp; gut\n", "<b>Neu</b> &amp; gut\n"},
      {"<span foreground=\"red\">rot</span>", "<span foreground=\"red\">rot</span>"},
      {"<a href='https://x.example/neu'>neu</a>", "<a href=\"https://x.example/neu\">neu</a>"},
      {"<a href=\"mailto:a@x.example\">Post</a>", "<a href=\"mailto:a@x.example\">Post</a>"},
      {"<a href='HTTP://x.example'>gross</a>", "<a href=\"HTTP://x.example\">gross</a>"},
      // Links the program acts on itself, or that reach beyond the web, lose their link.
      {"<a href='lumox:new-project'>Projekt</a>", "Projekt"},
      {"<a href='file:///etc/passwd'>Datei</a>", "Datei"},
      {"<a href='javascript:x()'>x</a>", "x"},
      {"<a>ohne</a> <a href='rel/pfad'>relativ</a>", "ohne relativ"},
      // Not markup that the label can show: plain text.
      {"<b>offen", "&lt;b&gt;offen"},
      {"a < b", "a &lt; b"},
      {"1 & 2", "1 &amp; 2"},
      {"<blink>alt</blink>", "&lt;blink&gt;alt&lt;/blink&gt;"},
      {"<span onclick='x'>s</span>", "&lt;span onclick=&apos;x&apos;&gt;s&lt;/span&gt;"},
      {"</big><big>", "&lt;/big&gt;&lt;big&gt;"},
      {"\xff kaputt", "\xef\xbf\xbd kaputt"},
  };
  for (const auto& c : cases) EXPECT_EQ(NewsRequest::safeMarkup(c.body), c.shown) << c.body;
}

TEST(NewsRequest, FollowableLinks) {
  const struct {
    const char* uri;
    bool followable;
  } cases[] = {
      {"http://x.example", true},   {"https://x.example/a?b", true}, {"mailto:a@x.example", true},
      {"HtTpS://x.example", true},  {"lumox:example", false},        {"lumox:help:circ", false},
      {"file:///etc", false},       {"ftp://x.example", false},      {"javascript:x", false},
      {"", false},                  {"http", false},                 {"/pfad", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NewsRequest::isFollowableLink(c.uri), c.followable) << c.uri;
}
