// Crash recovery without a window: finding each tab's newest snapshot, the names of the
// copies, copying and deleting, and whose lock file it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "core/App.h"
#include "shell/LockFile.h"
#include "shell/Project.h"
#include "shell/Recovery.h"
#include "tests/common/BoundedRun.h"
#include "tests/common/TestSupport.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::err_os.str("");
    work = testsupport::makeTempDir("work");
    App::home_lumox_path = work;
    App::cir_path = work + "/cir";
    g_mkdir(App::cir_path.c_str(), 0700);
  }
  void TearDown() override { std::cerr.rdbuf(oldErr); }
  std::string errors() {
    const std::string text = App::err_os.str();
    App::err_os.str("");
    return text;
  }
  void writeLock(const std::string& project, const std::vector<Project::Tab>& tabs) {
    Project lock(work + "/.lock", false);
    lock.setName(project);
    ASSERT_TRUE(lock.saveProjectFile(tabs));
  }
  // A snapshot with its modification time, in seconds and nanoseconds from a fixed start.
  std::string snapshot(int id, int n, long seconds, long nanos = 0) {
    const std::string path = work + "/undo-" + std::to_string(id) + "-" + std::to_string(n) + ".tmp";
    writeFile(path, "snapshot " + std::to_string(n));
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1700000000 + seconds;
    times[0].tv_nsec = times[1].tv_nsec = nanos;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  std::vector<Recovery::Item> collect() {
    testing::internal::CaptureStdout();
    std::vector<Recovery::Item> items = Recovery::collect(work + "/.lock");
    testing::internal::GetCapturedStdout();
    return items;
  }

  std::streambuf* oldErr = nullptr;
  std::string work;
};

}  // namespace

TEST_F(RecoveryTest, FindsTheNewestSnapshotWhateverTheRingNumbers) {
  struct Snap {
    int n;
    long seconds, nanos;
  };
  struct Case {
    const char* what;
    std::vector<Snap> snaps;
    int newest;  // -1: none
  };
  const std::vector<Case> cases = {
      {"later second wins", {{0, 0, 0}, {1, 5, 0}, {2, 3, 0}}, 1},
      {"nanoseconds count", {{0, 5, 100}, {1, 5, 200}, {2, 5, 150}}, 1},
      {"no 0 and a gap", {{4, 1, 0}, {7, 2, 0}}, 7},
      {"same instant: the ring's last", {{3, 4, 0}, {4, 4, 0}}, 4},
      {"same instant across the wrap", {{8, 4, 0}, {9, 4, 0}, {0, 4, 0}}, 0},
      {"none left", {}, -1},
  };
  std::vector<Project::Tab> tabs;
  for (size_t i = 0; i < cases.size(); ++i) {
    tabs.push_back({i + 1, "t" + std::to_string(i) + ".cir"});
    for (const Snap& s : cases[i].snaps) snapshot(static_cast<int>(i + 1), s.n, s.seconds, s.nanos);
  }
  // Names that only look alike: another tab's (11 is not 1), and no ring number.
  writeFile(work + "/undo-11-0.tmp", "other tab");
  writeFile(work + "/undo-1-x.tmp", "no number");
  writeFile(work + "/undo-1-2.tmp.bak", "no snapshot");
  writeLock("", tabs);

  const std::vector<Recovery::Item> items = collect();
  ASSERT_EQ(items.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(items[i].snapshots.size(), cases[i].snaps.size());
    const std::string expected =
        cases[i].newest < 0 ? ""
                            : work + "/undo-" + std::to_string(i + 1) + "-" +
                                  std::to_string(cases[i].newest) + ".tmp";
    EXPECT_EQ(items[i].snapshot, expected);
  }
  EXPECT_EQ(errors(), "");
}

