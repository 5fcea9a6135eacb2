// Reading and writing circuit files: round trips, the body rules, sub-circuits, bad input.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <glib.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/node.h>
#include <libxml++/parsers/domparser.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <vector>

#include "model/CircuitContainer.h"
#include "model/Components.h"
#include "model/EditableCircuit.h"
#include "model/ToplevelCircuit.h"
#include "tests/common/BoundedRun.h"
#include "tests/model/FileTestSupport.h"

using filetest::CerrCapture;
using filetest::fixture;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class CircuitFileTest : public ::testing::Test {
 protected:
  // Runs before every test: restores the fixture setup that useFixtureCircuits provides and makes
  // a fresh temporary folder, so files written by one test never meet those of another.
  void SetUp() override {
    filetest::useFixtureCircuits();
    dir = testsupport::makeTempDir("cirfile");
  }
  // Repeated after each test, since several tests assign App::cir_path or App::missingComponents
  // themselves and the next test must not inherit that.
  void TearDown() override { filetest::useFixtureCircuits(); }

  // Writes a circuit file whose body is body and whose settings are empty.
  std::string bodyFile(const std::string& name, const std::string& body) {
    // The body text is inserted as it stands, with no escaping, so callers must pass well-formed
    // element markup; the root is always named t with version 2.
    std::string path = dir + "/" + name;
    writeFile(path, "<?xml version=\"1.0\"?>\n<schaltung name=\"t\" version=\"2\"><settings "
                    "type=\"complex\"/><circuit>" + body + "</circuit></schaltung>\n");
    return path;
  }

  // The per-test temporary folder made in SetUp; every file a test writes lives below it.
  std::string dir;
};

// A circuit with every kind of body entry: pins, gates, a rebuilt switch, an embedded circuit
// with a straight wire, connections from own inputs, to own outputs and fan-out in order.
void buildSample(ToplevelCircuit& c) {
  // Umlauts and the XML special characters <, & and > must come back unchanged after a save and
  // load, so escaping is covered by the round trip.
  c.properties.set_string("description", "Probe äöü <&>");
  // The extra settings are stored apart from properties; the shape test later finds zoom written
  // as a PropValue of type double.
  c.extra->set_double("zoom", 1.5);
  // The arguments are name, width, an empty string and a start value: a is one bit wide and starts
  // at 1, which the round-trip test reads back as inputs[0]->value.
  c.addIn("a", 1, "", 1);
  c.addIn("bus", 4, "", 0);
  c.addOut("y", 1, "");
  c.addOut("direkt", 4, "");
  // An empty name lets the circuit pick one; the tests later look these gates up as and_0 and
  // xor_0, and the negative x of xor_0 checks that signs survive.
  CircuitChild* g1 = c.addComponent("and", "", 10, 20);
  CircuitChild* g2 = c.addComponent("xor", "", -30, 40);
  // Created under the type name 8switch but expected back from the file as type switch with one
  // eight-bit output, so the saved form and the in-memory type name differ.
  CircuitChild* sw = c.addComponent("8switch", "schalter", 5, 6);
  sw->properties.set_bool("multipin", true);
  // Applies the multipin flag to the switch's pins; the reloaded switch is expected to have
  // exactly one output of width 8.
  sw->on_propertyChanged();
  CircuitChild* box = c.addComponent("container", "box", 100, 100);
  // The static_cast relies on addComponent returning a CircuitContainer for the container type;
  // the reload test checks this with dynamic_cast.
  CircuitContainer* inner = static_cast<CircuitContainer*>(box);
  inner->addIn("p", 1, "", 0);
  inner->addOut("q", 1, "");
  // A straight wire from the box's own input to its own output, with no gate between; after reload
  // box->outputs[0]->source must be box->inputs[0].
  inner->connect("in.p", "out.q");
  inner->addComponent("not", "", 1, 1);
  // The three connections from in.a are made in this order, and the round-trip test expects the
  // targets in exactly this order: and_0.a, xor_0.b, box.p.
  c.connect("in.a", "and_0.a");
  c.connect("in.a", "xor_0.b");
  c.connect("in.a", "box.p");
  // An own input wired straight to an own output of the top circuit, one of the cases the saved
  // connection order has to place first.
  c.connect("in.bus", "out.direkt");
  // The and gate's second input is a passed through the box, so and_0 computes a AND a, and xor_0
  // then gets that result and a again.
  c.connect("box.q", "and_0.b");
  c.connect("and_0.x", "xor_0.a");
  c.connect("xor_0.x", "out.y");
  (void)g1;
  (void)g2;
}

// Save, load and save again must produce byte-identical files; any field lost, reordered or
// reformatted on the way would show up as a difference.
TEST_F(CircuitFileTest, SaveLoadSaveIsByteIdentical) {
  ToplevelCircuit original;
  buildSample(original);
  std::string first = dir + "/first.cir";
  std::string second = dir + "/second.cir";
  ASSERT_TRUE(original.saveFile(first));

  ToplevelCircuit loaded;
  // CerrCapture collects what the loader writes to standard error, so a clean load is checked as
  // an empty text.
  CerrCapture err;
  ASSERT_TRUE(loaded.loadFile(first));
  EXPECT_EQ("", err.text());
  ASSERT_TRUE(loaded.saveFile(second));
  EXPECT_EQ(readFile(first), readFile(second));

  // What came back: pins, names, positions, settings, the straight wire and the target order.
  ASSERT_EQ(2u, loaded.inputs.size());
  EXPECT_EQ(1, loaded.inputs[0]->value);
  EXPECT_EQ(4, loaded.inputs[1]->width);
  EXPECT_EQ("Probe äöü <&>", loaded.properties.get_string("description"));
  EXPECT_DOUBLE_EQ(1.5, loaded.extra->get_double("zoom"));
  CircuitChild* sw = loaded.findChildByName("schalter");
  ASSERT_NE(nullptr, sw);
  // The switch created as 8switch is read back under the type switch, and its multipin setting
  // still yields one eight-bit output.
  EXPECT_EQ("switch", sw->type);
  ASSERT_EQ(1u, sw->outputs.size());
  EXPECT_EQ(8, sw->outputs[0]->width);
  CircuitChild* g2 = loaded.findChildByName("xor_0");
  ASSERT_NE(nullptr, g2);
  EXPECT_EQ(-30, g2->posX);
  std::vector<std::string> targets;
  // Each target is written as owner name and pin name, so the order of fan-out from in.a can be
  // compared as plain strings.
  for (CircuitIO* t : loaded.inputs[0]->targets) targets.push_back(t->owner->name + "." + t->name);
  EXPECT_EQ((std::vector<std::string>{"and_0.a", "xor_0.b", "box.p"}), targets);
  CircuitContainer* box = dynamic_cast<CircuitContainer*>(loaded.findChildByName("box"));
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("container", box->type);
  // The box holds exactly the one not gate added inside it; its straight wire from p to q is a
  // connection, not a child.
  ASSERT_EQ(1u, box->children.size());
  ASSERT_EQ(1u, box->outputs.size());
  EXPECT_EQ(box->inputs[0], box->outputs[0]->source);

  // And it simulates: a = 1 gives and(1, 1) = 1, xor(1, 1) = 0.
  loaded.update();
  EXPECT_EQ(0, loaded.getOutputValue("y"));
  // With a = 0 the and gate gives and(0, 0) = 0 and the xor gives xor(0, 0) = 0, so y stays 0 for
  // both input values.
  loaded.setInput("a", 0);
  loaded.update();
  EXPECT_EQ(0, loaded.getOutputValue("y"));
}

