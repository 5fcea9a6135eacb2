// The live settings drive the main window's step timer.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <glibmm/main.h>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "shell/MainWindow.h"
#include "tests/common/TestSupport.h"

namespace {

class StepTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::err_os.str("");
    // The window loads its icons from the data folder.
    App::etc_lumox_path = std::string(LUMOX_BUILD_DIR) + "/etc/lumox";
    App::system_lumox_path = testsupport::makeTempDir("user");
    testing::internal::CaptureStdout();
    App::declareSettings();
    testing::internal::GetCapturedStdout();
    CircuitChild::simtyp = 0;
    CircuitChild::steptime = 100;
    window = new MainWindow();
    App::pWindow = window;
  }
  void TearDown() override {
    App::pWindow = nullptr;
    delete window;
    std::cerr.rdbuf(oldErr);
    App::settings.clear();
    CircuitChild::simtyp = 0;
  }
  void apply(const std::string& typ, int steptime) {
    Complex2* sim = App::settings.get_complex("simulation");
    sim->get_selection("typ")->value = typ;
    sim->set_int("step_sim_steptime", steptime);
    App::updateLiveSettings();
  }
  bool running() const { return window->m_StepTimerConnection.connected(); }

  MainWindow* window = nullptr;
  std::streambuf* oldErr = nullptr;
};

}  // namespace

TEST_F(StepTimer, SwitchingTypeStartsAndStops) {
  apply("normal", 200);
  EXPECT_FALSE(running());
  apply("step", 200);
  EXPECT_TRUE(running());
  apply("normal", 200);
  EXPECT_FALSE(running());
  EXPECT_EQ(App::err_os.str(), "");
}

TEST_F(StepTimer, NewStepTimeRestartsOnlyARunningTimer) {
  apply("normal", 300);
  EXPECT_FALSE(running());
  EXPECT_EQ(CircuitChild::steptime, 300);

  apply("step", 300);
  ASSERT_TRUE(running());
  sigc::connection first = window->m_StepTimerConnection;
  // Unchanged values leave the running timer alone.
  apply("step", 300);
  EXPECT_TRUE(first.connected());

  apply("step", 40);
  EXPECT_FALSE(first.connected());
  EXPECT_TRUE(running());
  EXPECT_EQ(CircuitChild::steptime, 40);

  // Back to normal with a new time in the same call: restarted, then stopped.
  apply("normal", 60);
  EXPECT_FALSE(running());
  EXPECT_EQ(CircuitChild::steptime, 60);
}

TEST_F(StepTimer, StartAndStopAreHarmlessTwice) {
  window->startStepTimer();
  EXPECT_FALSE(running());  // normal mode
  CircuitChild::simtyp = 1;
  window->startStepTimer();
  sigc::connection first = window->m_StepTimerConnection;
  window->startStepTimer();
  EXPECT_TRUE(first.connected());
  window->stopStepTimer();
  window->stopStepTimer();
  EXPECT_FALSE(running());
}

TEST_F(StepTimer, TimerTicksOnTheMainLoop) {
  CircuitChild::simtyp = 1;
  CircuitChild::steptime = 0;  // the timer runs at the shortest step time
  window->startStepTimer();
  ASSERT_TRUE(running());
  // The tick keeps its timeout: after several intervals it is still connected.
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
  Glib::signal_timeout().connect_once([loop]() { loop->quit(); }, 70);
  loop->run();
  EXPECT_TRUE(running());
}

TEST_F(StepTimer, DestroyedWindowEmptiesTheClipboardStore) {
  App::m_ClipboardStore = "<circuit/>";
  App::pWindow = nullptr;
  delete window;
  window = nullptr;
  EXPECT_EQ(App::m_ClipboardStore, "");
}
