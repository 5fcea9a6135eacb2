// The live settings drive the main window's step timer.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <glibmm/main.h>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"

namespace {

class StepTimer : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    App::err_os.str("");
    prepareSettings();
    CircuitChild::steptime = 100;
    window = new MainWindow();
    adoptWindow(window, false);
  }
  void TearDown() override {
    App::pWindow = nullptr;
    delete window;
    releaseApp();
  }
  void apply(const std::string& typ, int steptime) {
    Complex2* sim = App::settings.get_complex("simulation");
    sim->get_selection("typ")->value = typ;
    sim->set_int("step_sim_steptime", steptime);
    App::updateLiveSettings();
  }
  bool running() const { return window->m_StepTimerConnection.connected(); }

  MainWindow* window = nullptr;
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
  EXPECT_EQ(window->m_StepTimerInterval, 20u);
  // The tick keeps its timeout: after several ticks it is still connected. An empty queue is
  // reported once; taken back after each tick that reported it, every tick reports it.
  int ticks = 0;
  sigc::connection reports = window->m_Statusbar.signal_text_pushed().connect(
      [&](guint context, const Glib::ustring& text) {
        if (context != window->m_StatusContextDeque || text != "Schritt fertig.") return;
        ++ticks;
        Glib::signal_idle().connect_once([]() { MainWindow::dequeEmpty = false; });
      });
  EXPECT_TRUE(testsupport::runUntil([&]() { return ticks >= 3; }));
  reports.disconnect();
  MainWindow::dequeEmpty = false;
  EXPECT_TRUE(running());
}

TEST_F(StepTimer, DestroyedWindowEmptiesTheClipboardStore) {
  App::m_ClipboardStore = "<circuit/>";
  App::pWindow = nullptr;
  delete window;
  window = nullptr;
  EXPECT_EQ(App::m_ClipboardStore, "");
}
