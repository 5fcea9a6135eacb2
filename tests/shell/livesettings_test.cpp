// Setting declarations, their settings file, and the live settings without a main window.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/node.h>
#include <libxml++/parsers/domparser.h>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "tests/common/TestSupport.h"

using testsupport::makeTempDir;
using testsupport::writeFile;

namespace {

class LiveSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sends std::cerr into App::err_os so errors() can compare the reported lines; it has to
    // happen before declare() so that errors from the language scan are caught too, and TearDown
    // puts the old buffer back.
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::err_os.str("");
    App::pWindow = nullptr;
    // A fresh temporary data folder holding de.lang and en.lang gives the language scan a known
    // starting set of files.
    App::etc_lumox_path = makeTempDir("etc");
    writeFile(App::etc_lumox_path + "/de.lang", "<lang/>");
    writeFile(App::etc_lumox_path + "/en.lang", "<lang/>");
    App::system_lumox_path = makeTempDir("user");
    // declare() runs App::declareSettings with stdout captured and keeps the language listing in
    // scanOutput for the scan test.
    declare();
    CircuitChild::simtyp = 0;
    CircuitChild::steptime = 100;
    // No declared default gives a timeoutDelta of 1000000 (the default of 200 gives 200000), so a
    // test can tell whether the timeout step ran; EachStepFailsOnItsOwn depends on this.
    CircuitChild::timeoutDelta = 1000000;
    App::wiringType = 0;
  }
  void TearDown() override {
    std::cerr.rdbuf(oldErr);
    // Empties the settings tree so the next SetUp declares from nothing, and clears
    // m_pInternSettings because it names the "intern" group of the tree just cleared.
    App::settings.clear();
    App::m_pInternSettings = nullptr;
  }
  void declare() {
    testing::internal::CaptureStdout();
    App::declareSettings();
    scanOutput = testing::internal::GetCapturedStdout();
  }
  // Returns the captured error text and empties it, so each check sees only the lines reported
  // since the last call.
  std::string errors() {
    std::string s = App::err_os.str();
    App::err_os.str("");
    return s;
  }
  // Shortcut to the "simulation" group; the group must exist, because the pointer is dereferenced
  // unchecked.
  Complex2& sim() { return *App::settings.get_complex("simulation"); }

  std::string scanOutput;
  std::streambuf* oldErr = nullptr;
};

// Lists each element child of e as "name:type", skipping non-element children such as whitespace
// text, so the saved file's order can be compared as a plain vector.
std::vector<std::string> names(const xmlpp::Element* e) {
  std::vector<std::string> out;
  for (const xmlpp::Node* n : e->get_children()) {
    const xmlpp::Element* c = dynamic_cast<const xmlpp::Element*>(n);
    if (c) out.push_back(c->get_attribute_value("name") + ":" + c->get_attribute_value("type"));
  }
  return out;
}

}  // namespace

TEST_F(LiveSettings, DeclaredDefaults) {
  const Complex2& s = App::settings;
  EXPECT_EQ(s.get_string("home_lumox_path"), App::system_lumox_path);
  EXPECT_TRUE(s.get_bool("ask_path"));
  EXPECT_EQ(s.get_string("editor"), "");
  EXPECT_FALSE(s.get_bool("update_msg"));
  EXPECT_EQ(s.get_selection("lang")->value, "de.lang");
  EXPECT_FALSE(s.get_selection("lang")->byIndex);
  for (const char* key : {"function_component", "ram_component", "iow_component"})
    EXPECT_FALSE(s.get_complex("palette")->get_bool(key)) << key;
  const SelectionValue2* wiring = s.get_complex("anzeige")->get_selection("wiring");
  EXPECT_EQ(wiring->options, (std::vector<std::string>{"lumox", "4590"}));
  EXPECT_EQ(wiring->value, "lumox");
  const SelectionValue2* typ = s.get_complex("simulation")->get_selection("typ");
  EXPECT_EQ(typ->options, (std::vector<std::string>{"normal", "step"}));
  EXPECT_EQ(typ->value, "normal");
  EXPECT_FALSE(typ->byIndex);
  EXPECT_EQ(s.get_complex("simulation")->get_int("sim_timeout"), 200);
  EXPECT_EQ(s.get_complex("simulation")->get_int("step_sim_steptime"), 200);

  for (const char* group : {"palette", "anzeige", "simulation"}) {
    EXPECT_TRUE(s.get_complex(group)->visible) << group;
    EXPECT_FALSE(s.get_complex(group)->acceptUnknown) << group;
  }
  const Complex2* recent = s.get_complex("recent_projects");
  EXPECT_TRUE(recent->empty());
  EXPECT_FALSE(recent->visible);
  EXPECT_TRUE(recent->acceptUnknown);
  const Complex2* intern = s.get_complex("intern");
  EXPECT_EQ(App::m_pInternSettings, intern);
  EXPECT_FALSE(intern->visible);
  EXPECT_FALSE(intern->acceptUnknown);
  EXPECT_EQ(intern->get_int("start_times"), 0);
  EXPECT_EQ(intern->get_string("current_version"), "--");
  EXPECT_FALSE(intern->get_bool("maximized"));
  // Ten top-level entries: six plain values or selections and four groups.
  EXPECT_EQ(s.size(), 10u);
  EXPECT_EQ(errors(), "");
}

