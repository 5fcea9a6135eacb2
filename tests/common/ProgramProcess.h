// The real program as a child process on the test display, driven through xdotool.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TestSupport.h"

namespace testsupport {

// Output of a command (window ids from xdotool); empty when it failed.
inline std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

class Program {
 public:
  // Standard output and error go to the file log in home.
  explicit Program(const std::string& home, const std::string& log = "stdout.txt")
      : home_(home), log_(home + "/" + log) {}
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The folder the program is started in; the program's own folder unless set.
  void setStartFolder(const std::string& folder) { startFolder_ = folder; }

  void start(const std::vector<std::string>& args = {}) {
    const std::string bin = std::string(LUMOX_BUILD_DIR) + "/bin";
    const std::string program = bin + "/lumox";
    const std::string folder = startFolder_.empty() ? bin : startFolder_;
    std::vector<char*> argv{const_cast<char*>("lumox")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("HOME", home_.c_str(), 1);
      const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }

  // The id of the first shown window whose title matches; empty after the timeout. Searched
  // again and again: a search fails as a whole when a window vanishes while it runs.
  // With ownOnly, only windows of this process count.
  std::string waitWindow(const std::string& titleRegex, int seconds = kPatienceSeconds,
                         bool ownOnly = false) {
    const std::string pid = ownOnly ? "--all --pid " + std::to_string(pid_) + " " : "";
    const std::string cmd = "xdotool search --onlyvisible " + pid + "--name '" + titleRegex +
                            "' 2>/dev/null | head -n 1";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
      std::string id = capture(cmd);
      while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
      if (!id.empty()) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return "";
  }

  // Starts the program and goes past the work-folder question: the main window's id, empty
  // when either window did not come.
  std::string startToMain(bool ownOnly = false) {
    return startPastQuestion("^Lumox \\[\\]$", ownOnly);
  }

  // The same after a crash: the recovery dialog's id, which comes before the main window.
  std::string startToRecovery() { return startPastQuestion("^Wiederherstellung \\[BETA\\]$"); }

  // Keys through the X server to the window, which gets the input focus first.
  void keys(const std::string& window, const std::string& keys) {
    std::system(("xdotool windowfocus --sync " + window + " >/dev/null 2>&1").c_str());
    std::system(("xdotool key --delay 80 " + keys + " >/dev/null 2>&1").c_str());
  }

  // A real click at a point of the window.
  void click(const std::string& window, int x, int y) {
    std::system(("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " +
                 std::to_string(y) + " click 1 >/dev/null 2>&1")
                    .c_str());
  }

  // True when the process ended by itself with status 0 within the time.
  bool waitExit(int seconds = kPatienceSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Ends the process at once, as a crash would.
  void killHard() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::string output() const { return testsupport::readFile(log_); }

 private:
  std::string startPastQuestion(const std::string& nextTitle, bool ownOnly = false) {
    start();
    const std::string ask = waitWindow("^Lumox - Arbeitspfad$", kPatienceSeconds, ownOnly);
    if (ask.empty()) return "";
    keys(ask, "Return");
    return waitWindow(nextTitle, kPatienceSeconds, ownOnly);
  }

  std::string home_;
  std::string log_;
  std::string startFolder_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