// Checks the written XML with libxml++ directly, independent of the loader, so a file that only
// this program's reader accepts would fail here.
TEST_F(CircuitFileTest, SavedFileHasTheDocumentedShape) {
  ToplevelCircuit c;
  c.name = "probe";
  buildSample(c);
  std::string path = dir + "/shape.cir";
  ASSERT_TRUE(c.saveFile(path));
  xmlpp::DomParser parser(path);
  xmlpp::Element* root = parser.get_document()->get_root_node();
  EXPECT_EQ("schaltung", root->get_name());
  EXPECT_EQ("probe", root->get_attribute_value("name"));
  EXPECT_EQ("2", root->get_attribute_value("version"));
  std::vector<std::string> kinds;
  // Only element nodes are counted; whitespace and text nodes between elements are skipped.
  for (xmlpp::Node* n : root->get_children())
    if (dynamic_cast<xmlpp::Element*>(n)) kinds.push_back(n->get_name());
  EXPECT_EQ((std::vector<std::string>{"settings", "circuit"}), kinds);
  kinds.clear();
  // Takes the first circuit element below the root; the check above has already shown there is
  // exactly one.
  xmlpp::Element* body = static_cast<xmlpp::Element*>(root->get_children("circuit").front());
  for (xmlpp::Node* n : body->get_children())
    if (xmlpp::Element* e = dynamic_cast<xmlpp::Element*>(n)) {
      kinds.push_back(e->get_name());
      if (e->get_name() == "component" && e->get_attribute_value("name") == "schalter") {
        EXPECT_EQ("switch", e->get_attribute_value("cirid"));
        // A switch is written with simulate set to 1 and its x position as the plain number 5.
        EXPECT_EQ("1", e->get_attribute_value("simulate"));
        EXPECT_EQ("5", e->get_attribute_value("x"));
      }
    }
  // All pins come before all components and all components before all connections: 2 inputs, 2
  // outputs, 4 children and the 7 top-level connections of buildSample; the box's inner wire is
  // written inside the box, not here.
  EXPECT_EQ((std::vector<std::string>{"in", "in", "out", "out", "component", "component",
                                      "component", "component", "connect", "connect", "connect",
                                      "connect", "connect", "connect", "connect"}),
            kinds);
  // Connections of own inputs first, then per child in child order.
  std::string text = readFile(path);
  // Connections leaving the circuit's own inputs are written before those leaving children, so
  // in.bus to out.direkt precedes box.q even though it was made earlier than box.q only by call
  // order.
  EXPECT_LT(text.find("from=\"in.bus\" to=\"out.direkt\""), text.find("from=\"box.q\""));
  // Among children the order follows the child list: and_0 was added before xor_0, so its
  // connection comes first.
  EXPECT_LT(text.find("from=\"and_0.x\""), text.find("from=\"xor_0.x\" to=\"out.y\""));
  EXPECT_NE(std::string::npos, text.find("<PropValue name=\"zoom\" type=\"double\">1.5<"));
}

// Exercises how pin entries are read: nonzero values mean on, on and off are words, missing names
// are generated, and missing positions default to zero.
TEST_F(CircuitFileTest, OwnInputsAndPinsFollowTheReadingRules) {
  std::string path = bodyFile(
      "pins.cir",
      "<in name=\"v5\" value=\"5\" pinCount=\"1\"/><in name=\"on\" value=\"on\"/>"
      "<in name=\"off\" value=\"off\"/><in name=\"none\"/><in value=\"1\" pinCount=\"0\"/>"
      "<in name=\"i0\"/><in/><out/><out name=\"o0\"/><out/>"
      "<component name=\"g\" cirid=\"not\"/>");
  ToplevelCircuit top;
  ASSERT_TRUE(top.loadFile(path));
  // One row per expected input in file order: v5 reads 5 as on (1); the unnamed input with
  // pinCount 0 gets the name i0 and width 1; a later explicit i0 is kept as a duplicate name; the
  // next unnamed input becomes i1, so numbering counts unnamed pins only.
  struct Expect {
    const char* name;
    unsigned short value;
    unsigned short width;
  } expected[] = {{"v5", 1, 1}, {"on", 1, 1}, {"off", 0, 1}, {"none", 0, 1},
                  {"i0", 1, 1}, {"i0", 0, 1}, {"i1", 0, 1}};
  ASSERT_EQ(7u, top.inputs.size());
  for (size_t k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(expected[k].name, top.inputs[k]->name);
    EXPECT_EQ(expected[k].value, top.inputs[k]->value);
    EXPECT_EQ(expected[k].width, top.inputs[k]->width);
  }
  // Outputs follow the same rule: the first unnamed output becomes o0, the explicit o0 keeps its
  // name, and the second unnamed output becomes o1.
  ASSERT_EQ(3u, top.outputs.size());
  EXPECT_EQ("o0", top.outputs[0]->name);
  EXPECT_EQ("o1", top.outputs[2]->name);
  CircuitChild* g = top.findChildByName("g");
  ASSERT_NE(nullptr, g);
  // A component with no x or y attribute is placed at 0, 0.
  EXPECT_EQ(0, g->posX);
  EXPECT_EQ(0, g->posY);

  // Inside a parent the stored values are not used.
  CircuitContainer inner("inner", &top, true);
  ASSERT_TRUE(inner.loadFile(path));
  EXPECT_EQ(0, inner.inputs[0]->value);
}

