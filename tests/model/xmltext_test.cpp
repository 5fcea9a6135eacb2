// The text writer of circuit files against libxml2's formatted writer of the same tree: the same
// bytes for property trees, circuits with awkward names and values, and the shipped circuits.
#include <gtest/gtest.h>

#include <dirent.h>
#include <glib.h>

#include <cerrno>

#include <libxml++/document.h>
#include <libxml++/nodes/element.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Complex2.h"
#include "core/XmlSink.h"
#include "model/ComponentFactory.h"
#include "model/ToplevelCircuit.h"
#include "tests/model/FileTestSupport.h"

using filetest::CerrCapture;
using testsupport::readFile;

namespace {

// The texts are built once and shared; tests pick some by index, such as texts[2], [5], [7] and
// [8].
const std::vector<std::string>& awkwardTexts() {
  static const std::vector<std::string> texts = {
      "",
      "plain",
      "a&b<c>d\"e'f",
      "&amp; &#10; &lt;",
      "]]>",
      "tab\tline\nreturn\rboth\r\n",
      "\x01\x02\x1f\x7f",
      "äöü ß € \xf0\x9f\x98\x80",
      "\xff\xfe kaputt \xc3",                // not UTF-8
      "\xed\xa0\x80 \xc0\x80 \xef\xbf\xbe",  // surrogate, overlong, non-character
      std::string("vor\0nach", 8),
      "  blanks  ",
      std::string(300, 'x'),
  };
  return texts;
}

// The document the formatted writer makes of what fill writes into its root element.
std::string treeText(const std::string& root, const std::function<void(xmlpp::Element*)>& fill) {
  xmlpp::Document doc;
  fill(doc.create_root_node(root));
  // raw() gives the document's bytes as written, for a byte-for-byte comparison with the sink.
  return doc.write_to_string_formatted().raw();
}

std::string sinkText(const std::string& root, const std::function<void(XmlSink&)>& fill) {
  XmlTextSink sink;
  // Each start must be closed by an end before str() is read; the root is closed here after fill.
  sink.start(root);
  fill(sink);
  sink.end();
  return sink.str();
}

// A property tree with every type, each awkward text in names and values (element names in the
// old form), and deep nesting.
void fillProperties(Complex2& c) {
  const std::vector<std::string>& texts = awkwardTexts();
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string k = std::to_string(i);
    // Appending the index keeps the names apart even for equal or empty texts; the empty text, for
    // example, becomes "0".
    std::string name = texts[i] + k;
    c.set_string(name, texts[i]);
    SelectionValue2* s = c.set_selection("sel" + k);
    s->options = {"a", texts[i]};
    s->value = texts[i];
  }
  // Written as -2147483647 - 1 because 2147483648 does not fit an int. This is the smallest int,
  // so its sign and every digit are written.
  c.set_int("int", -2147483647 - 1);
  c.set_double("double", 1e-300);
  c.set_bool("bool", true);
  c.set_complex("empty");
  Complex2* deep = c.set_complex("deep");
  // Forty nested levels, alternating "x" and "" values, go deeper than the indentation check at
  // the end of the test looks for.
  for (int level = 0; level < 40; ++level) {
    deep->set_string("t", level % 2 ? "" : "x");
    deep = deep->set_complex("deeper");
  }
}

class XmlTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::useFixtureCircuits();
    dir = testsupport::makeTempDir("xmltext");
  }
  void TearDown() override {
    // saveNew is a static flag that the tests switch, so it is reset here in case a failure
    // stopped a test before it put the flag back.
    Complex2::saveNew = false;
    filetest::useFixtureCircuits();
  }

  // The circuit file as the tree writer makes it.
  static std::string treeFile(CircuitContainer& c) {
    // The tree version of a saved file: name and version "2" on the root, the properties in the
    // new form, then the circuit.
    return treeText("schaltung", [&c](xmlpp::Element* root) {
      root->set_attribute("name", c.name);
      root->set_attribute("version", "2");
      Complex2::saveNew = true;
      c.properties.write_xml(root->add_child("settings"));
      c.saveXml(root->add_child("circuit"));
      Complex2::saveNew = false;
    });
  }

  std::string savedFile(CircuitContainer& c) {
    std::string path = dir + "/saved.cir";
    CerrCapture err;
    EXPECT_TRUE(c.saveFile(path));
    EXPECT_EQ("", err.text());
    return readFile(path);
  }

  std::string dir;
};

TEST_F(XmlTextTest, PropertyTreesMatchTheTreeWriter) {
  for (bool newForm : {false, true}) {
    SCOPED_TRACE(newForm ? "new form" : "old form");
    Complex2 c;
    fillProperties(c);
    Complex2::saveNew = newForm;
    // Both writers run under the same saveNew value, so old and new forms are each compared.
    std::string tree = treeText("root", [&c](xmlpp::Element* e) { c.write_xml(e); });
    std::string text = sinkText("root", [&c](XmlSink& s) { c.write_xml(s); });
    Complex2::saveNew = false;
    EXPECT_EQ(tree, text);
    EXPECT_NE(std::string::npos, text.find(std::string(60, ' ') + "<")) << "indentation limit";
  }
}

