// Folders, the settings file and the recent projects list.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <glibmm/fileutils.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/node.h>
#include <libxml++/parsers/domparser.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "tests/common/BoundedRun.h"
#include "tests/common/TestSupport.h"

using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Collects std::cerr in App::err_os like the program does, on a small declared tree.
class AppSettings : public ::testing::Test {
 protected:
  // SetUp declares a small tree with defaults in App::settings; loadSettings reads values over it
  // and saveSettings writes it. recent_projects and intern are not visible, and recent_projects
  // accepts names it does not declare, so rp_0, rp_1 and so on can be stored in it.
  void SetUp() override {
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::err_os.str("");
    App::settings.clear();
    // A fresh per-user folder for each test: the settings file lives there, and an empty
    // home_lumox_path falls back to it.
    App::system_lumox_path = makeTempDir("user");
    App::settings.set_string("home_lumox_path", "");
    App::settings.set_bool("ask_path", true);
    App::settings.set_string("editor", "");
    SelectionValue2* wiring = App::settings.set_complex("anzeige")->set_selection("wiring");
    wiring->options = {"lumox", "4590"};
    wiring->value = "lumox";
    App::settings.set_complex("simulation")->set_int("sim_timeout", 200);
    Complex2* recent = App::settings.set_complex("recent_projects");
    recent->visible = false;
    recent->acceptUnknown = true;
    Complex2* intern = App::settings.set_complex("intern");
    intern->visible = false;
    intern->set_int("start_times", 0);
  }
  void TearDown() override {
    std::cerr.rdbuf(oldErr);
    App::settings.clear();
  }
  std::string errors() {
    std::string s = App::err_os.str();
    App::err_os.str("");
    return s;
  }
  std::string settingsFile() const { return App::system_lumox_path + "/.settings.xml"; }
  Complex2* recent() { return App::settings.get_complex("recent_projects"); }

  std::streambuf* oldErr = nullptr;
};

// Names of the element children in document order; text and other nodes are skipped.
std::vector<std::string> childNames(const xmlpp::Element* e) {
  std::vector<std::string> names;
  for (const xmlpp::Node* n : e->get_children()) {
    const xmlpp::Element* c = dynamic_cast<const xmlpp::Element*>(n);
    if (c) names.push_back(c->get_attribute_value("name"));
  }
  return names;
}

}  // namespace

TEST_F(AppSettings, UpdatePathsFallsBackToPerUserFolder) {
  // Empty home_lumox_path: the work folder is the per-user folder with cir and plan below it, and
  // the setting itself stays empty rather than taking the fallback.
  App::updatePaths();
  EXPECT_EQ(App::home_lumox_path, App::system_lumox_path);
  EXPECT_EQ(App::cir_path, App::system_lumox_path + "/cir");
  EXPECT_EQ(App::plan_path, App::system_lumox_path + "/plan");
  EXPECT_EQ(App::settings.get_string("home_lumox_path"), "");

  // A set home_lumox_path is taken as it is; getCirFilename("adder") then gives
  // /somewhere/work/cir/adder.cir.
  App::settings.set_string("home_lumox_path", "/somewhere/work");
  App::updatePaths();
  EXPECT_EQ(App::home_lumox_path, "/somewhere/work");
  EXPECT_EQ(App::cir_path, "/somewhere/work/cir");
  EXPECT_EQ(App::getCirFilename("adder"), "/somewhere/work/cir/adder.cir");
}

