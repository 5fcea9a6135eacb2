// A stand-in for the IOWarrior board and its kernel driver: a SOCK_SEQPACKET socket pair keeps
// report boundaries as the driver's character device does. The device gets one end, the test
// keeps the other to send input reports and read output reports.
#pragma once

#include "iow/IOWarrior.h"
#include "tests/common/TestSupport.h"

#include <glibmm/init.h>
#include <glibmm/main.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

typedef std::vector<std::uint8_t> Bytes;

const int kPatienceMs = testsupport::kPatienceSeconds * 1000;

class Board {
 public:
  static const char* prefix() { return "/stand-in/iowarrior"; }

  explicit Board(std::uint32_t size = 4, unsigned long readTimeout = 20) : reportSize(size) {
    // Writing to a board that was unplugged must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    IOWarrior::Driver d;
    d.pathPrefix = prefix();
    d.readTimeout = readTimeout;
    d.open = [this](const std::string& path) { return open(path); };
    d.getInfo = [this](int fd, IOWInfo& info) {
      if (!answerInfo || fd != deviceFd) return false;
      info.reportSize = reportSize;
      return true;
    };
    IOWarrior::setDriver(d);
  }

  ~Board() {
    unplug();
    IOWarrior::setDriver(IOWarrior::defaultDriver());
  }

  // Sends one input report (its data bytes).
  bool send(const Bytes& data) {
    if (boardFd < 0) return false;
    return ::send(boardFd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }

  // Reads one output report; false on time-out or when the device end is closed.
  bool receive(Bytes& data, int timeoutMs = 1000) {
    data.clear();
    if (boardFd < 0) return false;
    pollfd p{boardFd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    std::uint8_t buf[256];
    const ssize_t n = ::recv(boardFd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n <= 0) return false;
    data.assign(buf, buf + n);
    return true;
  }

  // Every output report sent so far and not yet read.
  std::vector<Bytes> drain() {
    std::vector<Bytes> all;
    Bytes b;
    while (receive(b, 0)) all.push_back(b);
    return all;
  }

  // True when the device has closed its end (pending reports are skipped).
  bool deviceClosed(int timeoutMs = kPatienceMs) {
    if (boardFd < 0) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      pollfd p{boardFd, POLLIN, 0};
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()).count());
      if (::poll(&p, 1, left > 0 ? left : 0) <= 0) return false;
      std::uint8_t buf[256];
      const ssize_t n = ::recv(boardFd, buf, sizeof(buf), MSG_DONTWAIT);
      // A device end closed with unread input resets the connection instead.
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
      if (n < 0) return false;
    }
  }

  // Pulls the board: the device sees end of file.
  void unplug() {
    if (boardFd >= 0) ::close(boardFd);
    boardFd = -1;
  }

  std::uint32_t reportSize;
  bool present = true;     // false: the device file is missing
  bool answerInfo = true;  // false: the info request is refused
  int opens = 0;
  std::string lastPath;
  int deviceFd = -1;
  int boardFd = -1;

 private:
  int open(const std::string& path) {
    lastPath = path;
    ++opens;
    if (!present || path != std::string(prefix()) + "0") return -1;
    unplug();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    boardFd = sv[0];
    deviceFd = sv[1];
    return deviceFd;
  }
};

// Collects what is written to standard output (file descriptor 1) until text() is called.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::cout.flush();
    std::fflush(stdout);
    char name[] = "/tmp/iowoutXXXXXX";
    fileFd = ::mkstemp(name);
    ::unlink(name);
    savedFd = ::dup(1);
    ::dup2(fileFd, 1);
  }
  // Gives back what a failing test printed while captured (its failure messages too).
  ~StdoutCapture() {
    text();
    if (::testing::Test::HasFailure()) std::cout << collected << std::flush;
  }

  std::string text() {
    if (savedFd >= 0) {
      std::cout.flush();
      std::fflush(stdout);
      ::dup2(savedFd, 1);
      ::close(savedFd);
      savedFd = -1;
      ::lseek(fileFd, 0, SEEK_SET);
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fileFd, buf, sizeof(buf))) > 0) collected.append(buf, n);
      ::close(fileFd);
    }
    return collected;
  }

 private:
  int fileFd = -1;
  int savedFd = -1;
  std::string collected;
};

// Runs the default main loop until pred holds or the time is up.
inline bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = kPatienceMs) {
  Glib::RefPtr<Glib::MainContext> ctx = Glib::MainContext::get_default();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (ctx->iteration(false)) {
    }
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline void pump() {
  pumpUntil([] { return true; }, 0);
}

// Number of threads of this process.
inline int threadCount() {
  // A sanitizer's runtime starts its helper thread with the first thread made; count it from the start.
  static const bool warmed = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmed;
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Waits until the process is back to the given number of threads.
inline bool threadsBackTo(int n, int timeoutMs = kPatienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (threadCount() > n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace standin
