/*
 * File and text helpers. String trimming and splitting; opening only regular files, with a reason
 * text on failure; reading and appending; replacing a file by writing a hidden temporary beside it
 * and renaming it over the target; creating a file only where none exists, by hard link; libxml2
 * parser settings. openRegularFile is the common gate for reading, appending, the writability test
 * and replaceFile's permission check, and TemporaryFile is shared by replaceFile and createFile.
 * Failures fill reason with the system's error text or a fixed text.
 */
#include "core/Helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <glib.h>
#include <glib/gstdio.h>

#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>
#include <libxml/parser.h>

// Blanks are tab, newline, carriage return and space. Example: " a b\n" becomes "a b", and an
// all-blank text becomes empty.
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
    // The carriage return of a CRLF pair is dropped, so the pair becomes a single arrow. Example:
    // "a\r\nb" gives "a↵b".
    if (name[i] == '\r' && i + 1 < name.size() && name[i + 1] == '\n') continue;
    if (name[i] == '\n' || name[i] == '\r')
      line += "\xE2\x86\xB5";  // ↵
    else
      line += name[i];
  }
  return line;
}

// True only when opendir succeeds, so a folder that cannot be read counts as missing.
bool DirectoryExists(const char* path) {
  if (path == nullptr) return false;
  DIR* dir = opendir(path);
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a regular file counts, and a folder does not.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileNotExists(const std::string& path) { return !FileExists(path); }

namespace {

const char kNotRegular[] = "keine gewöhnliche Datei";

// Always false, so callers can write "return failWith(...)".
bool failWith(std::string& reason, int error) {
  reason = g_strerror(error);
  return false;
}

// A folder is named as the system names it.
int refuse(std::string& reason, mode_t mode) {
  if (S_ISDIR(mode))
    failWith(reason, EISDIR);
  else
    reason = kNotRegular;
  return -1;
}

// All of the bytes, or the error that stopped them.
int writeAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

// The file is checked three times: by stat before opening, so a fifo is never opened; by stat
// again after a failed open, so a non-regular file is named as such rather than by errno; and by
// fstat on the opened descriptor. O_NONBLOCK keeps an open of a fifo created in between from
// hanging, and O_CLOEXEC keeps the descriptor out of spawned programs.
int openRegularFile(const std::string& path, int flags, std::string& reason) {
  // A fifo or device is not even opened; the check after opening covers one put there since.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(reason, st.st_mode);
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(reason, st.st_mode);
    failWith(reason, error);
    return -1;
  }
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // errno is kept before close can change it.
    const int error = errno;
    ::close(fd);
    if (statted) return refuse(reason, st.st_mode);
    failWith(reason, error);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool readWholeFile(int fd, std::string& text, std::string& reason) {
  // Reads from the start whatever the descriptor's position was.
  if (::lseek(fd, 0, SEEK_SET) != 0) return failWith(reason, errno);
  text.clear();
  struct stat st;
  // A size of zero, as many special files report, only skips the reserve; the loop still reads to
  // the end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failWith(reason, errno);
    if (n == 0) return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

bool readRegularFile(const std::string& path, std::string& text, std::string& reason,
                     int flags) {
  // The extra flags are added to O_RDONLY. The descriptor is closed on success and on failure.
  const int fd = openRegularFile(path, O_RDONLY | flags, reason);
  if (fd < 0) return false;
  const bool read = readWholeFile(fd, text, reason);
  ::close(fd);
  return read;
}

// Creates the file when it is missing. A close error counts only when every write succeeded.
bool appendToFile(const std::string& path, const std::string& text, std::string& reason) {
  const int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, reason);
  if (fd < 0) return false;
  int error = writeAll(fd, text.data(), text.size());
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 || failWith(reason, error);
}

bool isFileWritable(const std::string& path) {
  std::string reason;
  // Opening with O_CREAT leaves an empty file behind where none existed.
  const int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, reason);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

namespace {

// Temporary files are named "." + base + kTempMark + six letters or digits (mkostemp's XXXXXX).
const char kTempMark[] = ".tmp-";
const size_t kTempRandom = 6;

// Example: for the prefix ".a.xml.tmp-", the name ".a.xml.tmp-Ab12Cd" matches, but
// ".a.xml.tmp-Ab12C" and ".a.xml.tmp-Ab1_Cd" do not.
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
  // Names are collected first and removed only after the listing is closed, so the folder is not
  // changed while it is being read.
  std::vector<std::string> found;
  while (const gchar* entry = g_dir_read_name(listing))
    if (isTemporaryOf(entry, prefix)) found.push_back(dir + "/" + entry);
  g_dir_close(listing);
  for (const std::string& path : found) {
    struct stat st;
    // lstat does not follow links, so a link bearing the temporary name is kept.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      g_unlink(path.c_str());
  }
}

// The file a symbolic link leads to; false, with errno set, when it leads nowhere.
bool linkTarget(const std::string& path, std::string& target) {
  // realpath resolves the whole chain of links into an absolute path.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  target = resolved;
  std::free(resolved);
  return true;
}

// A file being written beside its final place under a hidden temporary name.
class TemporaryFile {
 public:
  // Example: "/etc/x.xml" gives the folder "/etc" and the prefix ".x.xml.tmp-". "x.xml" keeps the
  // folder "." and "/x" gets the folder "/".
  explicit TemporaryFile(const std::string& target) {
    const std::string::size_type slash = target.rfind('/');
    if (slash != std::string::npos) m_dir = slash == 0 ? "/" : target.substr(0, slash);
    m_prefix = "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempMark;
  }
  // Unless done() cleared the path, the temporary file is removed, so a failed write leaves
  // nothing behind.
  ~TemporaryFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Writes the whole file with that mode and closes it; 0 or the error.
  int write(mode_t mode, const std::function<void(const FileWrite&)>& produce) {
    std::string tmpl = m_dir + "/" + m_prefix + std::string(kTempRandom, 'X');
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkostemp replaces the six X with letters or digits and creates the file exclusively.
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) return errno;
    m_path = name.data();
    // fchmod sets the mode exactly, without the umask.
    int error = ::fchmod(m_fd, mode) != 0 ? errno : 0;
    const int fd = m_fd;
    // After the first error every later write does nothing and returns false.
    const FileWrite write = [fd, &error](const char* p, size_t size) {
      if (error == 0) error = writeAll(fd, p, size);
      return error == 0;
    };
    if (error == 0) produce(write);
    // The data reaches the disk before the caller renames or links the file into place.
    if (error == 0 && ::fsync(m_fd) != 0) error = errno;
    if (::close(m_fd) != 0 && error == 0) error = errno;
    m_fd = -1;
    return error;
  }
  const std::string& path() const { return m_path; }
  // The file has its final name now; what killed writes of that name left goes too.
  void done() {
    m_path.clear();
    // Also removes any other leftover of the same target, left by an earlier write that was
    // killed.
    removeLeftovers(m_dir, m_prefix);
  }

 private:
  std::string m_dir = ".";
  std::string m_prefix;
  std::string m_path;
  int m_fd = -1;
};

mode_t defaultMode() {
  // The umask can only be read by setting it, so it is put back at once. Example: a umask of 022
  // gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// A link is resolved, so the link itself stays and its target is replaced. An existing file must
// open for writing before anything is written. The temporary file lies in the target's folder, so
// the rename stays on one file system. On any failure the old file is unchanged and the destructor
// removes the temporary.
bool replaceFile(const std::string& path, const std::function<void(const FileWrite&)>& produce,
                 std::string& reason) {
  std::string target = path;
  struct stat st;
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // A link that leads nowhere is neither followed nor replaced.
    if (!linkTarget(path, target)) return failWith(reason, errno);
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists) {
    // A file that may not be written is not replaced either.
    const int fd = openRegularFile(target, O_WRONLY | O_APPEND, reason);
    if (fd < 0) return false;
    ::close(fd);
  }
  TemporaryFile tmp(target);
  // An existing file keeps its permission bits, including the setuid, setgid and sticky bits.
  int error = tmp.write(exists ? st.st_mode & 07777 : defaultMode(), produce);
  if (error == 0 && ::rename(tmp.path().c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) return failWith(reason, error);
  tmp.done();
  return true;
}

bool replaceFile(const std::string& path, const std::string& text, std::string& reason) {
  return replaceFile(path, [&text](const FileWrite& write) { write(text.data(), text.size()); },
                     reason);
}

// link fails with EEXIST where the path exists, so an existing file is never overwritten.
bool createFile(const std::string& path, const std::string& text, std::string& reason) {
  TemporaryFile tmp(path);
  int error =
      tmp.write(defaultMode(), [&text](const FileWrite& write) { write(text.data(), text.size()); });
  if (error == 0 && ::link(tmp.path().c_str(), path.c_str()) != 0) {
    error = errno;
    // Where the file system has no hard links, the rename that never replaces.
    if ((error == EPERM || error == EOPNOTSUPP) &&
        ::renameat2(AT_FDCWD, tmp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
      error = 0;
  }
  if (error != 0) return failWith(reason, error);
  ::unlink(tmp.path().c_str());
  tmp.done();
  return true;
}

// Only direct children are searched, and the first element of that name is returned.
xmlpp::Element* getFirstElement(xmlpp::Element* element, const std::string& name) {
  if (element == nullptr) return nullptr;
  for (xmlpp::Node* node : element->get_children()) {
    xmlpp::Element* e = dynamic_cast<xmlpp::Element*>(node);
    if (e != nullptr && e->get_name() == name) return e;
  }
  return nullptr;
}

// Tests well-formedness only; the parsed document is freed at once. The name "noname.xml" only
// serves as the base URL.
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
  // The second argument lists options to switch off. With them off, entities stay unexpanded,
  // external DTDs and XInclude are not loaded, and libxml2's size limits remain in force.
  parser.set_parser_options(XML_PARSE_NONET, XML_PARSE_NOENT | XML_PARSE_DTDLOAD |
                                                 XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
                                                 XML_PARSE_XINCLUDE | XML_PARSE_HUGE);
}

// The current generic error handler and its context are saved, and the destructor puts them back.
// Nested objects must therefore end in reverse order.
QuietXmlErrors::QuietXmlErrors() : m_func(xmlGenericError), m_context(xmlGenericErrorContext) {
  xmlSetGenericErrorFunc(nullptr, &QuietXmlErrors::ignore);
}

QuietXmlErrors::~QuietXmlErrors() { xmlSetGenericErrorFunc(m_context, m_func); }

// Always yields at least one part. Example: "" gives one empty part and "a//b" gives "a", "", "b".
// Returns the number of parts.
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
