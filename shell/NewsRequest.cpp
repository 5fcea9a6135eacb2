/*
 * Fetches a short news text over plain HTTP and turns it into label markup. fetch connects, sends
 * one GET with Connection: close and reads until the server ends the stream; a per-read time-out,
 * an overall deadline and a size cap can each end it with an empty result. bodyOf then drops the
 * status line and headers. messageText frames the body, and safeMarkup rebuilds it through GLib's
 * markup parser, keeping only links that isFollowableLink accepts and falling back to escaped
 * plain text when the result is not valid Pango markup.
 */
#include "shell/NewsRequest.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include <giomm/init.h>
#include <giomm/error.h>
#include <giomm/networkaddress.h>
#include <giomm/socket.h>
#include <giomm/socketclient.h>
#include <glib.h>
#include <glibmm/markup.h>
#include <pango/pango.h>

#include "core/Helpers.h"

const char NewsRequest::defaultHost[] = "news.lumox.invalid";

// Defaults: 3 s for connecting and for each read, 6 s for the whole request, and at most 64 * 1024
// = 65536 bytes of reply.
NewsRequest::NewsRequest(const std::string& host, unsigned short port)
    : host(host), port(port), timeoutSeconds(3), deadlineSeconds(6), maxReplyBytes(64 * 1024) {}

namespace {

// Hang-up and error also end the wait, so a closed or failed connection goes on to the read, which
// then reports it.
const Glib::IOCondition kReadable = Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR;

// Waits until the socket has something to read (or has ended), at most the given time; false
// when that ran out. Other failures are thrown.
bool readable(const Glib::RefPtr<Gio::Socket>& socket, std::chrono::milliseconds wait) {
  try {
    // The wait is given in microseconds, so 1500 ms become 1 500 000. A time-out throws Gio::Error
    // TIMED_OUT, which is turned into false here.
    socket->condition_timed_wait(kReadable, static_cast<gint64>(wait.count()) * 1000);
  } catch (const Gio::Error& e) {
    if (e.code() == Gio::Error::TIMED_OUT) return false;
    throw;
  }
  return true;
}

}  // namespace

std::string NewsRequest::fetch() {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  // A server that trickles bytes would outlast every single read's time-out: no wait may reach
  // past the bound of the whole request.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(deadlineSeconds);
  Gio::init();  // once per process; the socket objects need giomm's wrappers
  Glib::RefPtr<Gio::SocketClient> client = Gio::SocketClient::create();
  // The connect time-out never exceeds the bound of the whole request: with 3 and 6 it is 3 s.
  client->set_timeout(std::min(timeoutSeconds, deadlineSeconds));
  Glib::RefPtr<Gio::SocketConnection> connection;
  try {
    connection = client->connect(Gio::NetworkAddress::create(host, port));
  } catch (const Glib::Error&) {
  }
  // A failed connect is caught above and leaves connection empty.
  if (!connection) {
    std::cerr << "Keine Verbindung" << std::endl;
    return "";
  }

  std::string reply;
  try {
    Glib::RefPtr<Gio::OutputStream> out = connection->get_output_stream();
    if (!out) {
      std::cerr << "Kein OutStream" << std::endl;
    } else {
      // Connection: close lets the server end the stream after its reply, and that end is how the
      // loop below finishes.
      const std::string request = "GET /lumox.version HTTP/1.1\r\nHost: " + host +
                                  "\r\nConnection: close\r\n\r\n";
      gsize written = 0;
      out->write_all(request.data(), request.size(), written);
      out->flush();
      out->close();
    }

    Glib::RefPtr<Gio::InputStream> in = connection->get_input_stream();
    if (!in) {
      std::cerr << "Kein InStream" << std::endl;
      connection->close();
      return "";
    }
    const Glib::RefPtr<Gio::Socket> socket = connection->get_socket();
    const milliseconds readTimeout = std::chrono::seconds(timeoutSeconds);
    std::vector<char> buffer(4096);
    for (;;) {
      // The rest is rounded up, so 0.4 ms left counts as 1 ms and still gets a last short wait
      // instead of a time-out.
      const milliseconds left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
      if (left > readTimeout) {
        // The read's own time-out is a failure like any other of the stream.
        socket->condition_timed_wait(kReadable, static_cast<gint64>(readTimeout.count()) * 1000);
      } else if (left.count() <= 0 || !readable(socket, left)) {
        std::cerr << "Neuigkeiten: Antwort nicht in " << deadlineSeconds << " s gelesen"
                  << std::endl;
        reply.clear();
        break;
      }
      const gssize n = in->read(buffer.data(), buffer.size());
      // A read of 0 bytes is the end of the stream.
      if (n <= 0) break;
      reply.append(buffer.data(), static_cast<std::size_t>(n));
      // A reply over the cap is dropped entirely rather than cut.
      if (reply.size() > maxReplyBytes) {
        std::cerr << "Neuigkeiten: Antwort länger als " << maxReplyBytes << " Bytes" << std::endl;
        reply.clear();
        break;
      }
    }
    in->close();
    connection->close();
  } catch (const Glib::Error& e) {
    std::cerr << "Neuigkeiten: " << e.what() << std::endl;
    return "";
  }
  return bodyOf(reply);
}

