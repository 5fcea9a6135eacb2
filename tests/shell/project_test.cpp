// The project file without a window: its exact format, reading it back, files that are no
// project and must stay untouched, folders, failed writes and the import of sub-circuits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <glib/gstdio.h>

#include <iostream>
#include <string>
#include <vector>


#include "core/App.h"
#include "shell/Project.h"
#include "tests/common/BoundedRun.h"
#include "tests/common/TestSupport.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

bool isDir(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }
bool isFile(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }

using testsupport::circuitUsing;
using testsupport::listDir;

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::err_os.str("");
    work = testsupport::makeTempDir("work");
    App::home_lumox_path = work;
    App::cir_path = work + "/cir";
    g_mkdir(App::cir_path.c_str(), 0700);
    g_mkdir((work + "/projekte").c_str(), 0700);
  }
  void TearDown() override {
    std::cerr.rdbuf(oldErr);
    App::missingComponents.clear();
  }
  std::string errors() {
    const std::string text = App::err_os.str();
    App::err_os.str("");
    return text;
  }

  std::streambuf* oldErr = nullptr;
  std::string work;
};

}  // namespace

TEST_F(ProjectTest, WritesTheExampleByteForByteAndReadsItBack) {
  const std::string folder = work + "/projekte/Ampel";
  const std::string file = folder + "/Ampel.lumox";
  const std::string expected = "<?xml version=\"1.0\"?>\n<LumoxProject>\n  <name>Ampel</name>\n  <file>" +
                               file +
                               "</file>\n  <tabs>\n    <tab id=\"17\">kreuzung.cir</tab>\n  </tabs>\n"
                               "</LumoxProject>\n";
  {
    Project p(file, false);
    EXPECT_EQ(p.getProjectFolderPath(), folder);
    EXPECT_EQ(p.getFilename(), "Ampel.lumox");
    p.setName("Ampel");
    ASSERT_TRUE(p.saveProjectFile({{17, "kreuzung.cir"}})) << errors();
    EXPECT_EQ(readFile(file), expected);
    // A new folder gets its two subfolders.
    EXPECT_TRUE(isDir(folder + "/cir"));
    EXPECT_TRUE(isDir(folder + "/plan"));
    // Saving again gives the same file; the tabs read back are those of the last save.
    ASSERT_TRUE(p.saveProjectFile({{17, "kreuzung.cir"}}));
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(p.getOpenTabs(), std::vector<std::string>{"kreuzung.cir"});
  }

  testing::internal::CaptureStdout();
  Project back(file, true);
  const std::vector<std::uint64_t> ids = back.getOpenTabIds();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "17\n");
  EXPECT_EQ(back.getName(), "Ampel");
  EXPECT_EQ(ids, std::vector<std::uint64_t>{17});
  EXPECT_EQ(back.getOpenTabs(), std::vector<std::string>{"kreuzung.cir"});
  EXPECT_EQ(back.getProcess(), "");

  // Without a window no tab is open: "tabs" is written empty; the "file" element follows the
  // path the project has now, whatever the file held.
  back.setDir(folder);
  back.setFilename("Kopie.lumox");
  ASSERT_TRUE(back.save());
  EXPECT_EQ(readFile(folder + "/Kopie.lumox"),
            "<?xml version=\"1.0\"?>\n<LumoxProject>\n  <name>Ampel</name>\n  <file>" + folder +
                "/Kopie.lumox</file>\n  <tabs/>\n</LumoxProject>\n");
  EXPECT_EQ(errors(), "");
}

TEST_F(ProjectTest, ReadsWhatFilesHoldAndNeverReplacesAFileThatIsNoProject) {
  struct Case {
    const char* what;
    std::string content;  // empty: no file at all
    bool loads;
    std::string name;
    std::vector<std::uint64_t> ids;
    std::vector<std::string> tabs;
  };
  const std::vector<Case> cases = {
      {"tabs of every kind",
       "<LumoxProject><name>P</name><tabs><tab id=\" 42x\">a.cir</tab><tab>b.cir</tab>"
       "<tab id=\"x\"/><other/></tabs></LumoxProject>",
       true, "P", {42, 0, 0}, {"a.cir", "b.cir", ""}},
      {"no tabs element", "<LumoxProject><name>P</name></LumoxProject>", true, "P", {}, {}},
      {"name without text", "<LumoxProject><name/><tabs/></LumoxProject>", true, "vorher", {}, {}},
      {"circuit file", circuitUsing({}), false, "vorher", {}, {}},
      {"settings file with tabs",
       "<lumox version=\"2\"><tabs><tab id=\"3\">x.cir</tab></tabs></lumox>", false, "vorher", {3},
       {"x.cir"}},
      {"not well-formed", "<LumoxProject><name>P</name>", false, "vorher", {}, {}},
      {"missing file", "", false, "vorher", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = work + "/projekte/case.lumox";
    g_unlink(path.c_str());
    if (!c.content.empty()) writeFile(path, c.content);
    Project p(path, false);
    p.setName("vorher");
    EXPECT_EQ(p.loadProjectFile(), c.loads);
    const std::string loadErrors = errors();
    EXPECT_EQ(loadErrors.empty(), c.loads) << loadErrors;
    EXPECT_EQ(p.getName(), c.name);
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.getOpenTabIds(), c.ids);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.getOpenTabs(), c.tabs);

    // What did not load as a project stays as it is, through any number of saves.
    EXPECT_EQ(p.save(), c.loads);
    EXPECT_EQ(p.save(), c.loads);
    if (!c.loads) {
      EXPECT_EQ(readFile(path), c.content);
      EXPECT_EQ(isFile(path), !c.content.empty());
      EXPECT_NE(errors().find("Projekt konnte nicht gespeichert werden."), std::string::npos);
    }
    errors();
  }
}

