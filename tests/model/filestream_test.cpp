// The streamed reading of circuit files against the whole document: the same circuit, the same
// lines, for files with everything the parser may hand over in pieces.
#include <gtest/gtest.h>
#include <libxml++/parsers/domparser.h>

#include <string>
#include <vector>

#include "core/Helpers.h"
#include "model/ToplevelCircuit.h"
#include "tests/model/FileTestSupport.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// What loading gave: success, the lines on both streams and the circuit written again.
struct Outcome {
  bool loaded = false;
  std::string errors, traces, saved;
};

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::useFixtureCircuits();
    dir = testsupport::makeTempDir("filestream");
  }
  void TearDown() override { filetest::useFixtureCircuits(); }

  Outcome finish(ToplevelCircuit& c, bool loaded, const std::ostringstream& err,
                 const std::ostringstream& out) {
    Outcome o;
    o.loaded = loaded;
    o.errors = err.str();
    o.traces = out.str();
    const std::string copy = dir + "/copy.cir";
    EXPECT_TRUE(c.saveFile(copy));
    o.saved = readFile(copy);
    return o;
  }

  Outcome fromFile(const std::string& text) {
    const std::string path = dir + "/t.cir";
    writeFile(path, text);
    std::ostringstream err, out;
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    ToplevelCircuit c;
    bool loaded = c.loadFile(path);
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    return finish(c, loaded, err, out);
  }

  Outcome fromDocument(const std::string& text) {
    xmlpp::DomParser parser;
    makeParserSafe(parser);
    parser.parse_memory(text);
    std::ostringstream err, out;
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    ToplevelCircuit c;
    bool loaded = c.loadFromDomDocument(parser.get_document());
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    return finish(c, loaded, err, out);
  }

  std::string dir;
};

std::string circuitFile(const std::string& body, const std::string& settings = "",
                        const std::string& version = "version=\"2\"") {
  return "<?xml version=\"1.0\"?>\n<schaltung name=\"t\" " + version +
         "><settings type=\"complex\">" + settings + "</settings><circuit>" + body +
         "</circuit></schaltung>\n";
}

std::string switchWith(const std::string& properties) {
  return "<component name=\"s\" cirid=\"switch\" x=\"1\" y=\"2\"><settings type=\"complex\">" +
         properties + "</settings></component>";
}

std::string description(const std::string& content) {
  return "<PropValue name=\"description\" type=\"string\">" + content + "</PropValue>";
}

