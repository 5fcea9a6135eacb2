// Base of the fixtures that run the main window: App's settings and paths in a fresh work
// folder, the error stream collected in App::err_os meanwhile. For the programs linking the shell.
#pragma once

#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <iostream>
#include <string>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "shell/MainWindow.h"
#include "tests/common/TestSupport.h"

namespace testsupport {

class MainWindowFixture : public ::testing::Test {
 protected:
  // No errors collected yet, the settings as declared and the paths below a fresh work folder.
  void prepareApp() {
    App::getErrString(true);
    prepareSettings();
    prepareWork();
  }
  // The settings as declared, in a fresh user folder; the error stream goes to App::err_os.
  void prepareSettings() {
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::etc_lumox_path = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
    App::system_lumox_path = makeTempDir("user");
    testing::internal::CaptureStdout();
    App::declareSettings();
    testing::internal::GetCapturedStdout();
    CircuitChild::simtyp = 0;
  }
  // The paths below a fresh work folder, its circuit folder made.
  void prepareWork() {
    work = makeTempDir("work");
    App::home_lumox_path = work;
    App::cir_path = work + "/cir";
    App::plan_path = work + "/plan";
    g_mkdir_with_parents(App::cir_path.c_str(), 0700);
  }
  // Makes the window the program's; quiet keeps the start-up messages from opening the info bar
  // mid-test, which would move what the test clicks.
  void adoptWindow(MainWindow* window, bool quiet) {
    App::pWindow = window;
    if (quiet) window->m_StartMsgConnection.disconnect();
  }
  // Runs the window's action of that name as its menu item would.
  static void runAction(MainWindow& window, const char* name) {
    Glib::RefPtr<Gtk::Action> a = window.m_refActionGroup->get_action(name);
    ASSERT_TRUE(a) << name;
    a->activate();
    pumpEvents();
  }
  // Undoes prepareApp once the window is gone.
  void releaseApp() {
    App::pWindow = nullptr;
    std::cerr.rdbuf(oldErr);
    App::settings.clear();
    App::m_pInternSettings = nullptr;
    CircuitChild::simtyp = 0;
  }

  std::streambuf* oldErr = nullptr;
  std::string work;
};

}  // namespace testsupport