// Only the names ending in ".lang" are kept, and a directory counts too; ".x.lang", ".lang",
// "lang", "x.langs" and "notes.txt" are all skipped.
TEST_F(LiveSettings, LanguageScanKeepsListingOrderAndSkipsOthers) {
  for (const char* f : {".x.lang", "a.lang", "notes.txt", ".lang", "lang", "x.langs"})
    writeFile(App::etc_lumox_path + "/" + f, "");
  ASSERT_EQ(g_mkdir((App::etc_lumox_path + "/dir.lang").c_str(), 0755), 0);
  declare();
  std::vector<std::string> expected;
  // The expected order is built from the same directory listing, so the test does not depend on
  // the order the file system lists entries in.
  Glib::Dir dir(App::etc_lumox_path);
  for (const std::string name : dir)
    if (name == "de.lang" || name == "en.lang" || name == "a.lang" || name == "dir.lang")
      expected.push_back(name);
  EXPECT_EQ(App::settings.get_selection("lang")->options, expected);
  EXPECT_EQ(App::settings.get_selection("lang")->value, "de.lang");
  // rfind with a start of 0 checks that the output begins with the heading line.
  EXPECT_EQ(scanOutput.rfind("Verfügbare Sprachen einlesen:\n", 0), 0u);
  EXPECT_NE(scanOutput.find("\na.lang\n"), std::string::npos);
  EXPECT_EQ(errors(), "");
}

// A folder that cannot be listed gives exactly one error line and no options, while the selected
// language keeps its declared value.
TEST_F(LiveSettings, UnlistableDataFolderIsReported) {
  App::etc_lumox_path = testsupport::homeDir() + "/no-data-here";
  declare();
  EXPECT_EQ(errors(), "Kann Sprachdateien nicht einlesen.\n");
  EXPECT_TRUE(App::settings.get_selection("lang")->options.empty());
  EXPECT_EQ(App::settings.get_selection("lang")->value, "de.lang");
}

// Saving writes every entry, sorted by name at both levels; one recent project is stored as rp_0
// inside recent_projects.
TEST_F(LiveSettings, SettingsFileHoldsTheWholeTreeInNameOrder) {
  App::addToRecentProjects("/p/one.lpr");
  testing::internal::CaptureStdout();
  // The stdout that saveSettings writes is thrown away so it does not mix into the test output.
  ASSERT_TRUE(App::saveSettings());
  testing::internal::GetCapturedStdout();
  xmlpp::DomParser parser;
  parser.parse_file(App::system_lumox_path + "/.settings.xml");
  const xmlpp::Element* root = parser.get_document()->get_root_node();
  EXPECT_EQ(names(root),
            (std::vector<std::string>{"anzeige:complex", "ask_path:bool", "editor:string",
                                      "home_lumox_path:string", "intern:complex",
                                      "lang:selection", "palette:complex",
                                      "recent_projects:complex", "simulation:complex",
                                      "update_msg:bool"}));
  std::vector<std::string> inner;
  // Goes one level deeper, prefixing each inner name with the name of its group.
  for (const xmlpp::Node* n : root->get_children()) {
    const xmlpp::Element* c = dynamic_cast<const xmlpp::Element*>(n);
    if (!c) continue;
    for (const std::string& v : names(c)) inner.push_back(c->get_attribute_value("name") + "/" + v);
  }
  EXPECT_EQ(inner, (std::vector<std::string>{
                       "anzeige/wiring:selection", "intern/current_version:string",
                       "intern/maximized:bool", "intern/start_times:int",
                       "palette/function_component:bool", "palette/iow_component:bool",
                       "palette/ram_component:bool", "recent_projects/rp_0:string",
                       "simulation/sim_timeout:int", "simulation/step_sim_steptime:int",
                       "simulation/typ:selection"}));
}

// The factor between the two timeout values is 1000: the default sim_timeout of 200 becomes a
// timeoutDelta of 200000.
TEST_F(LiveSettings, DefaultsGiveTheDeclaredLiveValues) {
  App::updateLiveSettings();
  EXPECT_EQ(App::wiringType, 0);
  EXPECT_EQ(CircuitChild::timeoutDelta, 200000);
  EXPECT_EQ(CircuitChild::steptime, 200);
  EXPECT_EQ(CircuitChild::simtyp, 0);
  EXPECT_EQ(errors(), "");
}

