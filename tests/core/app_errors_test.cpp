// The error collection's markup and the external editor call.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "core/App.h"
#include "core/Helpers.h"
#include "tests/common/TestSupport.h"

using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each collected line becomes this bullet prefix, the line itself and the spacer below, so
// expectations are built with item rather than spelled out.
const std::string kBullet = "\n<span weight=\"heavy\">  \xC2\xB7 </span> ";
const std::string kSpacer = "\n<span size=\"xx-small\"> </span>";

std::string item(const std::string& line) { return kBullet + line + kSpacer; }

// What getErrString returns and prints for a collected text.
struct Collected {
  std::string result;
  std::string out;
  std::string left;
};

Collected collect(const std::string& text, bool clear = true) {
  // str leaves the write position at the start; seeking to the end makes err_os look as if the
  // text had been written into it.
  App::err_os.str(text);
  App::err_os.seekp(0, std::ios::end);
  testing::internal::CaptureStdout();
  Collected c;
  c.result = App::getErrString(clear);
  c.out = testing::internal::GetCapturedStdout();
  c.left = App::err_os.str();
  // Emptied even when clear was false, so the next case starts from nothing.
  App::err_os.str("");
  return c;
}

}  // namespace

TEST(AppErrString, BlankCollectionGivesNothingAndIsCleared) {
  for (const char* text : {"", "\n\n\n\t", "  \n "}) {
    const Collected c = collect(text);
    EXPECT_EQ(c.result, "") << "[" << text << "]";
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.left, "");
  }
}

TEST(AppErrString, OneBulletPerNonEmptyLine) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // A worked reading: blank lines at the start of the whole text go, later indents stay ("
  // zweite"), a line of only blanks between others stays, a trailing newline adds no item and a
  // carriage return is kept as text.
  const Case cases[] = {
      {"eins\n\nzwei", item("eins") + item("zwei")},
      {"eins\n", item("eins")},
      {" \t\n  vorn\n  zweite\n", item("vorn") + item("  zweite")},
      {"a\n   \nb\r\n", item("a") + item("   ") + item("b\r")},
  };
  for (const Case& c : cases) {
    const Collected got = collect(c.text);
    EXPECT_EQ(got.result, c.expected) << c.text;
    // The printed form is "ERROR: ", a newline, the same markup and a final newline.
    EXPECT_EQ(got.out, "ERROR: \n" + c.expected + "\n");
    EXPECT_EQ(got.left, "");
  }
}

TEST(AppErrString, KeepsCollectionWithoutClear) {
  const Collected c = collect("bleibt\n", false);
  EXPECT_EQ(c.result, item("bleibt"));
  EXPECT_EQ(c.left, "bleibt\n");
}

TEST(AppErrString, RepeatedLinesShowOnceWithTheirCount) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // Counts cover the whole text: in the second case a occurs 3 times, b twice and c once, listed
  // in order of first appearance; the count follows the escaped line.
  const Case cases[] = {
      {"fehlt\nfehlt\nfehlt\n", item("fehlt (3-mal)")},
      {"a\nb\na\n\nb\na\nc", item("a (3-mal)") + item("b (2-mal)") + item("c")},
      // Only equal lines are one: a blank more or less is another line.
      {"x\nx \nx\r\n", item("x") + item("x ") + item("x\r")},
      {"<a>\n<a>\n", item("&lt;a&gt; (2-mal)")},
  };
  for (const Case& c : cases) {
    const Collected got = collect(c.text);
    EXPECT_EQ(got.result, c.expected) << c.text;
  }
}

TEST(AppErrString, CollectedLinesAreEscapedForMarkup) {
  // Markup characters become entities and the invalid UTF-8 bytes are not passed on, while the
  // text before them is kept.
  const Collected c = collect("Datei <a & b>.cir fehlt\nkaputt \xff\xfe Bytes\n");
  EXPECT_EQ(c.result.find("<a & b>"), std::string::npos);
  EXPECT_NE(c.result.find(item("Datei &lt;a &amp; b&gt;.cir fehlt")), std::string::npos);
  EXPECT_EQ(c.result.find('\xff'), std::string::npos);
  EXPECT_NE(c.result.find("kaputt "), std::string::npos);
}