TEST_F(RecoveryTest, CopyNamesStayInTheCircuitFolderAndNeverMeet) {
  struct Case {
    const char* what;
    std::string project;
    std::vector<std::string> names;
    std::vector<std::string> targets;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"the plain case", "", {"adder.cir"}, {"recovered_.adder.cir"}, false},
      {"with project", "Ampel", {"adder.cir"}, {"recovered_Ampel.adder.cir"}, false},
      {"same name twice, one there already",
       "",
       {"x.cir", "x.cir"},
       {"recovered_.x-2.cir", "recovered_.x-3.cir"},
       false},
      {"never saved", "", {".", "."}, {"recovered_.unbenannt.cir", "recovered_.unbenannt-2.cir"}, false},
      {"names that leave the folder",
       "../../weg",
       {"../../etc/passwd", ".versteckt", ""},
       {"recovered_.unbenannt.cir", "recovered_.unbenannt-2.cir", "recovered_.unbenannt-3.cir"},
       true},
  };
  writeFile(App::cir_path + "/recovered_.x.cir", "eigene");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Project::Tab> tabs;
    for (const std::string& name : c.names) tabs.push_back({tabs.size() + 1, name});
    writeLock(c.project, tabs);
    const std::vector<Recovery::Item> items = collect();
    ASSERT_EQ(items.size(), c.targets.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].target, App::cir_path + "/" + c.targets[i]);
    EXPECT_EQ(errors().empty(), !c.reported);
  }
}

TEST_F(RecoveryTest, DeletesSnapshotsOnlyOnceTheirCopyIsWritten) {
  snapshot(1, 0, 0);
  snapshot(1, 1, 1);
  snapshot(2, 5, 0);
  snapshot(3, 2, 0);
  writeLock("", {{1, "a.cir"}, {2, "b.cir"}, {3, "c.cir"}, {4, "d.cir"}});
  std::vector<Recovery::Item> items = collect();
  ASSERT_EQ(items.size(), 4u);
  // The second copy's name is taken after the list was made: it is not overwritten.
  writeFile(items[1].target, "eigene");
  // The third copy cannot be written at all.
  items[2].target = work + "/fehlt/c.cir";

  Recovery::apply(items, true);
  EXPECT_EQ(readFile(items[0].target), "snapshot 1");
  EXPECT_FALSE(exists(work + "/undo-1-0.tmp"));
  EXPECT_FALSE(exists(work + "/undo-1-1.tmp"));
  EXPECT_EQ(readFile(items[1].target), "eigene");
  EXPECT_TRUE(exists(work + "/undo-2-5.tmp"));
  EXPECT_TRUE(exists(work + "/undo-3-2.tmp"));
  const std::string text = errors();
  EXPECT_NE(text.find("undo-2-5.tmp"), std::string::npos) << text;
  EXPECT_NE(text.find("undo-3-2.tmp"), std::string::npos) << text;
  EXPECT_NE(text.find("bleibt erhalten"), std::string::npos) << text;

  // Declined: nothing is copied, every listed snapshot goes.
  items = collect();
  Recovery::apply(items, false);
  EXPECT_FALSE(exists(work + "/undo-2-5.tmp"));
  EXPECT_FALSE(exists(work + "/undo-3-2.tmp"));
  EXPECT_FALSE(exists(App::cir_path + "/recovered_.c.cir"));
  EXPECT_EQ(errors(), "");
}

