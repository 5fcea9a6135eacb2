// Language files, App::t and the text misses file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>
#include <type_traits>


#include "core/App.h"
#include "core/Helpers.h"
#include "tests/common/BoundedRun.h"
#include "tests/common/TestSupport.h"

using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A private data folder and working directory, "lang" declared, std::cerr collected.
class AppLang : public ::testing::Test {
 protected:
  void SetUp() override {
    // loadLang reports through std::cerr; collecting that in err_os lets errors() read and empty
    // it.
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::err_os.str("");
    // texts and settings are static App state, so each test starts and ends with them empty.
    App::texts.clear();
    App::settings.clear();
    App::etc_lumox_path = makeTempDir("data");
    work = makeTempDir("cwd");
    // t writes text-misses.txt into the working directory, so each test gets its own.
    ASSERT_EQ(chdir(work.c_str()), 0);
    // With de.lang chosen, t records no misses; choose switches to another language.
    SelectionValue2* lang = App::settings.set_selection("lang");
    lang->options = {"de.lang", "en.lang"};
    lang->value = "de.lang";
  }
  void TearDown() override {
    std::cerr.rdbuf(oldErr);
    App::texts.clear();
    App::settings.clear();
  }
  void choose(const std::string& lang) { App::settings.get_selection("lang")->value = lang; }
  std::string misses() const { return readFile(work + "/text-misses.txt"); }
  std::string errors() {
    std::string s = App::err_os.str();
    App::err_os.str("");
    return s;
  }

  std::string work;
  std::streambuf* oldErr = nullptr;
};

}  // namespace

TEST_F(AppLang, LoadsEntriesLaterOneWinsEmptyOnesSkipped) {
  // The file shows the reading rules: any root name, only direct t children, the last of equal ids
  // wins, empty text is skipped, text is not trimmed, and a t without id is stored under the empty
  // key.
  writeFile(App::etc_lumox_path + "/en.lang",
            "<?xml version=\"1.0\"?>\n<whatever>\n"
            "  <t id=\"Sprache\">Language</t>\n"
            "  <t id=\"Sprache\">Tongue</t>\n"
            "  <t id=\"Leer\"></t>\n"
            "  <t id=\"Blank\"> spaced </t>\n"
            "  <x id=\"Other\">no</x>\n"
            "  <group><t id=\"Deep\">no</t></group>\n"
            "  <t>no id</t>\n"
            "</whatever>\n");
  App::texts["Alt"] = "kept";
  App::loadLang("en.lang");
  EXPECT_EQ(errors(), "");
  // Four: Sprache, Blank, the empty key and Alt, which was there before, since loading adds to the
  // table.
  EXPECT_EQ(App::texts.size(), 4u);
  EXPECT_EQ(App::texts["Sprache"], "Tongue");
  EXPECT_EQ(App::texts["Blank"], " spaced ");
  EXPECT_EQ(App::texts[""], "no id");
  EXPECT_EQ(App::texts["Alt"], "kept");
  EXPECT_EQ(App::texts.count("Leer"), 0u);
  EXPECT_EQ(App::texts.count("Other"), 0u);
  EXPECT_EQ(App::texts.count("Deep"), 0u);
}

TEST_F(AppLang, MissingBrokenOrForeignFileLeavesTableAsItWas) {
  App::texts["Alt"] = "kept";
  App::loadLang("fr.lang");
  // Path and "not found!" are joined without a blank.
  EXPECT_EQ(errors(), "Lang: " + App::etc_lumox_path + "/fr.langnot found!\n");

  writeFile(App::etc_lumox_path + "/bad.lang", "<lang><t id=\"a\">b</t>");
  App::loadLang("bad.lang");
  EXPECT_NE(errors().find(App::etc_lumox_path + "/bad.lang"), std::string::npos);

  // Only files of the data folder itself count.
  const std::string other = makeTempDir("elsewhere");
  writeFile(other + "/x.lang", "<lang><t id=\"a\">b</t></lang>");
  // A relative name climbing out of the data folder reaches an existing file, yet it is reported
  // as not found.
  App::loadLang("../" + other.substr(other.rfind('/') + 1) + "/x.lang");
  EXPECT_NE(errors().find("not found!"), std::string::npos);

  // After the three failures the table holds only the earlier entry.
  EXPECT_EQ(App::texts.size(), 1u);
  EXPECT_EQ(App::texts["Alt"], "kept");
}