TEST_F(FileStreamTest, FilesLoadAsTheirDocuments) {
  const std::vector<std::string> files = {
      // A value is the first piece of text: comments, CDATA, instructions and elements end it.
      circuitFile(
          switchWith(description("a<!--c-->b") +
                     "<PropValue name=\"size\" type=\"int\"><!--c-->3<x>9</x>4</PropValue>"),
          description("<![CDATA[x]]>y<?p q?>z")),
      circuitFile(switchWith(description("a&amp;b&#65;&lt;c&gt;") +
                             "<PropValue name=\"vertical\" type=\"bool\"> true</PropValue>")),
      circuitFile(switchWith(description("<![CDATA[]]>") +
                             "<PropValue name=\"markedVisible\" type=\"bool\">true<!---->x"
                             "</PropValue>")),
      // Names and connections with characters the parser passes on as references.
      circuitFile("<in name=\"a&amp;b\" value=\"on\"/><component name=\"n&lt;1&#38;\" "
                  "cirid=\"not\" x=\"&#49;0\"/><connect from=\"in.a&amp;b\" to=\"n&lt;1&amp;.a\"/>"
                  "<out name=\"y&#10;z\"/><connect from=\"n&lt;1&amp;.x\" to=\"out.y z\"/>"),
      // Unknown, mistyped and nested properties, a plain entry with elements inside.
      circuitFile(switchWith("<PropValue name=\"nope\" type=\"int\">1</PropValue>"
                             "<PropValue name=\"size\" type=\"double\">2</PropValue>"
                             "<PropValue name=\"size\" type=\"weird\">2</PropValue>"
                             "<PropValue name=\"size\" type=\"complex\"><PropValue name=\"a\" "
                             "type=\"int\">1</PropValue></PropValue>"
                             "<PropValue type=\"int\">1</PropValue>"
                             "<PropValue name=\"size\" type=\"int\">5<PropValue name=\"vertical\" "
                             "type=\"bool\">true</PropValue></PropValue>")),
      // The old form, and versions that are no numbers.
      circuitFile(switchWith("<size type=\"int\">3</size><description type=\"string\">alt"
                             "</description>"),
                  "", ""),
      circuitFile(switchWith("<size type=\"int\">3</size>"), "", "version=\"zwei\""),
      // Namespaces: attributes of another namespace are not the ones read.
      circuitFile("<p:component xmlns:p=\"urn:x\" name=\"a\" cirid=\"not\" p:x=\"5\"/>"
                  "<in name=\"i\" q:name=\"j\" xmlns:q=\"urn:y\"/>"),
      // The first settings of a component count, wherever they stand in it.
      circuitFile("<component name=\"a\" cirid=\"switch\"><other><settings type=\"complex\">" +
                  description("innen") + "</settings></other><settings type=\"complex\">" +
                  description("erste") + "</settings><settings type=\"complex\">" +
                  description("zweite") + "</settings></component>"),
      // Embedded circuits (read by kind), connections before their elements, clashing names.
      circuitFile("<connect from=\"a.x\" to=\"c.p\"/><component name=\"c\" cirid=\"container\">"
                  "<circuit><connect from=\"n.x\" to=\"out.q\"/><component name=\"n\" "
                  "cirid=\"not\"><settings type=\"complex\">" +
                  description("innen &amp; tief") +
                  "</settings></component><out name=\"q\"/><in name=\"p\"/><connect from=\"in.p\" "
                  "to=\"n.a\"/></circuit><settings type=\"complex\">" +
                  description("box") +
                  "</settings></component><component name=\"a\" cirid=\"not\"/><component "
                  "name=\"a\" cirid=\"not\"/><connect from=\"c.q\" to=\"a_0.a\"/>"),
      circuitFile(
          "<component name=\"c\" cirid=\"container\"/><component name=\"l\" cirid=\"leaf\"/>"
          "<component name=\"m\" cirid=\"gibt_es_nicht\"/>"),
      // Odd entries, text between them, bad numbers.
      circuitFile("<foo/>text<!--c--><in name=\"a\" value=\"x\" pinCount=\"99\"><in name=\"b\"/>"
                  "</in><component name=\"g\" cirid=\"and\" x=\" 12 \" y=\"1e3\"/><connect/>"),
      // A second body and settings after the body.
      "<schaltung version=\"2\"><circuit><in name=\"a\"/></circuit><circuit><in name=\"b\"/>"
      "</circuit><settings type=\"complex\">" +
          description("spät") + "</settings></schaltung>",
      // A document type: its defaults and entities apply to the entries.
      "<?xml version=\"1.0\"?>\n<!DOCTYPE schaltung [<!ENTITY e \"ent\"><!ATTLIST component cirid "
      "CDATA \"not\">]>\n<schaltung version=\"2\"><settings type=\"complex\"/><circuit>"
      "<component name=\"a\"/><in name=\"&e;\"/>" +
          switchWith(description("&e;x")) + "</circuit></schaltung>",
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text);
    Outcome file = fromFile(text);
    Outcome document = fromDocument(text);
    EXPECT_TRUE(file.loaded);
    EXPECT_EQ(document.loaded, file.loaded);
    EXPECT_EQ(document.errors, file.errors);
    EXPECT_EQ(document.traces, file.traces);
    EXPECT_EQ(document.saved, file.saved);
  }
}

// The tree builder the reading once went through refuses nesting deeper than libxml2's limit,
// even where nothing is built now; such a file fails in the parser's words.
TEST_F(FileStreamTest, NestingBeyondTheParsersLimitFails) {
  std::string deep;
  for (int k = 0; k < 300; ++k) deep += "<a>";
  for (int k = 0; k < 300; ++k) deep += "</a>";
  Outcome o = fromFile(circuitFile(switchWith(description(deep))));
  EXPECT_FALSE(o.loaded);
  EXPECT_NE(std::string::npos, o.errors.find("ist keine lesbare Schaltungsdatei"));
  EXPECT_NE(std::string::npos, o.errors.find("Excessive depth in document"));
  EXPECT_EQ(std::string::npos, o.saved.find("cirid=\"switch\""));
}

}  // namespace