TEST_F(RecoveryTest, ALockFileBelongsToTheProcessThatWroteIt) {
  const std::string self = LockFile::thisProcess();
  EXPECT_TRUE(LockFile::isRunning(self));
  // A process that has ended, a recorded start time or boot that differs, and no record.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::istringstream parts(self);
  std::string pid, start, boot;
  parts >> pid >> start >> boot;
  for (const std::string& process :
       {std::to_string(gone) + " " + start + " " + boot, pid + " 1" + start + " " + boot,
        pid + " " + start + " 0-other-boot", std::string(), std::string("kein Prozess")})
    EXPECT_FALSE(LockFile::isRunning(process)) << process;

  // Another running program's lock is neither replaced nor deleted.
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  pid_t other = fork();
  if (other == 0) {
    const std::string text = LockFile::thisProcess();
    if (write(channel[1], text.data(), text.size()) < 0) _exit(1);
    close(channel[1]);
    pause();
    _exit(0);
  }
  close(channel[1]);
  char buffer[256];
  const ssize_t n = read(channel[0], buffer, sizeof buffer);
  close(channel[0]);
  ASSERT_GT(n, 0);
  const std::string otherProcess(buffer, static_cast<size_t>(n));

  Project lock(work + "/.lock", false);
  lock.setProcess(otherProcess);
  ASSERT_TRUE(lock.saveProjectFile({{7, "a.cir"}}));
  const std::string held = readFile(work + "/.lock");
  EXPECT_TRUE(LockFile::heldByOther());
  App::updateLock();
  LockFile::removeOwn();
  EXPECT_EQ(readFile(work + "/.lock"), held);

  // Once it has ended its lock waits for the next start's recovery; this run keeps off it.
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  EXPECT_FALSE(LockFile::heldByOther());
  App::updateLock();
  EXPECT_EQ(readFile(work + "/.lock"), held);

  // Without a lock this run writes its own, and deletes it at the end.
  g_unlink((work + "/.lock").c_str());
  App::updateLock();
  EXPECT_EQ(LockFile::recordedProcess(work + "/.lock"), self);
  LockFile::removeOwn();
  EXPECT_FALSE(exists(work + "/.lock"));
  EXPECT_EQ(errors(), "");
}

// Only regular files in the work folder are snapshots: a link to a file elsewhere, a folder or
// a fifo of a snapshot's name is passed over and named, also one that took a snapshot's place
// after the list was made.
TEST_F(RecoveryTest, SnapshotsStayInsideTheWorkFolder) {
  const std::string outside = testsupport::makeTempDir("outside") + "/geheim.txt";
  writeFile(outside, "geheim");
  snapshot(1, 0, 0);
  ASSERT_EQ(symlink(outside.c_str(), (work + "/undo-1-1.tmp").c_str()), 0);
  g_mkdir((work + "/undo-1-2.tmp").c_str(), 0700);
  ASSERT_EQ(mkfifo((work + "/undo-1-3.tmp").c_str(), 0600), 0);
  snapshot(2, 0, 0);
  writeLock("", {{1, "a.cir"}, {2, "b.cir"}});

  std::vector<Recovery::Item> items = collect();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].snapshots, std::vector<std::string>{work + "/undo-1-0.tmp"});
  EXPECT_EQ(items[0].snapshot, work + "/undo-1-0.tmp");
  std::string text = errors();
  for (int n : {1, 2, 3})
    EXPECT_NE(text.find("Die Sicherung " + work + "/undo-1-" + std::to_string(n) +
                        ".tmp ist keine gewöhnliche Datei"),
              std::string::npos)
        << text;

  // The second tab's snapshot turns into a link before the copy.
  g_unlink(items[1].snapshot.c_str());
  ASSERT_EQ(symlink(outside.c_str(), items[1].snapshot.c_str()), 0);
  Recovery::apply(items, true);
  EXPECT_EQ(readFile(items[0].target), "snapshot 0");
  EXPECT_FALSE(exists(items[1].target));
  text = errors();
  EXPECT_NE(text.find("Die Sicherung " + items[1].snapshot + " konnte nicht"), std::string::npos)
      << text;
  EXPECT_EQ(readFile(outside), "geheim");
  EXPECT_EQ(testsupport::listDir(App::cir_path), std::vector<std::string>{"recovered_.a.cir"});
}