TEST_F(AppSettings, SaveWritesNewFormInNameOrderAndLoadReadsItBack) {
  // Values changed at three depths, a top level bool, an int in a group and a selection in a
  // group, so the read-back proves each kind survives.
  App::settings.set_bool("ask_path", false);
  App::settings.get_complex("simulation")->set_int("sim_timeout", 17);
  App::settings.get_complex("anzeige")->get_selection("wiring")->value = "4590";
  App::addToRecentProjects("/p/a.lpr");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(App::saveSettings());
  const std::string out = testing::internal::GetCapturedStdout();
  // The message names the file and goes to standard output, not to the error collection.
  EXPECT_NE(out.find("Speichere Einstellungen (" + settingsFile() + ")...\n"), std::string::npos);
  EXPECT_EQ(errors(), "");
  EXPECT_FALSE(Complex2::saveNew);

  xmlpp::DomParser parser;
  parser.parse_file(settingsFile());
  const xmlpp::Element* root = parser.get_document()->get_root_node();
  EXPECT_EQ(root->get_name(), "lumox");
  EXPECT_EQ(root->get_attribute_value("version"), "2");
  EXPECT_EQ(root->get_attribute_value("type"), "complex");
  // Children are written sorted by name whatever the declaration order: home_lumox_path was
  // declared first but comes fourth.
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"anzeige", "ask_path", "editor",
                                                        "home_lumox_path", "intern",
                                                        "recent_projects", "simulation"}));
  // Formatted output: one element per line.
  EXPECT_NE(readFile(settingsFile()).find("\n  <PropValue name=\"anzeige\""), std::string::npos);

  // Back to defaults, then read over them.
  App::settings.set_bool("ask_path", true);
  App::settings.get_complex("simulation")->set_int("sim_timeout", 200);
  App::settings.get_complex("anzeige")->get_selection("wiring")->value = "lumox";
  recent()->clear();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(App::loadSettings());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(errors(), "");
  EXPECT_FALSE(Complex2::loadNew);
  EXPECT_FALSE(App::settings.get_bool("ask_path"));
  EXPECT_EQ(App::settings.get_complex("simulation")->get_int("sim_timeout"), 17);
  EXPECT_EQ(App::settings.get_complex("anzeige")->get_selection("wiring")->value, "4590");
  EXPECT_EQ(App::getRecentProjects(), std::vector<std::string>{"/p/a.lpr"});
  // The file stores home_lumox_path empty, so loading applies the same fallback as updatePaths.
  EXPECT_EQ(App::home_lumox_path, App::system_lumox_path);
}

TEST_F(AppSettings, LoadChoosesTheFormByTheVersionAttribute) {
  // version missing, "1" or without a leading number: the old form, elements named after values.
  for (const char* attr : {"", " version=\"1\"", " version=\"x2\""}) {
    App::settings.set_bool("ask_path", true);
    writeFile(settingsFile(), std::string("<?xml version=\"1.0\"?><lumox") + attr +
                                  "><ask_path type=\"bool\">false</ask_path></lumox>");
    testing::internal::CaptureStdout();
    App::loadSettings();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(App::settings.get_bool("ask_path")) << attr;
    EXPECT_EQ(errors(), "") << attr;
  }
  // version "3" (or "2.5"): the new form; the root name is not checked.
  App::settings.set_bool("ask_path", true);
  writeFile(settingsFile(),
            "<other version=\"3\"><PropValue name=\"ask_path\" type=\"bool\">false</PropValue>"
            "<PropValue name=\"recent_projects\" type=\"complex\">"
            "<PropValue name=\"rp_0\" type=\"string\">/x.lpr</PropValue></PropValue></other>");
  testing::internal::CaptureStdout();
  App::loadSettings();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(App::settings.get_bool("ask_path"));
  EXPECT_EQ(App::getRecentProjects(), std::vector<std::string>{"/x.lpr"});
}

TEST_F(AppSettings, MissingOrBrokenFileKeepsDefaultsAndStillSetsPaths) {
  // No file is not an error: loadSettings still returns true, says so on standard output and
  // computes cir_path from home_lumox_path, here /w/cir.
  App::settings.set_string("home_lumox_path", "/w");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(App::loadSettings());
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Konnte Einstellungen nicht lesen. Das ist beim ersten Programmstart i.O.\n"),
            std::string::npos);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(App::cir_path, "/w/cir");

  // A cut file: its path appears in the error collection, nothing of it is applied, so ask_path
  // stays true, and the paths are still set, now from /v.
  writeFile(settingsFile(),
            "<lumox version=\"2\"><PropValue name=\"ask_path\" type=\"bool\">false");
  App::settings.set_string("home_lumox_path", "/v");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(App::loadSettings());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(errors().find(settingsFile()), std::string::npos);
  EXPECT_TRUE(App::settings.get_bool("ask_path"));
  EXPECT_FALSE(Complex2::loadNew);
  EXPECT_EQ(App::cir_path, "/v/cir");
}

TEST_F(AppSettings, UnwritableTargetReportsAndFails) {
  // The per-user folder does not exist.
  App::system_lumox_path = testsupport::homeDir() + "/no-such-folder";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(App::saveSettings());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(errors(), "Konnte Einstellungen nicht schreiben: " + settingsFile() + ": " +
                          g_strerror(ENOENT) + ".\n");
  EXPECT_FALSE(DirectoryExists(App::system_lumox_path.c_str()));
}

