#include "core/XmlSink.h"

#include <charconv>

#include <libxml++/nodes/element.h>

namespace {

// The tree keeps C strings: a text ends at its first zero byte there.
const char* textEnd(const std::string& s) {
  const char* p = s.c_str();
  return p + std::char_traits<char>::length(p);
}

// What libxml2 writes for a byte of an attribute value or a text; null for the byte itself.
// Bytes from 0x80 on are written as they are, whether or not they form valid UTF-8.
const char* attributeEscape(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    case '\t': return "&#9;";
    default: return nullptr;
  }
}

const char* textEscape(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    default: return nullptr;
  }
}

template <typename Escape>
void appendEscaped(std::string& out, const std::string& s, Escape escape) {
  const char* run = s.c_str();
  const char* p = run;
  for (; *p; ++p) {
    if (const char* e = escape(*p)) {
      out.append(run, p);
      out += e;
      run = p + 1;
    }
  }
  out.append(run, p);
}

// libxml2 indents two spaces per level, but no deeper than 30 levels.
const size_t kMaxIndentLevel = 30;

const size_t kPieceSize = 64 * 1024;

}  // namespace

void XmlSink::attribute(const std::string& name, long value) {
  attribute(name, std::to_string(value));
}

// ---- XmlDomSink

void XmlDomSink::start(const std::string& name) { m_open = m_open->add_child(name); }

void XmlDomSink::attribute(const std::string& name, const std::string& value) {
  m_open->set_attribute(name, value);
}

void XmlDomSink::text(const std::string& content) { m_open->add_child_text(content); }

void XmlDomSink::end() { m_open = m_open->get_parent(); }

// ---- XmlTextSink

XmlTextSink::XmlTextSink(Output output)
    : m_output(std::move(output)), m_out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

void XmlTextSink::handOn() {
  m_output(m_out.data(), m_out.size());
  m_out.clear();
}

void XmlTextSink::closeStartTag() {
  if (!m_startTagOpen) return;
  m_out += ">\n";
  m_startTagOpen = false;
}

void XmlTextSink::indent(size_t level) {
  m_out.append(2 * (level < kMaxIndentLevel ? level : kMaxIndentLevel), ' ');
}

void XmlTextSink::start(const std::string& name) {
  closeStartTag();
  indent(m_names.size());
  m_out += '<';
  m_out.append(name.c_str(), textEnd(name));
  m_names.push_back(name);
  m_startTagOpen = true;
}

void XmlTextSink::attribute(const std::string& name, const std::string& value) {
  m_out += ' ';
  m_out.append(name.c_str(), textEnd(name));
  m_out += "=\"";
  appendEscaped(m_out, value, attributeEscape);
  m_out += '"';
}

void XmlTextSink::attribute(const std::string& name, long value) {
  char digits[24];
  std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  m_out += ' ';
  m_out.append(name.c_str(), textEnd(name));
  m_out += "=\"";
  m_out.append(digits, r.ptr);
  m_out += '"';
}

void XmlTextSink::text(const std::string& content) {
  // The text stays on the line of its element.
  m_out += '>';
  m_startTagOpen = false;
  m_hasText = true;
  appendEscaped(m_out, content, textEscape);
}

void XmlTextSink::end() {
  const std::string& name = m_names.back();
  if (m_startTagOpen) {
    m_out += "/>\n";
  } else {
    if (!m_hasText) indent(m_names.size() - 1);
    m_out += "</";
    m_out.append(name.c_str(), textEnd(name));
    m_out += ">\n";
  }
  m_startTagOpen = false;
  m_hasText = false;
  m_names.pop_back();
  // A small piece written again and again stays in the cache, and needs no new memory pages.
  if (m_output && (m_names.empty() || m_out.size() >= kPieceSize)) handOn();
}