// Loading into a circuit that already has children adds the file's entries; a name that clashes
// gets the next free suffix and the file's connections are moved to the new name.
TEST_F(CircuitFileTest, ReadingIntoACircuitRenamesClashesAndConnectionsFollow) {
  ToplevelCircuit c;
  // x and x_0 are taken, so the file's component x must become x_1.
  c.addComponent("not", "x", 0, 0);
  c.addComponent("not", "x_0", 0, 0);
  std::string path = bodyFile("clash.cir",
                              "<in name=\"a\" value=\"0\" pinCount=\"1\"/>"
                              "<component name=\"x\" cirid=\"and\" x=\"7\" y=\"8\"/>"
                              "<connect from=\"in.a\" to=\"x.b\"/>");
  ASSERT_TRUE(c.loadFile(path));
  CircuitChild* added = c.findChildByName("x_1");
  ASSERT_NE(nullptr, added);
  EXPECT_EQ("and", added->type);
  // The circuit had no inputs before, so the file's a is inputs[0]; the connection to x.b lands on
  // the renamed x_1.
  EXPECT_EQ(c.inputs[0], added->getInput("b")->source);
  // The existing x keeps its free input; the file's connection did not fall through to the old
  // name.
  EXPECT_EQ(nullptr, c.findChildByName("x")->inputs[0]->source);
}

// Connections that cannot be made are dropped without a message: a four-bit input cannot drive a
// one-bit gate pin, and a repeated connection is made only once.
TEST_F(CircuitFileTest, DroppedConnectionsAndTheSimulateFlag) {
  std::string path = bodyFile(
      "drop.cir",
      "<in name=\"a\" pinCount=\"1\"/><in name=\"w\" pinCount=\"4\"/>"
      "<component name=\"g\" cirid=\"and\" simulate=\"0\"/>"
      "<connect from=\"in.w\" to=\"g.a\"/><connect from=\"in.a\" to=\"g.b\"/>"
      "<connect from=\"in.a\" to=\"g.b\"/><connect from=\"in.a\" to=\"g.a.egal\"/>");
  ToplevelCircuit c;
  CerrCapture err;
  ASSERT_TRUE(c.loadFile(path));
  EXPECT_EQ("", err.text());
  CircuitChild* g = c.findChildByName("g");
  // The file sets simulate to 0, yet the loaded and gate still has simulate set.
  EXPECT_TRUE(g->simulate);
  EXPECT_EQ(c.inputs[0], g->getInput("a")->source);  // three parts: the third is ignored
  EXPECT_EQ(c.inputs[0], g->getInput("b")->source);
  // Two targets, g.a and g.b: the duplicate in.a to g.b did not add a second entry.
  EXPECT_EQ(2u, c.inputs[0]->targets.size());
  // The four-bit w was refused for g.a, so nothing hangs off it.
  EXPECT_TRUE(c.inputs[1]->targets.empty());
}

// A container element without a circuit body still yields a child, empty, with one line reporting
// it.
TEST_F(CircuitFileTest, EmbeddedCircuitWithoutBody) {
  std::string path = bodyFile("leer.cir", "<component name=\"c\" cirid=\"container\"/>");
  ToplevelCircuit c;
  CerrCapture err;
  ASSERT_TRUE(c.loadFile(path));
  EXPECT_TRUE(err.has("Container enthält keine Schaltung!"));
  ASSERT_EQ(1u, c.children.size());
  EXPECT_FALSE(c.children.front()->hasChildren());
}

// Malformed files: each is a clear line (or, where the format says so, a silent refusal) and
// never a crash.
struct BadFile {
  const char* file;
  bool loads;
  size_t children;
  // Each entry must occur somewhere in the captured text; an empty list instead demands that
  // nothing at all was written.
  std::vector<const char*> lines;
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {
 protected:
  void SetUp() override { filetest::useFixtureCircuits(); }
};

TEST_P(BadFileTest, FailsCleanly) {
  const BadFile& b = GetParam();
  ToplevelCircuit c;
  CerrCapture err;
  // The return value and child count are checked even for files that fail, so a refused file must
  // leave no children behind.
  EXPECT_EQ(b.loads, c.loadFile(fixture(b.file)));
  EXPECT_EQ(b.children, c.children.size());
  for (const char* line : b.lines) {
    // On a miss the whole captured text is printed after the line that was expected.
    EXPECT_TRUE(err.has(line)) << line << "\nin:\n" << err.text();
  }
  if (b.lines.empty()) {
    EXPECT_EQ("", err.text());
  }
}

// Fixture files that load, partly load or fail, with the lines each must produce: the unknown type
// is looked up as a file first and then reported, and its connection is reported as well.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadFileTest,
    ::testing::Values(
        BadFile{"not_wellformed.cir", false, 0, {"not_wellformed.cir ist keine lesbare"}},
        BadFile{"empty.cir", false, 0, {"/empty.cir ist leer."}},
        BadFile{"no_circuit.cir", false, 0, {"no_circuit.cir ist keine vollständige Schaltungsdatei"}},
        BadFile{"no_settings.cir", false, 0, {"no_settings.cir ist keine vollständige"}},
        BadFile{"gibt_es_nicht.cir", false, 0, {"gibt_es_nicht.cir existiert nicht."}},
        BadFile{"unknown_type.cir",
                true,
                1,
                {"cir/gibt_es_nicht.cir existiert nicht.",
                 "Die Komponente - unbenannt - braucht eine gibt_es_nicht-Komponente. Diese "
                 "Komponente konnte aber nicht erzeugt werden.",
                 "Verbindung zwischen in.a und x.a konnte nicht hergestellt werden."}},
        BadFile{"bad_numbers.cir",
                true,
                2,
                {"Ungültige Zahl \"eins\" im Attribut pinCount", "Ungültige Zahl \"abc\" im Attribut x",
                 "Ungültige Zahl \" -7 Punkte\" im Attribut y", "Ungültige Versionsangabe \"zwei\""}},
        BadFile{"missing_pins.cir",
                true,
                1,
                {"Verbindung zwischen in.a und g.c konnte", "Verbindung zwischen in.fehlt und g.a",
                 "Verbindung zwischen g und out.y", "Verbindung zwischen  und out.y"}},
        BadFile{"huge_sizes.cir", true, 3, {"mehr als 32 Bit sind nicht möglich"}},
        BadFile{"bad_types.cir",
                true,
                1,
                {"Der Komponententyp \"../geheim\" ist kein einfacher Name",
                 "Der Komponententyp \".versteckt\" ist kein einfacher Name",
                 "Der Komponententyp \"unter/ordner\" ist kein einfacher Name",
                 "Der Komponententyp \"/etc/passwd\" ist kein einfacher Name",
                 "braucht eine iow-Komponente"}}));

