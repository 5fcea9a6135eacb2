// The real program as a whole process on the test display: start, the work-folder question,
// the main window, quitting through the menu and the settings file it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <glibmm/fileutils.h>

#include "core/App.h"
#include "tests/common/ProgramProcess.h"
#include "tests/common/TestSupport.h"

using testsupport::Program;

namespace {

bool isDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int startTimes(const std::string& settings) {
  std::smatch m;
  static const std::regex re("<PropValue name=\"start_times\" type=\"int\">(-?[0-9]+)</PropValue>");
  return std::regex_search(settings, m, re) ? std::stoi(m[1]) : -1;
}

std::string askPath(const std::string& settings) {
  std::smatch m;
  static const std::regex re("<PropValue name=\"ask_path\" type=\"bool\">([a-z]+)</PropValue>");
  return std::regex_search(settings, m, re) ? std::string(m[1]) : "";
}

// The build's data folder as the program names it: found from the program's own location.
std::string dataFolder() {
  char* real = realpath(LUMOX_BUILD_DIR, nullptr);
  const std::string folder = std::string(real != nullptr ? real : LUMOX_BUILD_DIR) + "/etc/lumox";
  std::free(real);
  return folder;
}

void screenshot(const std::string& name) {
  std::system(("import -window root " + std::string(LUMOX_BUILD_DIR) + "/tests/" + name +
               " >/dev/null 2>&1")
                  .c_str());
}

}  // namespace

