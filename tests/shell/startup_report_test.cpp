// What a lock file with odd names gives the start-up error dialog: each report stays one bullet.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "core/App.h"
#include "shell/Project.h"
#include "shell/Recovery.h"
#include "tests/common/TestSupport.h"

namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// A copy that fails names the snapshot, the copy and the system's reason: the tab's name, with
// its line break, comes from the lock file.
TEST(StartupReport, ALineBreakInANameOfTheLockFileStartsNoNewBullet) {
  std::streambuf* oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
  App::err_os.str("");
  const std::string work = testsupport::makeTempDir("work");
  App::home_lumox_path = work;
  App::cir_path = work + "/cir";
  g_mkdir(App::cir_path.c_str(), 0700);
  {
    Project lock(work + "/.lock", false);
    lock.setName("p");
    ASSERT_TRUE(lock.saveProjectFile({Project::Tab{7, "a\nb.cir"}, Project::Tab{8, "c\r\nd.cir"}}));
  }
  testsupport::writeFile(work + "/undo-7-0.tmp", "7");
  testsupport::writeFile(work + "/undo-8-0.tmp", "8");
  testing::internal::CaptureStdout();
  const std::vector<Recovery::Item> items = Recovery::collect(work + "/.lock");
  ASSERT_EQ(items.size(), 2u);
  // Copies are never made over a file that is there.
  for (const Recovery::Item& item : items) testsupport::writeFile(item.target, "da");
  Recovery::apply(items, true);
  const std::string shown = App::getErrString(true);
  testing::internal::GetCapturedStdout();
  std::cerr.rdbuf(oldErr);

  EXPECT_EQ(count(shown, "\xC2\xB7"), 2u) << shown;
  EXPECT_EQ(count(shown, "recovered_p.a↵b.cir"), 1u) << shown;
  EXPECT_EQ(count(shown, "recovered_p.c↵d.cir"), 1u) << shown;
}
