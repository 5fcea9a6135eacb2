// Runs a step that might block for ever (on a fifo, say) in a child process, so that a test
// fails instead of hanging.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

struct BoundedResult {
  bool ended = false;   // the step returned within the bound
  std::string output;   // what the step handed back
};

// The step runs in a forked child and hands back a text; the parent waits until the child is
// done, but no longer than the bound, then kills it.
inline BoundedResult runBounded(const std::function<std::string()>& step, int seconds = 30) {
  BoundedResult result;
  int channel[2];
  if (pipe(channel) != 0) return result;
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return result;
  }
  if (child == 0) {
    close(channel[0]);
    const std::string text = step() + '\n';  // the line end tells a finished step
    const char* p = text.data();
    for (size_t left = text.size(); left > 0;) {
      const ssize_t n = write(channel[1], p, left);
      if (n <= 0) _exit(1);
      p += n;
      left -= static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool closed = false;
  while (!closed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{channel[0], POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    if (n <= 0)
      closed = true;
    else
      result.output.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  if (!closed) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  result.ended = closed && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                 !result.output.empty() && result.output.back() == '\n';
  if (result.ended) result.output.pop_back();
  return result;
}

}  // namespace testsupport