TEST(AppErrString, LinesWrittenThroughRedirectedErrorStream) {
  App::err_os.str("");
  // With std::cerr going into err_os and each call clearing it, the second result holds only what
  // was written after the first.
  std::streambuf* old = std::cerr.rdbuf(App::err_os.rdbuf());
  std::cerr << "erste Zeile" << std::endl;
  testing::internal::CaptureStdout();
  const std::string first = App::getErrString(true);
  std::cerr << "danach" << std::endl;
  const std::string second = App::getErrString(true);
  testing::internal::GetCapturedStdout();
  std::cerr.rdbuf(old);
  EXPECT_EQ(first, item("erste Zeile"));
  EXPECT_EQ(second, item("danach"));
}

TEST(AppDialogMarkup, DetailOnlyWhenGiven) {
  EXPECT_EQ(App::dialogMarkup("T", "x", ""), "<big>T</big>\n\nx");
  EXPECT_EQ(App::dialogMarkup("T", "x", "d"), "<big>T</big>\n\nx\n\n<i>d</i>");
  // Callers' markup stands as it is.
  EXPECT_EQ(App::dialogMarkup("<b>T</b>", "", ""), "<big><b>T</b></big>\n\n");
}

namespace {

// A fake editor that writes each argument it receives, NUL-terminated, to the file named first.
class AppEditor : public ::testing::Test {
 protected:
  // The script takes its first argument as output path and writes to a .part file renamed at the
  // end, so the output file exists only once complete; its own name holds a blank.
  void SetUp() override {
    dir = makeTempDir("editor");
    script = dir + "/fake editor";
    writeFile(script,
              "#!/bin/sh\nout=\"$1\"; shift\n"
              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
              "mv \"$out.part\" \"$out\"\n");
    chmod(script.c_str(), 0755);
  }
  // The arguments the fake editor received after its output file.
  std::vector<std::string> argsWritten(const std::string& out) {
    // startProgramm does not wait for the program, so the result is polled for.
    testsupport::waitUntil([&out]() { return FileExists(out); });
    std::vector<std::string> args;
    const std::string raw = readFile(out);
    size_t start = 0;
    for (size_t p = raw.find('\0'); p != std::string::npos; p = raw.find('\0', start)) {
      args.push_back(raw.substr(start, p - start));
      start = p + 1;
    }
    return args;
  }
  // Single quotes keep a path with a blank one word in the program setting.
  std::string quoted(const std::string& s) { return "'" + s + "'"; }

  std::string dir, script;
};

}  // namespace

TEST_F(AppEditor, PathReachesTheProgramAsOneUnchangedArgument) {
  // Blanks, quotes, a backslash, semicolons, dollar signs, command substitution and a glob: each
  // path must arrive unexpanded as exactly one argument.
  const std::vector<std::string> paths = {
      dir + "/mit Leer zeichen.cir", dir + "/q\"u'o\\te.cir", dir + "/a;rm -rf x;b.cir",
      dir + "/$HOME$(id)`id`.cir", dir + "/*.cir"};
  int n = 0;
  for (std::string path : paths) {
    const std::string out = dir + "/out" + std::to_string(n++);
    std::string program = quoted(script) + " " + quoted(out);
    EXPECT_EQ(App::startProgramm(program, path), 0) << path;
    EXPECT_EQ(argsWritten(out), std::vector<std::string>{path}) << path;
  }
  // The program lives on by itself: nothing is left for this process to collect.
  int status = 0;
  // ECHILD from waitpid(-1) means this process has no child at all, so the started program is not
  // left to be reaped.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(AppEditor, OptionsOfTheSettingComeFirst) {
  const std::string out = dir + "/opts";
  // Double quotes group "zwei Worte" and the backslash keeps $y literal; these options come before
  // the path.
  std::string program = quoted(script) + " " + quoted(out) + " -n \"zwei Worte\" --x=\\$y";
  std::string path = dir + "/c.cir";
  EXPECT_EQ(App::startProgramm(program, path), 0);
  EXPECT_EQ(argsWritten(out), (std::vector<std::string>{"-n", "zwei Worte", "--x=$y", path}));
}

TEST_F(AppEditor, FailuresGiveNonZero) {
  std::string path = dir + "/c.cir";
  for (std::string program : {std::string(""), std::string("   "), std::string("'offen"),
                              std::string("lumox-no-such-program-here"), dir + "/missing"}) {
    EXPECT_NE(App::startProgramm(program, path), 0) << program;
  }
}