TEST_F(ProjectTest, FoldersAndFailedWrites) {
  // An existing folder is used as it is; one whose parent is missing cannot be made.
  const std::string bare = work + "/projekte/Bare";
  g_mkdir(bare.c_str(), 0700);
  Project existing(bare + "/Bare.lumox", false);
  ASSERT_TRUE(existing.save());
  EXPECT_FALSE(isDir(bare + "/cir"));
  EXPECT_FALSE(isDir(bare + "/plan"));

  Project deep(work + "/projekte/a/b/b.lumox", false);
  EXPECT_FALSE(deep.save());
  EXPECT_EQ(errors(),
            "Projekt-Ordner konnte nicht erstellt werden!\nProjekt konnte nicht gespeichert werden.\n");
  EXPECT_FALSE(isDir(work + "/projekte/a"));

  // A write that fails halfway (here: the file size limit) leaves the old file whole.
  const std::string file = bare + "/Bare.lumox";
  const std::string before = readFile(file);
  existing.setName(std::string(4000, 'n'));
  bool saved = true;
  {
    testsupport::FileSizeLimit limit(1024);
    saved = existing.save();
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(listDir(bare), std::vector<std::string>{"Bare.lumox"});
  const std::string text = errors();
  EXPECT_NE(text.find("Projekt konnte nicht gespeichert werden."), std::string::npos) << text;
  EXPECT_NE(text.find(file), std::string::npos) << text;
}

// A fifo named like the project file is neither read nor written, and never waited on.
TEST_F(ProjectTest, AFifoIsNamedAndLeftAlone) {
  const std::string path = work + "/projekte/rohr.lumox";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const testsupport::BoundedResult r = testsupport::runBounded([&] {
    std::string out;
    {
      Project loaded(path, true);
      out += loaded.save() ? "gespeichert\n" : "nicht gespeichert\n";
    }
    Project fresh(path, false);
    out += fresh.save() ? "gespeichert\n" : "nicht gespeichert\n";
    return out + errors();
  });
  ASSERT_TRUE(r.ended) << "blocked";
  EXPECT_EQ(r.output,
            "nicht gespeichert\nnicht gespeichert\n"
            "Die Projektdatei " + path + " kann nicht gelesen werden: keine gewöhnliche Datei.\n"
            "Die Datei " + path + " wurde nicht als Projekt gelesen und wird nicht überschrieben.\n"
            "Projekt konnte nicht gespeichert werden.\n"
            "Die Projektdatei " + path + " konnte nicht geschrieben werden: keine gewöhnliche Datei\n"
            "Projekt konnte nicht gespeichert werden.\n");
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ProjectTest, ImportCopiesEachNeededFileOnceAndEnds) {
  // top uses mid and a missing file; mid uses leaf, top (a loop) and a name that points out of
  // the source folder; leaf is in the circuit folder already in another version.
  const std::string src = testsupport::makeTempDir("src");
  g_mkdir((src + "/in").c_str(), 0700);
  const std::string from = src + "/in";
  writeFile(from + "/top.cir", circuitUsing({"mid", "fehlt"}));
  writeFile(from + "/mid.cir", circuitUsing({"leaf", "top", "../outside"}));
  writeFile(from + "/leaf.cir", circuitUsing({}));
  writeFile(from + "/stale.cir", circuitUsing({}));
  writeFile(src + "/outside.cir", circuitUsing({}));
  const std::string ownLeaf = circuitUsing({});
  writeFile(App::cir_path + "/leaf.cir", ownLeaf + "<!-- eigene -->");
  // A type that failed in a load before the import is not the import's to fetch.
  App::missingComponents.insert("stale");

  Project p(work + "/projekte/P/P.lumox", false);
  p.setName("P");
  testing::internal::CaptureStdout();
  p.importToProject(from + "/top.cir");
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(readFile(App::cir_path + "/top.cir"), readFile(from + "/top.cir"));
  EXPECT_EQ(readFile(App::cir_path + "/mid.cir"), readFile(from + "/mid.cir"));
  EXPECT_EQ(readFile(App::cir_path + "/leaf.cir"), ownLeaf + "<!-- eigene -->");
  EXPECT_FALSE(isFile(App::cir_path + "/stale.cir"));
  EXPECT_FALSE(isFile(App::cir_path + "/outside.cir"));
  EXPECT_EQ(App::missingComponents, std::set<std::string>{"stale"});

  // Each file once, depth first: the file itself, then what it lacks, level by level.
  EXPECT_EQ(out.find("[P] Import: " + from + "/top.cir\n"), 0u) << out;
  EXPECT_NE(out.find("[P] Import: " + from + "/fehlt.cir\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[P] Import: " + from + "/mid.cir\n"), std::string::npos) << out;
  EXPECT_LT(out.find("Import: " + from + "/fehlt.cir"), out.find("Import: " + from + "/mid.cir"));
  size_t imports = 0;
  for (size_t at = out.find("Import: "); at != std::string::npos; at = out.find("Import: ", at + 1))
    ++imports;
  EXPECT_EQ(imports, 3u) << out;

  // What could not be copied is reported; the refused name too.
  const std::string text = errors();
  EXPECT_NE(text.find("fehlt.cir"), std::string::npos) << text;
  EXPECT_NE(text.find("\"../outside\""), std::string::npos) << text;

  // A second import of the same file: the copy fails (the file is there) and is reported.
  testing::internal::CaptureStdout();
  p.importToProject(from + "/top.cir");
  testing::internal::GetCapturedStdout();
  EXPECT_NE(errors().find("top.cir"), std::string::npos);
}