// Numbers are read as far as they form a number and the rest is reported but not fatal.
TEST_F(CircuitFileTest, BadNumbersReadAsFarAsTheyGo) {
  ToplevelCircuit c;
  CerrCapture err;
  ASSERT_TRUE(c.loadFile(fixture("bad_numbers.cir")));
  ASSERT_EQ(4u, c.inputs.size());
  // The width eins is not a number, so the default width 1 stays.
  EXPECT_EQ(1, c.inputs[0]->width);  // "eins"
  EXPECT_EQ(1, c.inputs[0]->value);  // "on"
  // A leading space and trailing letters do not stop the digits: " 4xyz" gives width 4.
  EXPECT_EQ(4, c.inputs[1]->width);  // " 4xyz"
  // 70000 does not fit 16 bits: 70000 - 65536 = 4464, which is nonzero and so reads as on, value
  // 1.
  EXPECT_EQ(1, c.inputs[2]->value);  // 70000: cut to 16 bits, then on
  EXPECT_EQ(1, c.inputs[3]->width);  // a negative width is no width
  CircuitChild* g = c.findChildByName("g");
  // x="abc" gives 0 while y=" -7 Punkte" gives -7, again read up to the first non-digit.
  EXPECT_EQ(0, g->posX);
  EXPECT_EQ(-7, g->posY);
  CircuitChild* h = c.findChildByName("h");
  // Coordinates too large or too small for an int are clamped to INT_MAX and INT_MIN rather than
  // wrapping.
  EXPECT_EQ(INT_MAX, h->posX);
  EXPECT_EQ(INT_MIN, h->posY);
}

TEST_F(CircuitFileTest, HugeSizesAreBounded) {
  ToplevelCircuit c;
  CerrCapture err;
  ASSERT_TRUE(c.loadFile(fixture("huge_sizes.cir")));
  // Every pin width is at most 32 bits and every child has at most 64 inputs and 64 outputs,
  // however large the file asks for.
  for (CircuitIO* p : c.inputs) EXPECT_LE(p->width, 32);
  for (CircuitIO* p : c.outputs) EXPECT_LE(p->width, 32);
  for (CircuitChild* e : c.children) {
    EXPECT_LE(e->inputs.size(), 64u) << e->name;
    EXPECT_LE(e->outputs.size(), 64u) << e->name;
  }
}

// Two entities name a file in the test folder, once by plain path and once as a file URL; if
// either were expanded, its text would end up in the description.
TEST_F(CircuitFileTest, TheParserFetchesNoExternalEntities) {
  // Entities that name a file by absolute path and as a file URL: their text must not arrive.
  std::string secret = dir + "/geheim.txt";
  writeFile(secret, "GEHEIM");
  std::string path = dir + "/entity.cir";
  writeFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE schaltung [\n<!ENTITY pfad SYSTEM \"" + secret +
                      "\">\n<!ENTITY url SYSTEM \"file://" + secret + "\">\n]>\n"
                      "<schaltung version=\"2\"><settings type=\"complex\"><PropValue "
                      "name=\"description\" type=\"string\">&pfad;&url;</PropValue></settings>"
                      "<circuit/></schaltung>\n");
  // The same check runs on the file built here and on a fixture; loadFile's result is ignored,
  // only the description matters.
  for (const std::string& file : {path, fixture("external_entity.cir")}) {
    ToplevelCircuit c;
    CerrCapture err;
    c.loadFile(file);
    std::string description = c.properties.get_string("description");
    EXPECT_EQ(std::string::npos, description.find("GEHEIM")) << description;
  }
}

// Opens a listening TCP socket on the loopback with port 0 so that the system picks a free port,
// then points both the DTD and an entity at it.
TEST_F(CircuitFileTest, TheParserNeverReachesTheNetwork) {
  // A listening socket on the loopback: any fetch of the DTD or the entity would connect to it.
  int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address));
  // With a backlog of 4 a client connection completes even though nothing calls accept during the
  // load, so any fetch leaves a queued connection.
  ASSERT_EQ(0, listen(server, 4));
  socklen_t length = sizeof address;
  // getsockname reads back the port the system chose, which goes into the URLs.
  ASSERT_EQ(0, getsockname(server, reinterpret_cast<sockaddr*>(&address), &length));
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  std::string path = dir + "/netz.cir";
  writeFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE schaltung SYSTEM \"" + url +
                      "/dtd\" [\n<!ENTITY netz SYSTEM \"" + url + "/netz\">\n]>\n"
                      "<schaltung version=\"2\"><settings type=\"complex\"><PropValue "
                      "name=\"description\" type=\"string\">&netz;</PropValue></settings>"
                      "<circuit/></schaltung>\n");
  ToplevelCircuit c;
  CerrCapture err;
  c.loadFile(path);
  // Non-blocking, so accept returns at once with an error when no connection is queued instead of
  // waiting.
  fcntl(server, F_SETFL, O_NONBLOCK);
  int client = accept(server, nullptr, nullptr);
  EXPECT_LT(client, 0) << "the parser connected to " << url;
  if (client >= 0) close(client);
  close(server);
}

