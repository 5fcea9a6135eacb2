/*
 * Tests the file, string and XML helpers from core/Helpers.h. The string cases cover trimming and
 * splitting. The file cases tell files from folders through links, and replace, create, read and
 * append files so that a failure keeps the old content and leaves no stray file behind. The XML
 * cases parse text without loading external entities. Tests that touch the disk build their
 * fixtures in a fresh temporary directory with the testsupport helpers. Steps that could hang or
 * be cut short run under runBounded, a file-size limit or killedAtFileSize. The only process-wide
 * state touched is libxml2's external entity loader, which one test swaps and then restores.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>
#include <libxml/parserInternals.h>

#include <glib.h>

#include <cerrno>
#include <stdexcept>

#include "core/Helpers.h"
#include "tests/common/BoundedRun.h"
#include "tests/common/TestSupport.h"

using testsupport::listDir;
using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::writeFile;

TEST(Helpers, TrimInplace) {
  // Each pair is input and expected result: leading and trailing blanks, tabs, line feeds and
  // carriage returns go, inner whitespace stays, and all-whitespace input becomes empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\r\n ", ""},
      {"abc", "abc"},
      {"  a b  ", "a b"},
      {"\n\tx\r\n", "x"},
      {"a\n\nb", "a\n\nb"},
      {"\va\f", "\va\f"},  // only tab, line feed, carriage return and blank are trimmed
  };
  for (const auto& tc : cases) {
    // The quotes make leading and trailing whitespace visible in a failure message.
    SCOPED_TRACE("'" + tc.first + "'");
    std::string s = tc.first;
    trim_inplace(s);
    EXPECT_EQ(s, tc.second);
  }
}

TEST(Helpers, SplitString) {
  struct Case {
    std::string text;
    char sep;
    std::vector<std::string> fields;
  };
  // Every separator yields a field on each side, so the count is separators plus one: "/" gives
  // two empty fields and "" gives one empty field.
  const std::vector<Case> cases = {
      {"a//b", '/', {"a", "", "b"}},
      {"", '/', {""}},
      {"abc", '/', {"abc"}},
      {"/a", '/', {"", "a"}},
      {"a/", '/', {"a", ""}},
      {"/", '/', {"", ""}},
      {"in.a.x", '.', {"in", "a", "x"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE("'" + tc.text + "'");
    // Stale content is put in first to prove splitString replaces the vector's content instead of
    // appending to it.
    std::vector<std::string> out = {"old", "content"};
    EXPECT_EQ(splitString(out, tc.text, tc.sep), static_cast<int>(tc.fields.size()));
    EXPECT_EQ(out, tc.fields);
  }
}

TEST(Helpers, FileAndFolderTests) {
  const std::string dir = makeTempDir("files");
  const std::string file = dir + "/f.txt";
  writeFile(file, "x");
  // A link to the file, a link to a missing target and a link to the folder: the first and third
  // must count like their targets, the dangling one as neither.
  ASSERT_EQ(symlink(file.c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/dirlink").c_str()), 0);

  struct Case {
    std::string path;
    bool file, folder;
  };
  // A path that continues below a regular file ("f.txt/below") and the empty path are neither file
  // nor folder.
  const std::vector<Case> cases = {
      {file, true, false},          {dir + "/link", true, false},
      {dir, false, true},           {dir + "/dirlink", false, true},
      {dir + "/missing", false, false}, {dir + "/dangling", false, false},
      {"", false, false},           {file + "/below", false, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.path);
    EXPECT_EQ(FileExists(tc.path), tc.file);
    // FileNotExists is checked as the exact negation of FileExists on every case, including the
    // dangling link and the empty path.
    EXPECT_EQ(FileNotExists(tc.path), !tc.file);
    EXPECT_EQ(DirectoryExists(tc.path.c_str()), tc.folder);
  }
  // A null C string must give false rather than be dereferenced.
  EXPECT_FALSE(DirectoryExists(nullptr));
}

// Pieces arrive in order; a producer that throws, or a write that fails half way, keeps the old
// file and leaves no temporary file behind.
TEST(Helpers, ReplaceFileFromPieces) {
  const std::string dir = makeTempDir("pieces");
  const std::string path = dir + "/f.txt";
  writeFile(path, "alt");
  std::string reason;
  // Each write call returns true on success, and the pieces land in call order.
  ASSERT_TRUE(replaceFile(
      path, [](const FileWrite& write) { EXPECT_TRUE(write("eins ", 5) && write("zwei", 4)); },
      reason));
  EXPECT_EQ(readFile(path), "eins zwei");

  writeFile(path, "alt");
  // The producer's exception passes through replaceFile to the caller, and the file still holds
  // its old content.
  EXPECT_THROW(replaceFile(
                   path,
                   [](const FileWrite& write) {
                     write("halb", 4);
                     throw std::runtime_error("abgebrochen");
                   },
                   reason),
               std::runtime_error);
  EXPECT_EQ(readFile(path), "alt");

  // Starting at true makes the later check prove that the third write really returned false.
  bool later = true;
  {
    // The braces scope the 100-byte limit, so it is lifted before the file is read back. Writing
    // 80 and then 80 more bytes crosses the limit on the second piece.
    testsupport::FileSizeLimit limit(100);
    EXPECT_FALSE(replaceFile(
        path,
        [&later](const FileWrite& write) {
          write(std::string(80, 'a').data(), 80);
          write(std::string(80, 'b').data(), 80);
          later = write("c", 1);
        },
        reason));
  }
  EXPECT_FALSE(later);
  // The failure reason is the system text for EFBIG, the error a write past the size limit raises.
  EXPECT_EQ(reason, g_strerror(EFBIG));
  EXPECT_EQ(readFile(path), "alt");

  // The raw listing includes hidden names, so any temporary file left by the three replacements
  // would show here.
  GDir* listing = g_dir_open(dir.c_str(), 0, nullptr);
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  while (const gchar* name = g_dir_read_name(listing)) names.push_back(name);
  g_dir_close(listing);
  EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
}

TEST(Helpers, IsFileWritable) {
  const std::string dir = makeTempDir("writable");
  const std::string fresh = dir + "/neu.txt";
  // For a missing file in an existing folder, isFileWritable creates it empty and reports true.
  EXPECT_TRUE(isFileWritable(fresh));
  EXPECT_TRUE(FileExists(fresh));
  EXPECT_EQ(readFile(fresh), "");

  // An existing file keeps its content.
  writeFile(fresh, "Inhalt");
  EXPECT_TRUE(isFileWritable(fresh));
  EXPECT_EQ(readFile(fresh), "Inhalt");

  EXPECT_FALSE(isFileWritable(dir + "/missing/x.txt"));
  EXPECT_FALSE(isFileWritable(dir));
  // Mode 0500 gives the folder read and search rights but no write right, so no file can be
  // created in it. Mode 0700 is restored so the temporary folder can be removed afterwards.
  if (geteuid() != 0) {  // root may write anyway
    const std::string locked = makeTempDir("locked");
    chmod(locked.c_str(), 0500);
    EXPECT_FALSE(isFileWritable(locked + "/x.txt"));
    chmod(locked.c_str(), 0700);
  }
}

// A fifo or a folder where a file is read or written is refused at once with a reason; nothing waits for the fifo's other end, and the fifo stays.
TEST(Helpers, OnlyRegularFilesAreOpened) {
  const std::string dir = makeTempDir("special");
  const std::string fifo = dir + "/.lock";
  // Opening a fifo for writing blocks until a reader appears, which is why each step below runs
  // bounded.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (dir + "/link").c_str()), 0);
  const std::string kNotRegular = "keine gewöhnliche Datei";

  struct Case {
    const char* what;
    std::function<std::string()> step;  // what the step reports
    std::string reason = "keine gewöhnliche Datei";
  };
  // On success the lambda yields "ersetzt", so a wrong success shows up as a mismatch against the
  // expected reason.
  auto replace = [](const std::string& path) {
    std::string reason;
    return replaceFile(path, "neu", reason) ? std::string("ersetzt") : reason;
  };
  const std::vector<Case> cases = {
      {"replace a fifo", [&] { return replace(fifo); }},
      {"replace a link to a fifo", [&] { return replace(dir + "/link"); }},
      {"replace a folder", [&] { return replace(dir); }, g_strerror(EISDIR)},
      {"writable", [&] { return isFileWritable(fifo) ? std::string("schreibbar") : kNotRegular; }},
      {"read",
       [&] {
         std::string text, reason;
         return readRegularFile(fifo, text, reason) ? "gelesen: " + text : reason;
       }},
      {"read a folder",
       [&] {
         std::string text, reason;
         return readRegularFile(dir, text, reason) ? "gelesen: " + text : reason;
       },
       g_strerror(EISDIR)},
      {"append",
       [&] {
         std::string reason;
         return appendToFile(dir + "/link", "x", reason) ? std::string("angehängt") : reason;
       }},
      {"open for writing",
       [&] {
         std::string reason;
         const int fd = openRegularFile(fifo, O_WRONLY | O_CREAT | O_TRUNC, reason);
         if (fd >= 0) close(fd);
         return fd >= 0 ? std::string("offen") : reason;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // runBounded runs the step under a time limit; ended is false when the step was still blocked
    // at the end.
    const testsupport::BoundedResult r = testsupport::runBounded(c.step);
    ASSERT_TRUE(r.ended) << "blocked";
    EXPECT_EQ(r.output, c.reason);
    struct stat st;
    // lstat, not stat, so the link is not followed: after every step the fifo itself must still be
    // a fifo and not replaced by a regular file.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  // Only the fifo and the link remain, so no step left a temporary file.
  EXPECT_EQ(listDir(dir), (std::vector<std::string>{".lock", "link"}));

  // A link that leads nowhere stays a link.
  ASSERT_EQ(symlink((dir + "/fehlt/ziel").c_str(), (dir + "/dangling").c_str()), 0);
  // The link's target lies in a missing folder, so the replacement fails with ENOENT instead of
  // writing through or over the link.
  EXPECT_EQ(replace(dir + "/dangling"), g_strerror(ENOENT));
  struct stat st;
  ASSERT_EQ(lstat((dir + "/dangling").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Helpers, RegularFilesAreReadAndAppended) {
  const std::string dir = makeTempDir("regular");
  const std::string path = dir + "/f.txt";
  std::string text, reason;
  EXPECT_FALSE(readRegularFile(path, text, reason));
  EXPECT_EQ(reason, g_strerror(ENOENT));
  // Appending creates the missing file, and a second append adds after the first.
  ASSERT_TRUE(appendToFile(path, "eins\n", reason)) << reason;
  ASSERT_TRUE(appendToFile(path, "zwei\n", reason)) << reason;
  ASSERT_TRUE(readRegularFile(path, text, reason)) << reason;
  EXPECT_EQ(text, "eins\nzwei\n");
  // A large file checks that the whole content comes back, not just a first chunk.
  const std::string big(200000, 'g');
  writeFile(path, big);
  ASSERT_TRUE(readRegularFile(path, text, reason)) << reason;
  EXPECT_EQ(text, big);
  EXPECT_FALSE(appendToFile(dir + "/fehlt/f.txt", "x", reason));
}

// A new file appears whole under its name or not at all, and never replaces one.
TEST(Helpers, CreateFileNeverReplaces) {
  const std::string dir = makeTempDir("create");
  const std::string path = dir + "/neu.cir";
  std::string reason;
  ASSERT_TRUE(createFile(path, "Inhalt", reason)) << reason;
  EXPECT_EQ(readFile(path), "Inhalt");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A link count of one means no second name, such as a temporary one, still points at the new
  // content.
  EXPECT_EQ(st.st_nlink, 1u);

  EXPECT_FALSE(createFile(path, "anders", reason));
  EXPECT_EQ(reason, g_strerror(EEXIST));
  EXPECT_EQ(readFile(path), "Inhalt");
  ASSERT_EQ(symlink((dir + "/ziel").c_str(), (dir + "/link.cir").c_str()), 0);
  // A dangling link under the target name counts as existing: createFile refuses it and creates
  // nothing at the link's target.
  EXPECT_FALSE(createFile(dir + "/link.cir", "anders", reason));
  EXPECT_EQ(reason, g_strerror(EEXIST));
  EXPECT_FALSE(g_file_test((dir + "/ziel").c_str(), G_FILE_TEST_EXISTS));

  EXPECT_FALSE(createFile(dir + "/fehlt/neu.cir", "x", reason));
  EXPECT_EQ(reason, g_strerror(ENOENT));

  // Killed half way: no file of the name, only a hidden leftover that the next success takes.
  const std::string other = dir + "/halb.cir";
  // The 1000-byte write is cut off at 100 bytes; the test expects killedAtFileSize to report that
  // the step was killed.
  EXPECT_TRUE(testsupport::killedAtFileSize(
      100, [&] { createFile(other, std::string(1000, 'x'), reason); }));
  EXPECT_FALSE(g_file_test(other.c_str(), G_FILE_TEST_EXISTS));
  ASSERT_TRUE(createFile(other, "ganz", reason)) << reason;
  // After the successful create, the listing holds just the three expected names.
  EXPECT_EQ(listDir(dir), (std::vector<std::string>{"halb.cir", "link.cir", "neu.cir"}));
}

TEST(Helpers, GetFirstElement) {
  xmlpp::DomParser parser;
  // Text, another element, a comment and a nested element sit around two circuit elements.
  // getFirstElement must skip non-element nodes and other names and return the first circuit
  // (n='1').
  parser.parse_memory(
      "<root>text<other/><circuit n='1'/><!-- c --><circuit n='2'/><sub><deep/></sub></root>");
  xmlpp::Element* root = parser.get_document()->get_root_node();
  xmlpp::Element* first = getFirstElement(root, "circuit");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_attribute_value("n"), "1");
  EXPECT_EQ(getFirstElement(root, "missing"), nullptr);
  EXPECT_EQ(getFirstElement(root, "deep"), nullptr);  // children only, not grandchildren
  // Both the empty name and a null parent yield nullptr.
  EXPECT_EQ(getFirstElement(root, ""), nullptr);
  EXPECT_EQ(getFirstElement(nullptr, "circuit"), nullptr);
}

TEST(Helpers, XmlParseTestMemory) {
  // Only well-formed documents with exactly one root pass. Empty text, plain text, mismatched
  // tags, two roots and an undefined entity fail.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<a/>", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<circuit><in name=\"ä\"/></circuit>", true},
      {"", false},
      {"kein XML", false},
      {"<a><b></a>", false},
      {"<a/><b/>", false},
      {"<a>&undefined;</a>", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.first);
    EXPECT_EQ(xmlParseTestMemory(tc.first), tc.second);
  }
}

namespace {
int externalLoads = 0;
// Counts each call of the global loader and loads nothing, so even a call could not fetch data.
xmlParserInputPtr countingLoader(const char*, const char*, xmlParserCtxtPtr) {
  ++externalLoads;
  return nullptr;
}
}  // namespace

// Clipboard text is outside input: testing it must never fetch files or the network.
TEST(Helpers, XmlParseTestMemoryLoadsNoExternalEntity) {
  const std::string dir = makeTempDir("xxe");
  writeFile(dir + "/secret.txt", "geheim");
  // libxml2 keeps one loader for the whole process, so the old one is saved here and put back at
  // the end. The restore still runs when an EXPECT fails, because EXPECT does not return.
  xmlExternalEntityLoader old = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(countingLoader);
  externalLoads = 0;
  // One entity names a real local file and one names a network address. The document is still
  // expected to count as well-formed while neither entity is fetched.
  const std::string doc = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + dir +
                          "/secret.txt\"><!ENTITY w SYSTEM \"http://127.0.0.1:9/x\">]>"
                          "<r>&x;&w;</r>";
  EXPECT_TRUE(xmlParseTestMemory(doc));
  EXPECT_TRUE(xmlParseTestMemory("<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>"));
  // Zero calls across both parses: neither the entities nor the external DTD reached the loader.
  EXPECT_EQ(externalLoads, 0);
  xmlSetExternalEntityLoader(old);
}