TEST_F(AppLang, TranslatesOrFallsBackWithMissesOnlyForOtherLanguages) {
  App::texts["Sprache"] = "Language";
  EXPECT_EQ(App::t("Sprache"), "Language");
  EXPECT_EQ(App::t("Unbekannt"), "Unbekannt");
  EXPECT_FALSE(FileExists(work + "/text-misses.txt"));

  choose("en.lang");
  EXPECT_EQ(App::t("Sprache"), "Language");
  // Misses are appended verbatim, without escaping, one line per call, so a text asked for twice
  // is written twice.
  EXPECT_EQ(App::t("Zeile \"a\" <b> & c"), "Zeile \"a\" <b> & c");
  EXPECT_EQ(App::t("Nochmal"), "Nochmal");
  EXPECT_EQ(App::t("Nochmal"), "Nochmal");
  EXPECT_EQ(misses(),
            "<t id=\"Zeile \"a\" <b> & c\">Zeile \"a\" <b> & c</t>\n"
            "<t id=\"Nochmal\">Nochmal</t>\n"
            "<t id=\"Nochmal\">Nochmal</t>\n");
  EXPECT_EQ(errors(), "");
}

TEST_F(AppLang, NoMissesWhileLanguageIsUndeclaredOrFileUnwritable) {
  // Without a lang setting no misses are written at all.
  App::settings.clear();
  EXPECT_EQ(App::t("Frei"), "Frei");
  EXPECT_FALSE(FileExists(work + "/text-misses.txt"));

  App::settings.set_selection("lang")->value = "en.lang";
  // A folder where the misses file would stand: skipped without a report.
  ASSERT_EQ(mkdir((work + "/text-misses.txt").c_str(), 0755), 0);
  EXPECT_EQ(App::t("Frei"), "Frei");
  EXPECT_EQ(errors(), "");

  // A fifo there is skipped as well, rather than waited on.
  ASSERT_EQ(rmdir((work + "/text-misses.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((work + "/text-misses.txt").c_str(), 0600), 0);
  // runBounded keeps a blocking open of the fifo from hanging the test: r.ended tells whether the
  // call finished.
  const testsupport::BoundedResult r =
      testsupport::runBounded([this] { return App::t("Frei") + "|" + errors(); });
  ASSERT_TRUE(r.ended) << "blocked";
  EXPECT_EQ(r.output, "Frei|");
}

TEST_F(AppLang, AFifoForALanguageFileIsReportedNotWaitedOn) {
  const std::string path = App::etc_lumox_path + "/en.lang";
  // Opening a fifo for reading waits for a writer; loadLang must refuse it as no regular file,
  // with this message, and load nothing.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const testsupport::BoundedResult r = testsupport::runBounded([this] {
    App::loadLang("en.lang");
    return errors();
  });
  ASSERT_TRUE(r.ended) << "blocked";
  EXPECT_EQ(r.output, "Sprachdatei " + path + " kann nicht gelesen werden: keine gewöhnliche Datei.\n");
  EXPECT_TRUE(App::texts.empty());
}

TEST_F(AppLang, ResultOutlivesTheTextHandedIn) {
  // t returns a std::string by value, so binding the result to a const reference extends its life
  // past the temporary argument.
  static_assert(std::is_same<decltype(App::t(std::string())), std::string>::value,
                "App::t hands out its own copy");
  App::texts["Kurz"] = "Short";
  const std::string& kept = App::t(std::string("Kurz"));
  const std::string& fallback = App::t(std::string("Nicht übersetzt, lang genug für den Heap"));
  EXPECT_EQ(kept, "Short");
  EXPECT_EQ(fallback, "Nicht übersetzt, lang genug für den Heap");
}

// The shipped language files: well-formed, the same keys, every translation present.
TEST(AppLangFiles, ShippedFilesCoverTheSameTexts) {
  const std::string data = std::string(LUMOX_SOURCE_DIR) + "/data";
  std::map<std::string, std::string> de, en;
  App::etc_lumox_path = data;
  App::texts.clear();
  App::loadLang("de.lang");
  // swap moves each loaded table out and leaves texts empty, so en holds only what en.lang adds.
  de.swap(App::texts);
  App::loadLang("en.lang");
  en.swap(App::texts);
  // Over a hundred entries rules out an empty or cut file that loads without error.
  ASSERT_GT(de.size(), 100u);
  ASSERT_EQ(de.size(), en.size());
  for (const auto& entry : de) {
    // In de.lang each id is its own text.
    EXPECT_EQ(entry.first, entry.second);
    ASSERT_EQ(en.count(entry.first), 1u) << entry.first;
    EXPECT_FALSE(en[entry.first].empty()) << entry.first;
  }
  // These keys include markup, a leading blank and umlauts, and must match exactly.
  for (const char* key : {"Lumox-Pfad", "Allgemein", "_Datei", "Rückgängig", "Neue Schaltung",
                          " zum ersten Mal gestartet.",
                          "Für den IOWarrior 40 von <i>Code Mercenaries</i>."})
    EXPECT_EQ(en.count(key), 1u) << key;
  EXPECT_EQ(en["Allgemein"], "General");
  EXPECT_EQ(en[" zum ersten Mal gestartet."], " for the first time.");
}
