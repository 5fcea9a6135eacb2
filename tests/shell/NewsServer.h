// A small HTTP stand-in for the news host on 127.0.0.1, run on a thread of the test: it
// answers each connection in the way the test chooses and keeps what it was sent.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

class NewsServer {
 public:
  enum Mode {
    REPLY,    // the reply, then the end of the stream
    SILENT,   // reads the request and never answers
    ENDLESS,  // sends without end
    TRICKLE,  // one byte now and then, without end, until the client hangs up
  };

  explicit NewsServer(Mode mode, std::string reply = "",
                      std::chrono::milliseconds trickle = std::chrono::milliseconds(100))
      : mode_(mode), reply_(std::move(reply)), trickle_(trickle) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this]() { run(); });
  }
  ~NewsServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  NewsServer(const NewsServer&) = delete;
  NewsServer& operator=(const NewsServer&) = delete;

  unsigned short port() const { return port_; }
  int connections() const { return connections_; }
  // Bytes trickled before the client hung up.
  int trickled() const { return trickled_; }
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

  // A port on which nothing listens: bound, then let go.
  static unsigned short refusingPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
  }

 private:
  bool wait(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, ms) > 0;
  }

  // True when the client hangs up within the time.
  bool hangsUp(int c, std::chrono::milliseconds within) {
    char buf[256];
    const auto end = std::chrono::steady_clock::now() + within;
    while (!stop_ && std::chrono::steady_clock::now() < end)
      if (wait(c, POLLIN, 50) && recv(c, buf, sizeof buf, 0) <= 0) return true;
    return false;
  }

  void run() {
    while (!stop_) {
      if (!wait(listen_, POLLIN, 50)) continue;
      const int c = accept(listen_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      serve(c);
      close(c);
    }
  }

  void serve(int c) {
    std::string got;
    char buf[1024];
    while (got.find("\r\n\r\n") == std::string::npos && !stop_) {
      if (!wait(c, POLLIN, 50)) continue;
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      request_ = got;
    }
    const std::string chunk(4096, 'x');
    switch (mode_) {
      case REPLY:
        send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        return;
      case SILENT:
        // Until the client gives up.
        while (!stop_) {
          if (wait(c, POLLIN, 50) && recv(c, buf, sizeof buf, 0) <= 0) return;
        }
        return;
      case ENDLESS:
        while (!stop_ && send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
        return;
      case TRICKLE:
        while (!stop_ && send(c, "x", 1, MSG_NOSIGNAL) > 0) {
          ++trickled_;
          if (hangsUp(c, trickle_)) return;
        }
        return;
    }
  }

  Mode mode_;
  std::string reply_;
  std::chrono::milliseconds trickle_;
  std::atomic<int> trickled_{0};
  int listen_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};