TEST(Program, FirstStartsAskForTheWorkFolderAndCountStarts) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string work = home + "/lumox";
  const std::string settingsFile = work + "/.settings.xml";

  {
    // First start: the question comes before anything is created; Enter in the entry goes on.
    Program p(home);
    p.start();
    const std::string ask = p.waitWindow("^Lumox - Arbeitspfad$");
    ASSERT_FALSE(ask.empty()) << p.output();
    EXPECT_FALSE(isDir(work + "/cir"));
    p.keys(ask, "Return");

    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("program_main.png");
    for (const char* dir : {"", "/cir", "/plan", "/tutorials", "/projekte"})
      EXPECT_TRUE(isDir(work + dir)) << dir;
    // The welcome of a new version, two seconds after start, begins the count afresh: waited
    // for, so that the count does not depend on how fast the test quits.
    EXPECT_TRUE(testsupport::waitUntil(
        [&]() { return p.output().find("Mal gestartet.") != std::string::npos; }))
        << p.output();

    // Quit through the File menu: open it, go to its last entry and choose it.
    p.click(main, 20, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.keys(main, "Up Return");
    ASSERT_TRUE(p.waitExit()) << p.output();

    const std::string out = p.output();
    const std::string head = "g_get_home_dir: " + home + "\ng_get_user_config_dir: " + home +
                             "/.config\ng_get_user_data_dir: " + home +
                             "/.local/share\nLinux Version\nVerfügbare Sprachen einlesen:\n";
    EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
    EXPECT_NE(out.find("\nde.lang\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\netc_lumox_path: " + dataFolder() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(work + "/cir erstellt."), std::string::npos) << out;
    EXPECT_NE(out.find("Speichere Einstellungen (" + settingsFile + ")..."), std::string::npos);
    EXPECT_EQ(out.find("ERROR:"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exception:"), std::string::npos) << out;

    const std::string settings = testsupport::readFile(settingsFile);
    EXPECT_EQ(startTimes(settings), 0) << settings;
    EXPECT_EQ(askPath(settings), "true");
  }

  {
    // Second start: untick the question, go on with the button's default, quit by shortcut.
    Program p(home);
    p.start();
    const std::string ask = p.waitWindow("^Lumox - Arbeitspfad$");
    ASSERT_FALSE(ask.empty()) << p.output();
    p.keys(ask, "Tab space shift+Tab Return");
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    const std::string settings = testsupport::readFile(settingsFile);
    EXPECT_EQ(startTimes(settings), 1) << settings;
    EXPECT_EQ(askPath(settings), "false") << settings;
  }

  {
    // Third start: no question any more; the main window comes at once.
    Program p(home);
    p.start();
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    EXPECT_TRUE(p.waitWindow("^Lumox - Arbeitspfad$", 1).empty());
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    EXPECT_EQ(startTimes(testsupport::readFile(settingsFile)), 2);
  }

  {
    // GTK takes its own options; the first argument left is the circuit to open, the rest is
    // ignored. A missing file is reported in the error dialog of the opening.
    const std::string missing = home + "/fehlt.cir";
    Program p(home);
    p.start({"--sync", missing, home + "/zweite.cir"});
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    const std::string dialog = p.waitWindow("^$");
    ASSERT_FALSE(dialog.empty()) << p.output();
    p.keys(dialog, "Return");
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    const std::string out = p.output();
    EXPECT_NE(out.find("Datei " + missing + " existiert nicht."), std::string::npos) << out;
    EXPECT_EQ(out.find("zweite.cir"), std::string::npos) << out;
  }
}

// Started from another folder (here the home folder, as a shell or a desktop file would), the
// program still finds its data folder beside it: languages are read and the new work folder
// gets the example circuits.
TEST(Program, StartedFromAnyFolderFindsItsDataFolder) {
  const std::string home = testsupport::makeTempDir("home");
  mkdir((home + "/lumox").c_str(), 0700);
  testsupport::writeFile(home + "/lumox/.settings.xml",
                         "<lumox version=\"2\" type=\"complex\">"
                         "<PropValue name=\"ask_path\" type=\"bool\">false</PropValue></lumox>");
  Program p(home);
  p.setStartFolder(home);
  p.start();
  const std::string main = p.waitWindow("^Lumox \\[\\]$");
  ASSERT_FALSE(main.empty()) << p.output();
  p.keys(main, "ctrl+q");
  ASSERT_TRUE(p.waitExit()) << p.output();
  const std::string out = p.output();
  EXPECT_EQ(out.find("Kann Sprachdateien nicht einlesen."), std::string::npos) << out;
  EXPECT_NE(out.find("\nde.lang\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\netc_lumox_path: " + dataFolder() + "\n"), std::string::npos) << out;
  Glib::Dir examples(std::string(LUMOX_SOURCE_DIR) + "/data/cir");
  int copied = 0;
  for (const std::string& name : examples) {
    if (!Glib::file_test(std::string(LUMOX_SOURCE_DIR) + "/data/cir/" + name, Glib::FILE_TEST_IS_REGULAR))
      continue;
    EXPECT_TRUE(Glib::file_test(home + "/lumox/cir/" + name, Glib::FILE_TEST_IS_REGULAR)) << name;
    ++copied;
  }
  EXPECT_GT(copied, 0);
}

// A start count at the end of the int range, as a hand-edited settings file may hold it, stays
// there; the start-up messages report it two seconds after start.
TEST(Program, StartCountAtTheLimitStays) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string settingsFile = home + "/lumox/.settings.xml";
  App::etc_lumox_path = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
  App::system_lumox_path = home + "/lumox";
  testing::internal::CaptureStdout();
  App::declareSettings();
  App::settings.set_bool("ask_path", false);
  App::m_pInternSettings->set_string("current_version", App::version);
  App::m_pInternSettings->set_int("start_times", 2147483647);
  mkdir(App::system_lumox_path.c_str(), 0755);
  ASSERT_TRUE(App::saveSettings());
  testing::internal::GetCapturedStdout();
  App::settings.clear();
  App::m_pInternSettings = nullptr;

  Program p(home);
  p.start();
  const std::string main = p.waitWindow("^Lumox \\[\\]$");
  ASSERT_FALSE(main.empty()) << p.output();
  testsupport::waitUntil([&]() { return p.output().find("Mal gestartet.") != std::string::npos; });
  p.keys(main, "ctrl+q");
  ASSERT_TRUE(p.waitExit()) << p.output();
  EXPECT_NE(p.output().find("\nProgramm zum 2147483647. Mal gestartet.\n"), std::string::npos)
      << p.output();
  EXPECT_EQ(startTimes(testsupport::readFile(settingsFile)), 2147483647);
}

TEST(Program, SettingsDialogChangesReachTheFileAndSurviveARestart) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string settingsFile = home + "/lumox/.settings.xml";
  mkdir((home + "/lumox").c_str(), 0700);
  testsupport::writeFile(settingsFile,
                         "<lumox version=\"2\" type=\"complex\">"
                         "<PropValue name=\"ask_path\" type=\"bool\">false</PropValue></lumox>");
  const std::string step = "<PropValue name=\"typ\" type=\"selection\">step</PropValue>";
  const std::string time = "<PropValue name=\"step_sim_steptime\" type=\"int\">150</PropValue>";

  {
    // File menu, Settings; on the last page the step time and the simulation type; OK.
    Program p(home);
    p.start();
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    // Not where the first test left the pointer: a move that goes nowhere waits for long.
    p.click(main, 26, 12);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.keys(main, "Up Up Return");
    const std::string dialog = p.waitWindow("^Einstellungen für Einstellungen$");
    ASSERT_FALSE(dialog.empty()) << p.output();
    p.keys(dialog, "Right Right Right Tab Tab 1 5 0 Tab End");
    screenshot("program_settings.png");
    p.keys(dialog, "Tab Return");
    std::string saved;
    testsupport::waitUntil([&]() {
      saved = testsupport::readFile(settingsFile);
      return saved.find(step) != std::string::npos && saved.find(time) != std::string::npos;
    });
    EXPECT_NE(saved.find(step), std::string::npos) << "saved at OK: " << saved;
    EXPECT_NE(saved.find(time), std::string::npos) << saved;
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    EXPECT_EQ(p.output().find("ERROR:"), std::string::npos) << p.output();
  }

  {
    // Loaded at the next start and written back as loaded: nothing fell back to a default.
    Program p(home);
    p.start();
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("program_step_mode.png");
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    const std::string saved = testsupport::readFile(settingsFile);
    EXPECT_NE(saved.find(step), std::string::npos) << saved;
    EXPECT_NE(saved.find(time), std::string::npos) << saved;
    EXPECT_EQ(p.output().find("ERROR:"), std::string::npos) << p.output();
  }
}
