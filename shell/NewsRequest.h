// The news text shown at start: one plain HTTP request to the news host, read on the calling
// thread, and the info-bar text made from its reply.
#pragma once

#include <cstddef>
#include <string>

class NewsRequest {
 public:
  // A placeholder that never resolves: whoever ships the program sets the real host.
  static const char defaultHost[];

  explicit NewsRequest(const std::string& host = defaultHost, unsigned short port = 80);

  // The reply's body, empty when there is none. Failures end the request with a line on the
  // error stream. The caller's main loop stands still meanwhile, so every step is bounded:
  // connect and each read or write by timeoutSeconds, the reply by maxReplyBytes, and the whole
  // request by deadlineSeconds, which no wait reaches past. Only the name lookup keeps the
  // system resolver's own time-outs.
  std::string fetch();

  // The text after the first line that is blank once trimmed; each line trimmed and ended by
  // a line feed.
  static std::string bodyOf(const std::string& reply);

  // The info-bar markup for a body. The body comes from outside: when it is not markup the
  // label can show, it is shown as plain text, and its links stay only where they can be
  // followed safely.
  static std::string messageText(const std::string& body);
  static std::string safeMarkup(const std::string& body);
  // http, https and mailto only.
  static bool isFollowableLink(const std::string& uri);

  std::string host;
  unsigned short port;
  unsigned int timeoutSeconds;
  unsigned int deadlineSeconds;
  std::size_t maxReplyBytes;
};