TEST_F(XmlTextTest, ElementsAndAttributesMatchTheTreeWriter) {
  for (const std::string& t : awkwardTexts()) {
    SCOPED_TRACE(t);
    auto tree = treeText("r", [&t](xmlpp::Element* e) {
      e->set_attribute("a", t);
      e->add_child("leer");
      e->add_child("text")->add_child_text(t);
      xmlpp::Element* inner = e->add_child("inner");
      inner->set_attribute("n", "1");
      inner->add_child("x")->set_attribute("b", t);
    });
    auto text = sinkText("r", [&t](XmlSink& s) {
      s.attribute("a", t);
      s.start("leer");
      s.end();
      s.start("text");
      s.text(t);
      s.end();
      s.start("inner");
      // The long overload must write "1", as set_attribute does with the string "1".
      s.attribute("n", 1L);
      s.start("x");
      s.attribute("b", t);
      s.end();
      s.end();
    });
    EXPECT_EQ(tree, text);
  }
}

TEST_F(XmlTextTest, CircuitsWithAwkwardNamesMatchTheTreeWriter) {
  ToplevelCircuit c;
  const std::vector<std::string>& texts = awkwardTexts();
  c.name = texts[2] + texts[8];
  c.properties.set_string("description", texts[5] + texts[7]);
  CircuitIO* in = c.addIn("a&\"<b>", 4, "", 9);
  c.addOut("\xff\xfe", 4, "");
  CircuitIO* previous = in;
  for (size_t i = 0; i < texts.size(); ++i) {
    CircuitChild* e = ComponentFactory::make(&c, i % 2 ? "node" : "container", texts[i] + "#" +
                                                                                   std::to_string(i));
    ASSERT_NE(nullptr, e);
    // Large negative x and the largest int as y test number writing at the edges of int.
    e->posX = -static_cast<int>(i) * 1000;
    e->posY = 2147483647;
    e->simulate = i % 3 != 0;
    c.addComponent(e);
    if (CircuitContainer* box = dynamic_cast<CircuitContainer*>(e)) {
      box->addIn(texts[i] + "p", 4, "", 0);
      box->addOut("q\t", 4, "");
      box->connect("in." + box->inputs[0]->name, "out.q\t");
    }
    // Each component's first input is wired to the previous output directly through source and
    // targets, so no pin has to be found by name.
    previous->targets.push_back(e->inputs[0]);
    e->inputs[0]->source = previous;
    previous = e->outputs[0];
  }
  previous->targets.push_back(c.outputs[0]);
  c.outputs[0]->source = previous;
  EXPECT_EQ(treeFile(c), savedFile(c));
}

// A large circuit goes out in many pieces; a write failing after the first keeps the old file.
TEST_F(XmlTextTest, LargeCircuitsGoOutInPieces) {
  ToplevelCircuit c;
  CircuitIO* previous = c.addIn("a", 1, "", 0);
  for (int k = 0; k < 1000; ++k) {
    CircuitChild* e = c.addComponent(k % 2 ? "not" : "and", "", k, -k);
    ASSERT_NE(nullptr, e);
    previous->targets.push_back(e->inputs[0]);
    e->inputs[0]->source = previous;
    previous = e->outputs[0];
  }
  std::string tree = treeFile(c);
  // Over 200000 bytes makes the save go out in several pieces, as the comment above requires.
  ASSERT_GT(tree.size(), 200000u);
  EXPECT_EQ(tree, savedFile(c));

  std::string path = dir + "/alt.cir";
  testsupport::writeFile(path, "alt");
  CerrCapture err;
  bool saved;
  {
    // The limit lets the write fail with EFBIG partway through; it is lifted at the end of the
    // block, before the checks.
    testsupport::FileSizeLimit limit(100000);
    saved = c.saveFile(path);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ("Konnte Schaltung nicht speichern: " + path + ": " + g_strerror(EFBIG) + ".\n",
            err.text());
  // The failed save left the earlier content "alt" in place.
  EXPECT_EQ("alt", readFile(path));
}

// The circuit files below folder and its subfolders.
void findCircuits(const std::string& folder, std::vector<std::string>& found) {
  DIR* listing = opendir(folder.c_str());
  ASSERT_NE(nullptr, listing) << folder;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    // Folders are searched recursively; among files, only names longer than ".cir" that end in it
    // are taken.
    if (entry->d_type == DT_DIR) findCircuits(path, found);
    else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cir") == 0) found.push_back(path);
  }
  closedir(listing);
}

TEST_F(XmlTextTest, ShippedCircuitsMatchTheTreeWriter) {
  const std::string data = std::string(LUMOX_SOURCE_DIR) + "/data";
  // Pointing cir_path at the shipped cir folder lets circuits that embed saved ones, such as
  // volladdierer, load.
  App::cir_path = data + "/cir";
  std::vector<std::string> files;
  findCircuits(data, files);
  // At least the five examples of examples_test are expected under data.
  EXPECT_GE(files.size(), 5u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ToplevelCircuit c;
    ASSERT_TRUE(c.loadFile(path));
    EXPECT_EQ(treeFile(c), savedFile(c));
  }
}

}  // namespace