// Traced from the cases: "4590" gives wiringType 1, "lumox" gives 0 and any other text, ""
// included, gives -1; only the exact "step" gives simtyp 1, so "Step" gives 0; timeoutDelta is
// timeout times 1000 held as a long, so 3000000 becomes 3000000000 past the int range, and -2
// becomes -2000 without any error.
TEST_F(LiveSettings, ValuesAreTakenAsTheyStand) {
  struct Case {
    const char* wiring;
    const char* typ;
    int timeout;
    int steptime;
    int wiringType;
    int simtyp;
    long delta;
    int storedStep;
  };
  // The step times 20, 60000 and 21 lie inside 20..60000 and are stored unchanged; the empty error
  // text checked after the loop shows that no line was reported for them.
  const Case cases[] = {
      {"4590", "step", 1, 50, 1, 1, 1000, 50},
      {"lumox", "normal", 0, 200, 0, 0, 0, 200},
      {"schief", "Step", 3000000, 20, -1, 0, 3000000000L, 20},
      {"", "", -2, 60000, -1, 0, -2000, 60000},
      {"4590", "step", 200, 21, 1, 1, 200000, 21},
  };
  // Each case sets all four settings, so no value carries over from the case before.
  for (const Case& c : cases) {
    App::settings.get_complex("anzeige")->get_selection("wiring")->value = c.wiring;
    sim().get_selection("typ")->value = c.typ;
    sim().set_int("sim_timeout", c.timeout);
    sim().set_int("step_sim_steptime", c.steptime);
    App::updateLiveSettings();
    EXPECT_EQ(App::wiringType, c.wiringType) << c.wiring;
    EXPECT_EQ(CircuitChild::simtyp, c.simtyp) << c.typ;
    EXPECT_EQ(CircuitChild::timeoutDelta, c.delta) << c.timeout;
    EXPECT_EQ(CircuitChild::steptime, c.storedStep) << c.steptime;
  }
  EXPECT_EQ(errors(), "");
}

// A step time outside 20..60000 is moved to the nearest bound, written back into the setting and
// reported in one line with both the given and the used value.
TEST_F(LiveSettings, StepTimeIsHeldToASaneRangeWithALine) {
  struct Case {
    int setting;
    int held;
  };
  const Case cases[] = {{0, 20}, {-40, 20}, {19, 20}, {60001, 60000}, {2147483647, 60000},
                        {-2147483647 - 1, 20}};
  for (const Case& c : cases) {
    // Reset to 100 before each case so the held value can only come from the update.
    CircuitChild::steptime = 100;
    sim().set_int("step_sim_steptime", c.setting);
    App::updateLiveSettings();
    EXPECT_EQ(CircuitChild::steptime, c.held) << c.setting;
    // The held value is what the settings dialog shows and the settings file keeps.
    EXPECT_EQ(sim().get_int("step_sim_steptime"), c.held) << c.setting;
    EXPECT_EQ(errors(), "Die Schrittzeit " + std::to_string(c.setting) +
                            " ms liegt außerhalb von 20 bis 60000 ms; verwendet werden " +
                            std::to_string(c.held) + " ms.\n");
  }
}

// Each step reports its own failure and keeps its old live value, while the later steps still
// apply; the lines appear in step order, wiring first and then the timeout.
TEST_F(LiveSettings, EachStepFailsOnItsOwn) {
  // No "anzeige" group and a "sim_timeout" of the wrong type: two lines, the rest applied.
  App::settings.clear();
  // Storing sim_timeout as a string makes the integer read fail with the "other type" line.
  App::settings.set_complex("simulation")->set_string("sim_timeout", "200");
  sim().set_int("step_sim_steptime", 70);
  SelectionValue2* typ = sim().set_selection("typ");
  typ->value = "step";
  // No wiring text gives 5, so a 5 still there afterwards shows the wiring step was skipped.
  App::wiringType = 5;
  App::updateLiveSettings();
  EXPECT_EQ(errors(),
            "Property(pointer) 'anzeige' nicht vorhanden.\n"
            "Property(value) 'sim_timeout' hat einen anderen Typ.\n");
  EXPECT_EQ(App::wiringType, 5);
  EXPECT_EQ(CircuitChild::timeoutDelta, 1000000);
  EXPECT_EQ(CircuitChild::steptime, 70);
  EXPECT_EQ(CircuitChild::simtyp, 1);
}

// Loading a file that has no step_sim_steptime keeps the declared 200; the unknown wiring
// "nirgends" gives -1 with no error, and the loaded selection keeps the declared options.
TEST_F(LiveSettings, FileWithoutStepTimeKeepsTheDeclaredDefault) {
  writeFile(App::system_lumox_path + "/.settings.xml",
            "<lumox version=\"2\" type=\"complex\">"
            "<PropValue name=\"anzeige\" type=\"complex\">"
            "<PropValue name=\"wiring\" type=\"selection\">nirgends</PropValue></PropValue>"
            "<PropValue name=\"simulation\" type=\"complex\">"
            "<PropValue name=\"typ\" type=\"selection\">step</PropValue></PropValue>"
            "</lumox>");
  testing::internal::CaptureStdout();
  // The loader's stdout is thrown away.
  App::loadSettings();
  testing::internal::GetCapturedStdout();
  App::updateLiveSettings();
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(App::wiringType, -1);
  EXPECT_EQ(CircuitChild::steptime, 200);
  EXPECT_EQ(CircuitChild::simtyp, 1);
  EXPECT_EQ(App::settings.get_complex("anzeige")->get_selection("wiring")->options,
            (std::vector<std::string>{"lumox", "4590"}));
}
