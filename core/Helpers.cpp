#include "core/Helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <glib.h>
#include <glib/gstdio.h>

#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>
#include <libxml/parser.h>

void trim_inplace(std::string& s) {
  static const char* const blanks = "\t\n\r ";
  std::string::size_type first = s.find_first_not_of(blanks);
  if (first == std::string::npos) {
    s.clear();
    return;
  }
  std::string::size_type last = s.find_last_not_of(blanks);
  s = s.substr(first, last - first + 1);
}

std::string oneLineName(const std::string& name) {
  std::string line;
  for (std::string::size_type i = 0; i < name.size(); ++i) {
    if (name[i] == '\r' && i + 1 < name.size() && name[i + 1] == '\n') continue;
    if (name[i] == '\n' || name[i] == '\r')
      line += "\xE2\x86\xB5";  // ↵
    else
      line += name[i];
  }
  return line;
}

bool DirectoryExists(const char* path) {
  if (path == nullptr) return false;
  DIR* dir = opendir(path);
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileNotExists(const std::string& path) { return !FileExists(path); }

bool isFileWritable(const std::string& path) {
  std::ofstream f(path.c_str(), std::ios::out | std::ios::app);
  bool ok = f.is_open();
  f.close();
  return ok;
}

namespace {

// Temporary files are named "." + base + kTempMark + six letters or digits (mkostemp's XXXXXX).
const char kTempMark[] = ".tmp-";
const size_t kTempRandom = 6;

bool failWith(std::string& reason, int error) {
  reason = g_strerror(error);
  return false;
}

bool isTemporaryOf(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTempRandom || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::string::size_type i = prefix.size(); i < name.size(); ++i)
    if (!g_ascii_isalnum(name[i])) return false;
  return true;
}

// Only regular files of this user in exactly the temporary form count as leftovers.
void removeLeftovers(const std::string& dir, const std::string& prefix) {
  GDir* listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (listing == nullptr) return;
  std::vector<std::string> found;
  while (const gchar* entry = g_dir_read_name(listing))
    if (isTemporaryOf(entry, prefix)) found.push_back(dir + "/" + entry);
  g_dir_close(listing);
  for (const std::string& path : found) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      g_unlink(path.c_str());
  }
}

std::string linkTarget(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace

bool replaceFile(const std::string& path, const std::function<void(const FileWrite&)>& produce,
                 std::string& reason) {
  std::string target = path;
  struct stat st;
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    target = linkTarget(path);
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists) {
    // A file that may not be written is not replaced either.
    int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return failWith(reason, errno);
    ::close(fd);
  }
  std::string dir = ".";
  std::string::size_type slash = target.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = "." + base + kTempMark;
  std::string tmpl = dir + "/" + prefix + std::string(kTempRandom, 'X');
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return failWith(reason, errno);
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  int error = 0;
  if (::fchmod(fd, mode) != 0) error = errno;
  const FileWrite write = [fd, &error](const char* p, size_t left) {
    while (error == 0 && left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
      } else if (n == 0) {
        error = EIO;
      } else {
        p += n;
        left -= static_cast<size_t>(n);
      }
    }
    return error == 0;
  };
  try {
    if (error == 0) produce(write);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.data());
    throw;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(tmp.data(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(tmp.data());
    return failWith(reason, error);
  }
  removeLeftovers(dir, prefix);
  return true;
}

bool replaceFile(const std::string& path, const std::string& text, std::string& reason) {
  return replaceFile(path, [&text](const FileWrite& write) { write(text.data(), text.size()); },
                     reason);
}

xmlpp::Element* getFirstElement(xmlpp::Element* element, const std::string& name) {
  if (element == nullptr) return nullptr;
  for (xmlpp::Node* node : element->get_children()) {
    xmlpp::Element* e = dynamic_cast<xmlpp::Element*>(node);
    if (e != nullptr && e->get_name() == name) return e;
  }
  return nullptr;
}

bool xmlParseTestMemory(const Glib::ustring& text) {
  // Default options: no entity substitution, no DTD loading, and never the network.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.bytes()), "noname.xml", nullptr,
                                XML_PARSE_NONET);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

void makeParserSafe(xmlpp::DomParser& parser) {
  parser.set_validate(false);
  parser.set_substitute_entities(false);
  parser.set_parser_options(XML_PARSE_NONET, XML_PARSE_NOENT | XML_PARSE_DTDLOAD |
                                                 XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
                                                 XML_PARSE_XINCLUDE | XML_PARSE_HUGE);
}

QuietXmlErrors::QuietXmlErrors() : m_func(xmlGenericError), m_context(xmlGenericErrorContext) {
  xmlSetGenericErrorFunc(nullptr, &QuietXmlErrors::ignore);
}

QuietXmlErrors::~QuietXmlErrors() { xmlSetGenericErrorFunc(m_context, m_func); }

int splitString(std::vector<std::string>& out, const std::string& text, char separator) {
  out.clear();
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type pos = text.find(separator, start);
    if (pos == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return static_cast<int>(out.size());
}