// The reply is split at \n and each line is trimmed, which also drops \r; body lines are trimmed
// too. Everything after the first empty line is the body, joined back with \n. For "HTTP/1.1 200
// OK\r\nX: y\r\n\r\nHallo\r\n" the result is "Hallo\n", and a reply without an empty line gives an
// empty body.
std::string NewsRequest::bodyOf(const std::string& reply) {
  std::string body;
  bool inBody = false;
  std::string::size_type start = 0;
  while (start < reply.size()) {
    std::string::size_type end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    std::string line = reply.substr(start, end - start);
    start = end + 1;
    trim_inplace(line);
    if (inBody)
      body += line + "\n";
    else if (line.empty())
      inBody = true;
  }
  return body;
}

std::string NewsRequest::messageText(const std::string& body) {
  return "<big>Neuigkeiten:</big>\n" + safeMarkup(body) +
         "\n<i>Sie können diese Meldungen in den Einstellungen deaktivieren.</i>";
}

namespace {

// Writes the parsed body back out: the whole markup for the label, and the same without links
// for the check by Pango, which knows no links (the label takes them out first).
struct Rebuild {
  // open mirrors the element stack, so endElement knows whether a closing tag goes to both texts,
  // to full only, or to neither.
  enum Kind { TAG, LINK, DROPPED_LINK };
  std::string full;
  std::string withoutLinks;
  std::vector<Kind> open;
  int depth = 0;
};

std::string attribute(const char* name, const char* value) {
  return std::string(" ") + name + "=\"" + Glib::Markup::escape_text(value).raw() + "\"";
}

void startElement(GMarkupParseContext*, const gchar* name, const gchar** names,
                  const gchar** values, gpointer data, GError**) {
  Rebuild& r = *static_cast<Rebuild*>(data);
  // The first element is the <markup> wrapper that safeMarkup adds, and it is not copied.
  if (r.depth++ == 0) return;  // the wrapper
  // A link keeps only its href and is written to full alone. One whose target is refused loses its
  // tags but keeps its text.
  if (g_strcmp0(name, "a") == 0) {
    const char* href = nullptr;
    for (int i = 0; names[i]; ++i)
      if (g_strcmp0(names[i], "href") == 0) href = values[i];
    if (href && NewsRequest::isFollowableLink(href)) {
      r.full += "<a" + attribute("href", href) + ">";
      r.open.push_back(Rebuild::LINK);
    } else {
      r.open.push_back(Rebuild::DROPPED_LINK);
    }
    return;
  }
  std::string tag = std::string("<") + name;
  for (int i = 0; names[i]; ++i) tag += attribute(names[i], values[i]);
  tag += ">";
  r.full += tag;
  r.withoutLinks += tag;
  r.open.push_back(Rebuild::TAG);
}

void endElement(GMarkupParseContext*, const gchar* name, gpointer data, GError**) {
  Rebuild& r = *static_cast<Rebuild*>(data);
  if (--r.depth == 0 || r.open.empty()) return;
  const Rebuild::Kind kind = r.open.back();
  r.open.pop_back();
  if (kind == Rebuild::LINK) r.full += "</a>";
  if (kind != Rebuild::TAG) return;
  const std::string tag = std::string("</") + name + ">";
  r.full += tag;
  r.withoutLinks += tag;
}

void text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  Rebuild& r = *static_cast<Rebuild*>(data);
  // The parser hands over text with entities already resolved, so it is escaped again: "&amp;" in
  // the input arrives as "&" and is written back as "&amp;".
  const std::string escaped = Glib::Markup::escape_text(std::string(text, length));
  r.full += escaped;
  r.withoutLinks += escaped;
}

}  // namespace

std::string NewsRequest::safeMarkup(const std::string& raw) {
  static const GMarkupParser parser = {startElement, endElement, text, nullptr, nullptr};
  std::string body = raw;
  // Invalid UTF-8 is replaced first, because GMarkup only accepts valid UTF-8.
  if (!g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr)) {
    char* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
    body = valid;
    g_free(valid);
  }
  Rebuild r;
  // The wrapper gives the parser one root element, so plain text or several top-level elements
  // still parse.
  const std::string wrapped = "<markup>" + body + "</markup>";
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &r, nullptr);
  bool ok = g_markup_parse_context_parse(context, wrapped.data(),
                                         static_cast<gssize>(wrapped.size()), nullptr) &&
            g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  // Pango checks the link-free text. Any failure shows the whole body escaped, as plain text.
  ok = ok && pango_parse_markup(r.withoutLinks.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr);
  return ok ? r.full : Glib::Markup::escape_text(body).raw();
}

bool NewsRequest::isFollowableLink(const std::string& uri) {
  // No scheme, as in a relative path, means no link. The scheme is compared in lower case, so
  // "HTTPS:" passes and "javascript:" does not.
  char* scheme = g_uri_parse_scheme(uri.c_str());
  if (scheme == nullptr) return false;
  char* lower = g_ascii_strdown(scheme, -1);
  const std::string s = lower;
  g_free(lower);
  g_free(scheme);
  return s == "http" || s == "https" || s == "mailto";
}