// Loads a fixture that uses sub-circuit files: one used twice, two that use each other, and one
// that uses itself.
TEST_F(CircuitFileTest, SubCircuitsNestAndSelfContainingFilesAreRefused) {
  ToplevelCircuit c;
  CerrCapture err;
  ASSERT_TRUE(c.loadFile(fixture("cir/outer.cir")));
  // twice holds two independent leaf circuits; ping and pong each load once more inside the
  // other; selbst holds its leaf but not itself.
  ASSERT_EQ(4u, c.children.size());
  CircuitContainer* twice = dynamic_cast<CircuitContainer*>(c.findChildByName("t"));
  ASSERT_NE(nullptr, twice);
  EXPECT_EQ("twice", twice->type);
  // A file sub-circuit takes its type from the file name and remembers the full path it was read
  // from.
  EXPECT_EQ(fixture("cir") + "/twice.cir", twice->fileName);
  ASSERT_EQ(2u, twice->children.size());
  EXPECT_EQ("leaf", twice->children.front()->type);
  // The two leaf children are different objects, so a file used twice is loaded twice, not shared.
  EXPECT_NE(twice->children.front(), twice->children.back());
  CircuitContainer* pi = dynamic_cast<CircuitContainer*>(c.findChildByName("pi"));
  ASSERT_NE(nullptr, pi);
  ASSERT_NE(nullptr, pi->findChildByName("p"));
  // Inside pi, pong is loaded once, but the ping inside that pong is refused, so the cycle stops
  // after one step.
  EXPECT_EQ(nullptr, static_cast<CircuitContainer*>(pi->findChildByName("p"))->findChildByName("p"));
  CircuitContainer* po = dynamic_cast<CircuitContainer*>(c.findChildByName("po"));
  ASSERT_NE(nullptr, po);
  EXPECT_NE(nullptr, po->findChildByName("p"));
  CircuitContainer* s = dynamic_cast<CircuitContainer*>(c.findChildByName("s"));
  ASSERT_NE(nullptr, s);
  EXPECT_NE(nullptr, s->findChildByName("blatt"));
  EXPECT_EQ(nullptr, s->findChildByName("ich"));
  // missingComponents collects the three types that could not be built at some depth.
  EXPECT_EQ((std::set<std::string>{"ping", "pong", "selbst"}), App::missingComponents);
  EXPECT_TRUE(err.has("enthält sich selbst"));
  EXPECT_TRUE(err.has("braucht eine selbst-Komponente"));

  // a = 1 runs through two inverters to y, and through one to z.
  c.update();
  // With a = 1, y passes two inverters and stays 1, z passes one and becomes 0; a = 0 gives the
  // reverse.
  EXPECT_EQ(1, c.getOutputValue("y"));
  EXPECT_EQ(0, c.getOutputValue("z"));
  c.setInput("a", 0);
  c.update();
  EXPECT_EQ(0, c.getOutputValue("y"));
  EXPECT_EQ(1, c.getOutputValue("z"));

  // The file chain is empty again: the same file loads anew.
  ToplevelCircuit again;
  // selbst.cir loads on its own afterwards, so the record of files under loading was cleared when
  // the outer load ended.
  EXPECT_TRUE(again.loadFile(fixture("cir/selbst.cir")));
}

// Builds a chain of 300 files, each holding one component of the next file's type, with a copy of
// the leaf at the end.
TEST_F(CircuitFileTest, DeeplyNestedFilesStopWithALine) {
  // f0 uses f1, f1 uses f2, ... f299 uses leaf: a chain of distinct files far too deep.
  for (int k = 0; k < 300; ++k) {
    std::string inner = k == 299 ? "leaf" : "f" + std::to_string(k + 1);
    bodyFile("f" + std::to_string(k) + ".cir", "<component name=\"c\" cirid=\"" + inner + "\"/>");
  }
  testsupport::writeFile(dir + "/leaf.cir", readFile(fixture("cir/leaf.cir")));
  // Sub-circuit files are looked up in App::cir_path, so it must point at the folder holding f1 to
  // f299.
  App::cir_path = dir;
  ToplevelCircuit c;
  CerrCapture err;
  ASSERT_TRUE(c.loadFile(dir + "/f0.cir"));
  EXPECT_TRUE(err.has("mehr als 200 Ebenen tief"));
  int depth = 0;
  // Counts levels with children down the front child; the cast assumes that only containers report
  // children.
  for (CircuitChild* e = &c; e && e->hasChildren(); ++depth)
    e = static_cast<CircuitContainer*>(e)->children.front();
  // f0 to f199 are 200 files; f199 lacks its sub-circuit, so the levels with children are f0 to
  // f198, which is 199.
  EXPECT_EQ(199, depth);  // 200 files loaded, the innermost of them without its sub-circuit

  // A chain within the bound loads completely.
  ToplevelCircuit shallow;
  ASSERT_TRUE(shallow.loadFile(dir + "/f150.cir"));
  depth = 0;
  for (CircuitChild* e = &shallow; e && e->hasChildren(); ++depth)
    e = static_cast<CircuitContainer*>(e)->children.front();
  // f150 to f299 are 150 files, each with a child, and the leaf adds one more level, 151 in all;
  // 151 files stay within the bound of 200.
  EXPECT_EQ(151, depth);  // f150 ... f299, leaf
}

// user.cir sits in the test folder, which has no leaf.cir; the first load still finds leaf
// elsewhere, and after cir_path points at the test folder the same file fails, so the user file's
// folder is not searched.
TEST_F(CircuitFileTest, SubCircuitFilesComeFromTheCurrentCircuitFolder) {
  // The user of a file lies elsewhere; its sub-circuit is found in App::cir_path only.
  std::string path = bodyFile("user.cir", "<component name=\"l\" cirid=\"leaf\"/>");
  ToplevelCircuit c;
  ASSERT_TRUE(c.loadFile(path));
  EXPECT_EQ(1u, c.children.size());
  App::cir_path = dir;
  ToplevelCircuit d;
  CerrCapture err;
  ASSERT_TRUE(d.loadFile(path));
  EXPECT_EQ(0u, d.children.size());
  EXPECT_TRUE(err.has("Datei " + dir + "/leaf.cir existiert nicht."));
}