// A fifo named like the settings file blocks neither the start nor the quit: both name it.
TEST_F(AppSettings, AFifoForTheSettingsFileIsReportedNotWaitedOn) {
  // A fifo at the settings path: loading names it as no regular file, saving refuses it, and the
  // fifo is still there afterwards rather than replaced.
  ASSERT_EQ(mkfifo(settingsFile().c_str(), 0600), 0);
  const testsupport::BoundedResult r = testsupport::runBounded([this] {
    std::ostringstream out;
    // Standard output goes to memory inside the bounded run; the returned string joins the
    // collected errors and the save outcome.
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    App::loadSettings();
    const bool saved = App::saveSettings();
    std::cout.rdbuf(oldOut);
    return errors() + (saved ? "gespeichert" : "nicht gespeichert");
  });
  ASSERT_TRUE(r.ended) << "blocked";
  EXPECT_EQ(r.output, "Einstellungsdatei " + settingsFile() +
                          " kann nicht gelesen werden: keine gewöhnliche Datei.\n"
                          "Konnte Einstellungen nicht schreiben: " +
                          settingsFile() + ": keine gewöhnliche Datei.\nnicht gespeichert");
  struct stat st;
  ASSERT_EQ(lstat(settingsFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

namespace {

// Saves while no file may grow beyond a few bytes; the existing file can still be opened.
bool saveWithTinyFileLimit() {
  // SIGXFSZ is ignored so a write past the limit fails with EFBIG and saveSettings sees the
  // failure instead of the test process being ended.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit oldLimit;
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  struct rlimit small = oldLimit;
  // Eight bytes: the limit only stops files growing beyond it, so the existing settings file can
  // still be opened.
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  // Standard output must not go to a file while the limit holds.
  std::ostringstream out;
  // Under the limit a standard output redirected to a file would fail too, so it goes to memory.
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  const bool saved = App::saveSettings();
  std::cout.rdbuf(oldOut);
  // The limit is restored before the handler, so no write meets the small limit with the
  // terminating default action back in place.
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  sigaction(SIGXFSZ, &previous, nullptr);
  return saved;
}

std::vector<std::string> folderNames(const std::string& path) {
  // Glib::Dir leaves out "." and ".."; its order is the folder's own, so callers compare only a
  // single name, a count or emptiness.
  Glib::Dir dir(path);
  return std::vector<std::string>(dir.begin(), dir.end());
}

}  // namespace

TEST_F(AppSettings, FailedWriteLeavesTheOldFileWhole) {
  const std::string old = "<lumox version=\"2\" type=\"complex\"/>\n";
  // The old file, 36 bytes, must stay exactly as it is after the failed save, with no second file
  // beside it.
  writeFile(settingsFile(), old);
  EXPECT_FALSE(saveWithTinyFileLimit());
  EXPECT_EQ(errors(), "Konnte Einstellungen nicht schreiben: " + settingsFile() + ": " +
                          g_strerror(EFBIG) + ".\n");
  EXPECT_EQ(readFile(settingsFile()), old);
  // No temporary file is left beside it.
  EXPECT_EQ(folderNames(App::system_lumox_path), std::vector<std::string>{".settings.xml"});
}

TEST_F(AppSettings, FailedFirstWriteLeavesNoEmptyFile) {
  // Without an old file, a failed first save leaves the folder empty rather than holding an empty
  // or partial settings file.
  EXPECT_FALSE(saveWithTinyFileLimit());
  EXPECT_EQ(errors().rfind("Konnte Einstellungen nicht schreiben: ", 0), 0u);
  EXPECT_TRUE(folderNames(App::system_lumox_path).empty());
}

TEST_F(AppSettings, AKilledFirstStartLeavesNoEmptyFileAndTheNextSaveTidiesUp) {
  // The child is killed after 16 bytes of its first save: no settings file appears, and the one
  // file left is the killed write's own, which the dead process cannot remove. The next save in
  // this process succeeds and removes it, so only .settings.xml remains.
  ASSERT_TRUE(testsupport::killedAtFileSize(16, [] { App::saveSettings(); }));
  EXPECT_FALSE(g_file_test(settingsFile().c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(folderNames(App::system_lumox_path).size(), 1u);  // the killed write's own file

  testing::internal::CaptureStdout();
  EXPECT_TRUE(App::saveSettings());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(folderNames(App::system_lumox_path), std::vector<std::string>{".settings.xml"});
  EXPECT_EQ(errors(), "");
}

TEST_F(AppSettings, SaveReplacesAnExistingFile) {
  // 5000 x, far more than the new settings: the new content holds no run of eleven x and parses as
  // XML, so no old bytes are left behind it.
  writeFile(settingsFile(), std::string(5000, 'x'));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(App::saveSettings());
  testing::internal::GetCapturedStdout();
  const std::string content = readFile(settingsFile());
  EXPECT_EQ(content.find('x' + std::string(10, 'x')), std::string::npos);
  EXPECT_TRUE(xmlParseTestMemory(content));
}

TEST_F(AppSettings, RecentProjectsKeepFiveNewestLast) {
  struct Case {
    std::vector<std::string> added;
    std::vector<std::string> expected;
  };
  // The cases show the rules: a repeat of the newest is not added again, an older repeat is added
  // at the end while its first entry stays, and past five the oldest go; A to G and then G again
  // gives C, D, E, F, G.
  const Case cases[] = {
      {{"A", "B", "C"}, {"A", "B", "C"}},
      {{"A", "B", "C", "C"}, {"A", "B", "C"}},
      {{"A", "B", "C", "A"}, {"A", "B", "C", "A"}},
      {{"A", "B", "C", "D", "E", "F"}, {"B", "C", "D", "E", "F"}},
      {{"A", "B", "C", "D", "E", "F", "G", "G"}, {"C", "D", "E", "F", "G"}},
  };
  for (const Case& c : cases) {
    recent()->clear();
    for (const std::string& p : c.added) App::addToRecentProjects(p);
    EXPECT_EQ(App::getRecentProjects(), c.expected);
    ASSERT_EQ(recent()->size(), c.expected.size());
    // Stored as rp_0, rp_1 and on from the oldest, numbered without gaps.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(recent()->get_string("rp_" + std::to_string(i)), c.expected[i]);
  }
}

TEST_F(AppSettings, RecentProjectsWithoutGroup) {
  // Without the recent_projects group, reading gives nothing and adding neither throws nor creates
  // the group.
  App::settings.clear();
  EXPECT_TRUE(App::getRecentProjects().empty());
  EXPECT_NO_THROW(App::addToRecentProjects("/a"));
  EXPECT_TRUE(App::settings.empty());
}

TEST_F(AppSettings, HandEditedRecentGroupIsRebuilt) {
  // rp_1 missing, rp_3 not text, a stray name: the list reading stops at the gap,
  // adding never throws and renumbers what it finds.
  recent()->set_string("rp_0", "A");
  recent()->set_string("rp_2", "C");
  recent()->set_int("rp_3", 4);
  recent()->set_string("zzz", "stray");
  EXPECT_EQ(App::getRecentProjects(), std::vector<std::string>{"A"});
  EXPECT_NO_THROW(App::addToRecentProjects("D"));
  EXPECT_EQ(App::getRecentProjects(), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(recent()->size(), 3u);

  // Newest already equal, but the group untidy: it is tidied, nothing appended.
  recent()->clear();
  // Only rp_5 and rp_10: reading finds nothing before adding, since rp_0 is absent; adding E,
  // equal to the newest found, appends nothing but leaves B and E readable from rp_0 on.
  recent()->set_string("rp_5", "B");
  recent()->set_string("rp_10", "E");
  EXPECT_NO_THROW(App::addToRecentProjects("E"));
  EXPECT_EQ(App::getRecentProjects(), (std::vector<std::string>{"B", "E"}));
  EXPECT_EQ(errors(), "");
}

TEST_F(AppSettings, MissingComponentsAreHandedOutOnce) {
  // getMissingComponents hands out the set and empties it, so the second call gets none.
  App::missingComponents = {"adder", "mux"};
  EXPECT_EQ(App::getMissingComponents(), (std::set<std::string>{"adder", "mux"}));
  EXPECT_TRUE(App::getMissingComponents().empty());
}

// The work folder tree and its template copies.
class AppHomeDir : public ::testing::Test {
 protected:
  // A template tree in etc: cir with two files and a subfolder, plan and tutorials with one file
  // each. The work folder is only named here; ensureHomeDir has to create it.
  void SetUp() override {
    const std::string base = makeTempDir("home");
    data = base + "/etc";
    App::etc_lumox_path = data;
    mkdir(data.c_str(), 0755);
    for (const char* t : {"/cir", "/plan", "/tutorials"}) mkdir((data + t).c_str(), 0755);
    writeFile(data + "/cir/a.cir", "<a/>");
    writeFile(data + "/cir/b.cir", "<b/>");
    mkdir((data + "/cir/sub").c_str(), 0755);
    writeFile(data + "/cir/sub/c.cir", "<c/>");
    writeFile(data + "/plan/p.png", "png");
    writeFile(data + "/tutorials/t1.cir", "<t/>");
    App::home_lumox_path = base + "/work";
    App::cir_path = App::home_lumox_path + "/cir";
    App::plan_path = App::home_lumox_path + "/plan";
  }
  std::string data;
};

TEST_F(AppHomeDir, FirstStartMakesTreeAndCopiesTemplates) {
  testing::internal::CaptureStdout();
  App::ensureHomeDir();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string& w = App::home_lumox_path;
  size_t at = 0;
  // Each folder's message must come after the previous one, in this order; every folder gets owner
  // read, write and search, and no read or write for group and others.
  for (const std::string& p : {w, w + "/plan", w + "/cir", w + "/tutorials", w + "/projekte"}) {
    const size_t found = out.find(p + " erstellt.\n", at);
    ASSERT_NE(found, std::string::npos) << p << "\n" << out;
    at = found + 1;
    EXPECT_TRUE(DirectoryExists(p.c_str()));
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0700, 0700u);
    EXPECT_EQ(st.st_mode & 0066, 0u);
  }
  EXPECT_EQ(readFile(w + "/cir/a.cir"), "<a/>");
  EXPECT_EQ(readFile(w + "/cir/b.cir"), "<b/>");
  // The subfolder is not copied, only reported.
  EXPECT_FALSE(DirectoryExists((w + "/cir/sub").c_str()));
  EXPECT_NE(out.find(data + "/cir/sub-->" + w + "/cir/sub muss rekursiv kopiert werden. NYI.\n"),
            std::string::npos);
  EXPECT_EQ(readFile(w + "/plan/p.png"), "png");
  EXPECT_EQ(readFile(w + "/tutorials/t1.cir"), "<t/>");

  // A later start does nothing; a deleted "cir" alone is made and filled again.
  writeFile(w + "/plan/p.png", "mine");
  testing::internal::CaptureStdout();
  App::ensureHomeDir();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(system(("rm -rf '" + w + "/cir'").c_str()), 0);
  testing::internal::CaptureStdout();
  App::ensureHomeDir();
  const std::string again = testing::internal::GetCapturedStdout();
  EXPECT_NE(again.find(w + "/cir erstellt."), std::string::npos);
  EXPECT_EQ(again.find("/plan erstellt."), std::string::npos);
  EXPECT_EQ(readFile(w + "/cir/a.cir"), "<a/>");
  EXPECT_EQ(readFile(w + "/plan/p.png"), "mine");
}

TEST_F(AppHomeDir, CopyFilesFromUnlistableFolder) {
  const std::string to = makeTempDir("to");
  testing::internal::CaptureStdout();
  // A source folder that cannot be listed: false, a FileEnumerator line naming both folders, and
  // the target stays empty.
  EXPECT_FALSE(copyFiles(data + "/missing", to));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("FileEnumerator: " + data + "/missing-->" + to + "\n", 0), 0u);
  Glib::Dir dir(to);
  EXPECT_TRUE(dir.begin() == dir.end());
}

TEST_F(AppHomeDir, CopyFilesOverwritesAndReportsFailures) {
  const std::string to = makeTempDir("to");
  writeFile(to + "/a.cir", "old");
  testing::internal::CaptureStdout();
  // An existing file is overwritten, the subfolder is reported as failing, and the result is still
  // true.
  EXPECT_TRUE(copyFiles(data + "/cir", to));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" copy a.cir OK\n"), std::string::npos);
  EXPECT_NE(out.find(" copy sub fail.\n"), std::string::npos);
  EXPECT_EQ(readFile(to + "/a.cir"), "<a/>");

  // A target folder that is missing: each file fails with the "2 " line.
  testing::internal::CaptureStdout();
  // With the target folder absent every file fails, each with a line naming source and target, and
  // the result is still true.
  EXPECT_TRUE(copyFiles(data + "/plan", to + "/gone"));
  const std::string failed = testing::internal::GetCapturedStdout();
  EXPECT_NE(failed.find(" copy p.png fail.\n2 " + data + "/plan/p.png-->" + to + "/gone/p.png\n"),
            std::string::npos)
      << failed;
}
