#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <libxml++/libxml++.h>
#include <libxml/parserInternals.h>

#include <glib.h>

#include <cerrno>
#include <stdexcept>

#include "core/Helpers.h"
#include "tests/common/TestSupport.h"

using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::writeFile;

TEST(Helpers, TrimInplace) {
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
    std::vector<std::string> out = {"old", "content"};
    EXPECT_EQ(splitString(out, tc.text, tc.sep), static_cast<int>(tc.fields.size()));
    EXPECT_EQ(out, tc.fields);
  }
}

TEST(Helpers, FileAndFolderTests) {
  const std::string dir = makeTempDir("files");
  const std::string file = dir + "/f.txt";
  writeFile(file, "x");
  ASSERT_EQ(symlink(file.c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/dirlink").c_str()), 0);

  struct Case {
    std::string path;
    bool file, folder;
  };
  const std::vector<Case> cases = {
      {file, true, false},          {dir + "/link", true, false},
      {dir, false, true},           {dir + "/dirlink", false, true},
      {dir + "/missing", false, false}, {dir + "/dangling", false, false},
      {"", false, false},           {file + "/below", false, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.path);
    EXPECT_EQ(FileExists(tc.path), tc.file);
    EXPECT_EQ(FileNotExists(tc.path), !tc.file);
    EXPECT_EQ(DirectoryExists(tc.path.c_str()), tc.folder);
  }
  EXPECT_FALSE(DirectoryExists(nullptr));
}

// Pieces arrive in order; a producer that throws, or a write that fails half way, keeps the old
// file and leaves no temporary file behind.
TEST(Helpers, ReplaceFileFromPieces) {
  const std::string dir = makeTempDir("pieces");
  const std::string path = dir + "/f.txt";
  writeFile(path, "alt");
  std::string reason;
  ASSERT_TRUE(replaceFile(
      path, [](const FileWrite& write) { EXPECT_TRUE(write("eins ", 5) && write("zwei", 4)); },
      reason));
  EXPECT_EQ(readFile(path), "eins zwei");

  writeFile(path, "alt");
  EXPECT_THROW(replaceFile(
                   path,
                   [](const FileWrite& write) {
                     write("halb", 4);
                     throw std::runtime_error("abgebrochen");
                   },
                   reason),
               std::runtime_error);
  EXPECT_EQ(readFile(path), "alt");

  bool later = true;
  {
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
  EXPECT_EQ(reason, g_strerror(EFBIG));
  EXPECT_EQ(readFile(path), "alt");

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
  EXPECT_TRUE(isFileWritable(fresh));
  EXPECT_TRUE(FileExists(fresh));
  EXPECT_EQ(readFile(fresh), "");

  // An existing file keeps its content.
  writeFile(fresh, "Inhalt");
  EXPECT_TRUE(isFileWritable(fresh));
  EXPECT_EQ(readFile(fresh), "Inhalt");

  EXPECT_FALSE(isFileWritable(dir + "/missing/x.txt"));
  EXPECT_FALSE(isFileWritable(dir));
  if (geteuid() != 0) {  // root may write anyway
    const std::string locked = makeTempDir("locked");
    chmod(locked.c_str(), 0500);
    EXPECT_FALSE(isFileWritable(locked + "/x.txt"));
    chmod(locked.c_str(), 0700);
  }
}

TEST(Helpers, GetFirstElement) {
  xmlpp::DomParser parser;
  parser.parse_memory(
      "<root>text<other/><circuit n='1'/><!-- c --><circuit n='2'/><sub><deep/></sub></root>");
  xmlpp::Element* root = parser.get_document()->get_root_node();
  xmlpp::Element* first = getFirstElement(root, "circuit");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_attribute_value("n"), "1");
  EXPECT_EQ(getFirstElement(root, "missing"), nullptr);
  EXPECT_EQ(getFirstElement(root, "deep"), nullptr);  // children only, not grandchildren
  EXPECT_EQ(getFirstElement(root, ""), nullptr);
  EXPECT_EQ(getFirstElement(nullptr, "circuit"), nullptr);
}

TEST(Helpers, XmlParseTestMemory) {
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
xmlParserInputPtr countingLoader(const char*, const char*, xmlParserCtxtPtr) {
  ++externalLoads;
  return nullptr;
}
}  // namespace

// Clipboard text is outside input: testing it must never fetch files or the network.
TEST(Helpers, XmlParseTestMemoryLoadsNoExternalEntity) {
  const std::string dir = makeTempDir("xxe");
  writeFile(dir + "/secret.txt", "geheim");
  xmlExternalEntityLoader old = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(countingLoader);
  externalLoads = 0;
  const std::string doc = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + dir +
                          "/secret.txt\"><!ENTITY w SYSTEM \"http://127.0.0.1:9/x\">]>"
                          "<r>&x;&w;</r>";
  EXPECT_TRUE(xmlParseTestMemory(doc));
  EXPECT_TRUE(xmlParseTestMemory("<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>"));
  EXPECT_EQ(externalLoads, 0);
  xmlSetExternalEntityLoader(old);
}