// A copy killed half way leaves no file under a circuit's name; the next start's copy is whole
// and takes what the killed one left.
TEST_F(RecoveryTest, AKilledCopyLeavesNoHalfWrittenCircuit) {
  const std::string path = snapshot(1, 0, 0);
  const std::string content(100000, 'x');
  writeFile(path, content);
  writeLock("", {{1, "a.cir"}});
  EXPECT_TRUE(testsupport::killedAtFileSize(10000, [&] { Recovery::apply(collect(), true); }));
  for (const std::string& name : testsupport::listDir(App::cir_path))
    EXPECT_EQ(name[0], '.') << name;
  EXPECT_TRUE(exists(path));

  const std::vector<Recovery::Item> items = collect();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].target, App::cir_path + "/recovered_.a.cir");
  EXPECT_TRUE(Recovery::apply(items, true).empty());
  EXPECT_EQ(readFile(items[0].target), content);
  EXPECT_EQ(testsupport::listDir(App::cir_path), std::vector<std::string>{"recovered_.a.cir"});
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(errors(), "");
}

// The tabs whose copies failed stay in the lock file, also through this run's own lock and its
// normal end, until a later recovery copies them.
TEST_F(RecoveryTest, AKeptSnapshotIsOfferedAgain) {
  snapshot(1, 0, 0);
  snapshot(2, 0, 0);
  writeLock("Ampel", {{1, "a.cir"}, {2, "b.cir"}});
  std::vector<Recovery::Item> items = collect();
  ASSERT_EQ(items.size(), 2u);
  writeFile(items[1].target, "eigene");  // taken after the list was made

  LockFile::keep(Recovery::apply(items, true));
  EXPECT_NE(errors().find("wird beim nächsten Start wieder angeboten"), std::string::npos);
  ASSERT_TRUE(exists(work + "/.lock"));
  EXPECT_FALSE(LockFile::heldByOther());
  auto offered = [this] {
    std::vector<std::pair<std::string, std::string>> list;
    for (const Recovery::Item& item : collect()) list.emplace_back(item.snapshot, item.target);
    return list;
  };
  const std::vector<std::pair<std::string, std::string>> again = {
      {work + "/undo-2-0.tmp", App::cir_path + "/recovered_Ampel.b-2.cir"}};
  EXPECT_EQ(offered(), again);

  // This run's lock carries them, and leaves them behind at its end.
  App::updateLock();
  EXPECT_EQ(LockFile::recordedProcess(work + "/.lock"), LockFile::thisProcess());
  EXPECT_EQ(offered(), again);
  App::updateLock();
  EXPECT_EQ(offered(), again);
  LockFile::removeOwn();
  ASSERT_TRUE(exists(work + "/.lock"));
  EXPECT_EQ(LockFile::recordedProcess(work + "/.lock"), "");
  EXPECT_EQ(offered(), again);

  // Copied at last: the lock file goes.
  LockFile::keep(Recovery::apply(collect(), true));
  EXPECT_EQ(readFile(App::cir_path + "/recovered_Ampel.b-2.cir"), "snapshot 0");
  EXPECT_FALSE(exists(work + "/.lock"));
  EXPECT_EQ(errors(), "");
}

// A fifo named like the lock file is reported, not waited on, and never taken for a lock.
TEST_F(RecoveryTest, AFifoForTheLockFileBlocksNothing) {
  const std::string lock = work + "/.lock";
  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
  const testsupport::BoundedResult r = testsupport::runBounded([&] {
    const bool held = LockFile::heldByOther();
    const std::string process = LockFile::recordedProcess(lock);
    App::updateLock();
    LockFile::removeOwn();
    return std::string(held ? "gehalten" : "frei") + "|" + process + "|" + errors();
  });
  ASSERT_TRUE(r.ended) << "blocked";
  EXPECT_EQ(r.output, "frei||Die Projektdatei " + lock +
                          " konnte nicht geschrieben werden: keine gewöhnliche Datei\n"
                          "Projekt konnte nicht gespeichert werden.\n");
  struct stat st;
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