TEST_F(CircuitFileTest, VersionSelectsThePropertyFormAndIsRestored) {
  // Loads the same version 1 file with Complex2::loadNew off and on; the result must not differ,
  // and the flag must be back at its old value after each load.
  for (bool before : {false, true}) {
    Complex2::loadNew = before;
    ToplevelCircuit c;
    CerrCapture err;
    ASSERT_TRUE(c.loadFile(fixture("version1.cir")));
    EXPECT_EQ("", err.text());
    EXPECT_EQ("altes Format", c.properties.get_string("description"));
    EXPECT_DOUBLE_EQ(2.5, c.extra->get_double("zoom"));
    ASSERT_NE(nullptr, c.findChildByName("s"));
    EXPECT_EQ(3u, c.findChildByName("s")->outputs.size());
    EXPECT_EQ(1, c.inputs[0]->value);
    EXPECT_EQ(before, Complex2::loadNew);
  }
  // Left false for later tests whatever happened inside the loop.
  Complex2::loadNew = false;
}

// A container without a parent accepts a file lacking settings, while a top-level circuit refuses
// the same file and keeps no inputs or children.
TEST_F(CircuitFileTest, PlainContainerIgnoresTheRootSettings) {
  CircuitContainer c("c", nullptr, true);
  EXPECT_TRUE(c.loadFile(fixture("no_settings.cir")));
  EXPECT_EQ(1u, c.children.size());
  ToplevelCircuit t;
  CerrCapture err;
  EXPECT_FALSE(t.loadFile(fixture("no_settings.cir")));
  EXPECT_TRUE(t.children.empty());
  EXPECT_TRUE(t.inputs.empty());
}

using testsupport::listDir;

// A save replaces the target whole: the old content is gone, the permission bits 0640 are kept,
// and no temporary file remains beside it.
TEST_F(CircuitFileTest, SaveReplacesTheFileWholeOrNotAtAll) {
  ToplevelCircuit c;
  buildSample(c);
  std::string path = dir + "/ziel.cir";
  writeFile(path, "alt");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(c.saveFile(path));
  EXPECT_NE("alt", readFile(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
  EXPECT_EQ(std::vector<std::string>{"ziel.cir"}, listDir(dir));

  // A folder in the way, a missing folder, a file as folder: false, nothing left behind.
  std::string folder = dir + "/ordner.cir";
  mkdir(folder.c_str(), 0755);
  writeFile(folder + "/drin", "x");
  // A folder named like the target is not replaced; its content is untouched.
  EXPECT_FALSE(c.saveFile(folder));
  EXPECT_EQ("x", readFile(folder + "/drin"));
  EXPECT_FALSE(c.saveFile(dir + "/fehlt/x.cir"));
  EXPECT_FALSE(c.saveFile(path + "/x.cir"));
  // After the three failed saves the folder holds just ziel.cir and ordner.cir.
  EXPECT_EQ(2u, listDir(dir).size());

  // Through a symbolic link the linked file is replaced and the link stays.
  std::string link = dir + "/verweis.cir";
  // Saving through a symbolic link must write the linked file and keep the link itself as a link.
  ASSERT_EQ(0, symlink(path.c_str(), link.c_str()));
  c.name = "ueber_link";
  ASSERT_TRUE(c.saveFile(link));
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(std::string::npos, readFile(path).find("ueber_link"));
}

TEST_F(CircuitFileTest, EmptyFilesSayTheyAreEmpty) {
  // An empty file and one holding only whitespace both fail with the same single line.
  for (const char* content : {"", " \n\t\r\n"}) {
    std::string path = dir + "/leer.cir";
    writeFile(path, content);
    ToplevelCircuit c;
    CerrCapture err;
    EXPECT_FALSE(c.loadFile(path));
    EXPECT_EQ("Die Datei " + path + " ist leer.\n", err.text());
  }
}

// A fifo as circuit file, or as the file a save replaces, is named and refused at once.
TEST_F(CircuitFileTest, AFifoIsNeitherLoadedNorSavedOver) {
  const std::string path = dir + "/rohr.cir";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a fifo for reading blocks until a writer appears, so the load and save run under
  // runBounded; ended reports whether the work finished in time.
  const testsupport::BoundedResult r = testsupport::runBounded([&] {
    ToplevelCircuit c;
    buildSample(c);
    CerrCapture err;
    const bool loaded = c.loadFile(path);
    const bool saved = c.saveFile(path);
    // Both results are folded into the returned text so that one comparison checks the messages
    // and that neither call succeeded.
    return err.text() + (loaded || saved ? "angenommen" : "abgelehnt");
  });
  ASSERT_TRUE(r.ended) << "blocked";
  EXPECT_EQ(r.output, "Die Datei " + path + " kann nicht gelesen werden: keine gewöhnliche Datei.\n"
                      "Konnte Schaltung nicht speichern: " + path + ": keine gewöhnliche Datei.\n"
                      "abgelehnt");
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  // The refused save must leave the fifo in place as a fifo.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Every failed save says which file and why, in the system's words, and keeps the old file.
TEST_F(CircuitFileTest, AFailedSaveNamesTheFileAndTheReason) {
  ToplevelCircuit c;
  buildSample(c);
  std::string old = dir + "/alt.cir";
  writeFile(old, "alt");
  std::string folder = dir + "/ordner.cir";
  mkdir(folder.c_str(), 0755);
  struct Case {
    std::string path;
    int error;
    // sizeLimit lowers the process file size limit for that case only; saving the sample runs past
    // 64 bytes and fails with EFBIG.
    bool sizeLimit;
  } cases[] = {
      {old, EFBIG, true},
      {folder, EISDIR, false},
      {dir + "/fehlt/x.cir", ENOENT, false},
      {old + "/x.cir", ENOTDIR, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    CerrCapture err;
    bool saved;
    {
      // The limit lives in this block, so it is lifted before the next case runs.
      std::unique_ptr<testsupport::FileSizeLimit> limit;
      if (k.sizeLimit) limit.reset(new testsupport::FileSizeLimit(64));
      saved = c.saveFile(k.path);
    }
    EXPECT_FALSE(saved);
    // The message gives the path and the system's text for the error, as g_strerror returns it,
    // ending with a full stop and a newline.
    EXPECT_EQ("Konnte Schaltung nicht speichern: " + k.path + ": " + g_strerror(k.error) + ".\n",
              err.text());
  }
  // None of the failures touched the old file or left anything in the folder.
  EXPECT_EQ("alt", readFile(old));
  EXPECT_EQ((std::vector<std::string>{"alt.cir", "ordner.cir"}), listDir(dir));
}

TEST_F(CircuitFileTest, TheNextSaveRemovesWhatAKilledSaveLeftBehind) {
  ToplevelCircuit c;
  buildSample(c);
  std::string path = dir + "/ziel.cir";
  writeFile(path, "alt");
  // Each save is killed once its output reaches 100 and then 200 bytes; the target stays as it was
  // and two leftovers join it.
  ASSERT_TRUE(testsupport::killedAtFileSize(100, [&] { c.saveFile(path); }));
  ASSERT_TRUE(testsupport::killedAtFileSize(200, [&] { c.saveFile(path); }));
  EXPECT_EQ("alt", readFile(path));
  std::vector<std::string> left = listDir(dir);
  ASSERT_EQ(3u, left.size());

  // Hidden files of other names, or of another form, are not the save's own.
  const std::vector<std::string> others = {".ziel.cir", ".ziel.cir.bak", "ziel.cir.tmp-abcdef",
                                           ".andere.cir.tmp-abcdef", ".ziel.cir.tmp-abc"};
  for (const std::string& name : others) writeFile(dir + "/" + name, "fremd");
  ASSERT_TRUE(c.saveFile(path));
  std::vector<std::string> now = listDir(dir);
  std::vector<std::string> expected = others;
  expected.push_back("ziel.cir");
  std::sort(expected.begin(), expected.end());
  // The successful save removed exactly the two leftovers of its own and kept every other file.
  EXPECT_EQ(expected, now);
}

// A circuit's own output may drive elements of the same circuit, at the top and inside embedded
// and file sub-circuits; such links come back from a saved file and nothing lands elsewhere.
TEST_F(CircuitFileTest, LinksFromOwnOutputsSurviveSaveAndReload) {
  // The chain file is found as a sub-circuit of type kette, so the folder holding it must be the
  // circuit folder.
  App::cir_path = dir;
  // q = !p, and q drives the inner "k" for r = p.
  const std::string chain =
      "<in name=\"p\" pinCount=\"1\"/><out name=\"q\" pinCount=\"1\"/>"
      "<out name=\"r\" pinCount=\"1\"/>"
      "<component name=\"m\" cirid=\"not\"/><component name=\"k\" cirid=\"not\"/>"
      "<connect from=\"in.p\" to=\"m.a\"/><connect from=\"m.x\" to=\"out.q\"/>"
      "<connect from=\"out.q\" to=\"k.a\"/><connect from=\"k.x\" to=\"out.r\"/>";
  // Truth table in pin order: p = 0 gives q = 1 and r = 0, which is 0b01; p = 1 gives q = 0 and r
  // = 1, which is 0b10.
  const std::string subFile = bodyFile("kette.cir", chain);
  // y = !a, z = y & b, w = b through the chain, kk = a through the outer "k" (its pin a is
  // free, as the inner "k"'s is not), u = a ^ b.
  const std::string topFile = bodyFile(
      "oben.cir",
      "<in name=\"a\"/><in name=\"b\"/><out name=\"y\"/><out name=\"z\"/><out name=\"w\"/>"
      "<out name=\"kk\"/><out name=\"u\"/>"
      "<component name=\"n1\" cirid=\"not\"/><component name=\"n2\" cirid=\"and\"/>"
      "<component name=\"s\" cirid=\"kette\"/><component name=\"k\" cirid=\"or\"/>"
      "<component name=\"box\" cirid=\"container\"><circuit>"
      "<in name=\"p\"/><in name=\"t\"/><out name=\"q\"/><out name=\"r\"/>"
      "<component name=\"g\" cirid=\"xor\"/>"
      "<connect from=\"in.p\" to=\"out.q\"/><connect from=\"out.q\" to=\"g.a\"/>"
      "<connect from=\"in.t\" to=\"g.b\"/><connect from=\"g.x\" to=\"out.r\"/>"
      "</circuit></component>"
      "<connect from=\"in.a\" to=\"n1.a\"/><connect from=\"n1.x\" to=\"out.y\"/>"
      "<connect from=\"out.y\" to=\"n2.a\"/><connect from=\"in.b\" to=\"n2.b\"/>"
      "<connect from=\"n2.x\" to=\"out.z\"/><connect from=\"in.b\" to=\"s.p\"/>"
      "<connect from=\"s.r\" to=\"out.w\"/><connect from=\"k.x\" to=\"out.kk\"/>"
      "<connect from=\"in.a\" to=\"k.b\"/><connect from=\"in.a\" to=\"box.p\"/><connect from=\"in.b\" to=\"box.t\"/>"
      "<connect from=\"box.r\" to=\"out.u\"/>");

  // Steps through every input combination, 2 to the power of the input count, and records all
  // outputs packed into one number per row.
  auto table = [](ToplevelCircuit& c) {
    std::vector<unsigned int> rows;
    for (unsigned int v = 0; v < (1u << c.inputs.size()); ++v) {
      c.setInputValue(v);
      c.update();
      rows.push_back(c.getOutputValue());
    }
    return rows;
  };
  struct File {
    std::string path;
    // For the top file: v = 1 means a = 1 and b = 0, so y = 0, z = 0, w = 0, kk = a = 1 and u = a
    // ^ b = 1, giving 0b11000.
    std::vector<unsigned int> expected;  // outputs in pin order, the first in the lowest bit
  } files[] = {
      {subFile, {0b01, 0b10}},
      {topFile, {0b00001, 0b11000, 0b10111, 0b01100}},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.path);
    CerrCapture err;
    ToplevelCircuit original;
    ASSERT_TRUE(original.loadFile(f.path));
    ASSERT_EQ(f.expected, table(original));
    const std::string copy = dir + "/kopie.cir";
    ASSERT_TRUE(original.saveFile(copy));
    ToplevelCircuit reloaded;
    ASSERT_TRUE(reloaded.loadFile(copy));
    EXPECT_EQ(f.expected, table(reloaded));
    EXPECT_EQ("", err.text());
    // Written again, the file is the same: nothing was added or lost on the way.
    const std::string again = dir + "/nochmal.cir";
    ASSERT_TRUE(reloaded.saveFile(again));
    // A reloaded circuit written again must match the first copy byte for byte.
    EXPECT_EQ(readFile(copy), readFile(again));
  }
}


// A file that turns out broken, or incomplete for the top-level circuit, only at its end loads
// nothing and says only that: the circuit it was read into stays exactly as it was, links
// between its own pins too, and so do the missing component types.
TEST_F(CircuitFileTest, AFileBrokenLateLeavesTheCircuitAsItWas) {
  // 1200 gates, each with its own settings, make a body long enough that the failure comes only
  // after many elements have been read.
  std::string gates;
  for (int k = 0; k < 1200; ++k)
    gates += "<component name=\"g" + std::to_string(k) + "\" cirid=\"not\"><settings type=\"complex\">"
             "<PropValue name=\"description\" type=\"string\">x</PropValue></settings></component>";
  const std::string start = "<?xml version=\"1.0\"?>\n<schaltung version=\"2\">";
  // The body also names a missing type and connects to in.a, old.a and out.y, all of which exist
  // only in the circuit being loaded into; if any of it were applied, the checks below would see
  // it.
  const std::string body = "<circuit><in name=\"b\"/><out name=\"z\"/>" + gates +
                           "<component name=\"fehlt\" cirid=\"gibt_es_nicht\"/>" +
                           "<connect from=\"in.a\" to=\"old.a\"/><connect from=\"g1.x\" to=\"out.y\"/>"
                           "<connect from=\"in.b\" to=\"g0.a\"/></circuit>";
  struct Case {
    const char* what;
    std::string text;
    const char* line;
  } cases[] = {
      {"broken after the 1000th element", start + "<settings type=\"complex\"/><circuit>" +
                                              gates.substr(0, gates.size() / 1200 * 1000) +
                                              "<component name=\"kaputt\"></circuit></schaltung>",
       "ist keine lesbare Schaltungsdatei: Document not well-formed."},
      {"broken after the body", start + body + "<settings type=\"complex\"><x></settings></schaltung>",
       "ist keine lesbare Schaltungsdatei: Document not well-formed."},
      {"only a warning after the body", "<?xml version=\"1.1\"?>\n<schaltung version=\"2\">" + body +
                                            "<settings type=\"complex\"/></schaltung>",
       "ist keine lesbare Schaltungsdatei: Line 1, column 20 (warning): Unsupported version '1.1'"},
      {"no settings", start + body + "</schaltung>", "ist keine vollständige Schaltungsdatei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a circuit with an input, an output and one gate wired to the output,
    // saved first so its file can be compared afterwards.
    ToplevelCircuit circuit;
    circuit.addIn("a", 1, "", 1);
    circuit.addOut("y", 1, "");
    circuit.addComponent("not", "old", 5, 5);
    circuit.connect("old.x", "out.y");
    const std::string before = dir + "/vorher.cir";
    ASSERT_TRUE(circuit.saveFile(before));
    const std::string path = dir + "/spaet.cir";
    writeFile(path, c.text);
    // Preset so that the check at the end shows the failed load added no missing type, not even
    // gibt_es_nicht.
    App::missingComponents = {"davor"};
    CerrCapture err;
    EXPECT_FALSE(circuit.loadFile(path));
    const std::string text = err.text();
    EXPECT_EQ(0u, text.find("Die Datei " + path + " " + c.line)) << text;
    // Exactly one newline: the single line about the file and nothing else.
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_EQ(1u, circuit.children.size());
    EXPECT_TRUE(circuit.inputs[0]->targets.empty());
    EXPECT_EQ(nullptr, circuit.children.front()->inputs[0]->source);
    const std::string after = dir + "/nachher.cir";
    ASSERT_TRUE(circuit.saveFile(after));
    // The circuit saved after the failed load matches the one saved before, byte for byte.
    EXPECT_EQ(readFile(before), readFile(after));
    EXPECT_EQ(std::set<std::string>{"davor"}, App::missingComponents);
  }
}

// The entries of a body and the parts of a file may stand in any order: settings after the
// body, connections before the elements they name, pins after elements.
TEST_F(CircuitFileTest, EntriesInAnyOrderLoadAsInTheWrittenOrder) {
  const std::string path = dir + "/durcheinander.cir";
  // Connections come before the component and pins they name, pins after the component, and
  // settings after the body.
  writeFile(path, "<?xml version=\"1.0\"?>\n<schaltung version=\"2\"><circuit>"
                  "<connect from=\"n.x\" to=\"out.y\"/><connect from=\"in.a\" to=\"n.a\"/>"
                  "<component name=\"n\" cirid=\"not\"/><out name=\"y\"/><in name=\"a\" value=\"1\"/>"
                  "</circuit><settings type=\"complex\"><PropValue name=\"description\" "
                  "type=\"string\">hinten</PropValue></settings></schaltung>\n");
  ToplevelCircuit c;
  CerrCapture err;
  ASSERT_TRUE(c.loadFile(path));
  EXPECT_EQ("", err.text());
  EXPECT_EQ("hinten", c.properties.get_string("description"));
  c.update();
  // With a = 1 the not gate gives y = 0; after a = 0 it gives 1, so the early connections were
  // made.
  EXPECT_EQ(0, c.getOutputValue("y"));
  c.setInput("a", 0);
  c.update();
  EXPECT_EQ(1, c.getOutputValue("y"));
}

}  // namespace
