/*
 * Tests for Complex2, a container that maps names to typed values: int, double, bool, string,
 * nested complex and selection. The tests cover typed get and set, errors thrown as std::string,
 * byte-wise name order, slash paths, clone, XML writing and reading in the old and new form, text
 * parsing and formatting through PropText, locale independence and dump output. The fixture resets
 * the static loadNew and saveNew flags around every test, so a test that changes them cannot leak
 * its setting into the next one. Capture redirects std::cout and std::cerr so tests can compare
 * the diagnostic lines exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <climits>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

#include <libxml++/attribute.h>
#include <libxml++/document.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/node.h>
#include <libxml++/nodes/textnode.h>
#include <libxml++/parsers/domparser.h>

#include "core/Complex2.h"
#include "core/PropText.h"

namespace {

// Captures what goes to std::cout and std::cerr while it lives.
class Capture {
 public:
  // Members are initialised in declaration order, so out and err already exist when their buffers
  // are swapped in. rdbuf(newBuf) returns the previous buffer, which is kept for the destructor.
  Capture() : oldOut(std::cout.rdbuf(out.rdbuf())), oldErr(std::cerr.rdbuf(err.rdbuf())) {}
  // Restores the old buffers before out and err die, so std::cout never points at a destroyed
  // buffer. When two captures overlap they must be destroyed in reverse order, which scope order
  // gives.
  ~Capture() {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
  std::string outText() const { return out.str(); }
  std::string errText() const { return err.str(); }

 private:
  // Must stay declared before oldOut and oldErr, or the constructor would hand out buffers of
  // streams that are not yet constructed.
  std::ostringstream out, err;
  std::streambuf* oldOut;
  std::streambuf* oldErr;
};

// Resets the program-wide form flags around each test.
class Complex2Test : public ::testing::Test {
 protected:
  // loadNew and saveNew are static, so a value set by one test would otherwise carry over into the
  // next.
  void SetUp() override { Complex2::loadNew = Complex2::saveNew = false; }
  void TearDown() override { Complex2::loadNew = Complex2::saveNew = false; }

  // Writes c into a fresh root element and returns the document text.
  static std::string writeDoc(Complex2& c) {
    xmlpp::Document doc;
    // write_xml only adds to the given element, so a fresh root gives a document holding just c.
    c.write_xml(doc.create_root_node("root"));
    return doc.write_to_string();
  }

  // Parses the document text (parser defaults) and reads its root into c.
  static void readDoc(Complex2& c, const std::string& text) {
    xmlpp::DomParser parser;
    parser.parse_memory(text);
    // read_xml uses whichever form Complex2::loadNew currently selects.
    c.read_xml(parser.get_document()->get_root_node());
  }

  // Reads one old-form child element with the given type word and text into c.
  static void readOne(Complex2& c, const std::string& name, const std::string& type,
                      const std::string& text) {
    xmlpp::Document doc;
    xmlpp::Element* root = doc.create_root_node("root");
    xmlpp::Element* child = root->add_child(name);
    // An empty type word leaves the attribute out entirely, which the missing-type test relies on.
    if (!type.empty()) child->set_attribute("type", type);
    // An empty text adds no text node at all, so the reader sees an element with no content.
    if (!text.empty()) child->add_child_text(text);
    // With loadNew false this is the old form: the child's element name is the property name.
    c.read_xml(root);
  }
};

// Builds "name attr=value [text];" for each element child in document order, skipping non-element
// nodes. It shows "[-]" only when there is no text child, so an empty text child appears as "[]".
std::string childSummary(const xmlpp::Element* e) {
  std::string s;
  for (const xmlpp::Node* n : e->get_children()) {
    const xmlpp::Element* c = dynamic_cast<const xmlpp::Element*>(n);
    if (!c) continue;
    s += c->get_name();
    for (const xmlpp::Attribute* a : c->get_attributes())
      s += " " + a->get_name() + "=" + a->get_value();
    const xmlpp::TextNode* t = c->get_child_text();
    // get_child_text returns the first text child or null, and the null case is what prints "-".
    s += " [" + (t ? std::string(t->get_content()) : std::string("-")) + "];";
  }
  return s;
}

}  // namespace

// ---- typed access by name

TEST_F(Complex2Test, SetAndGetEachType) {
  Complex2 c;
  c.set_int("i", -3);
  c.set_double("d", 0.25);
  c.set_bool("b", true);
  c.set_string("s", "Text mit ü");
  // set_complex and set_selection create the value and return a pointer into the container. The
  // test checks that getters return that same pointer.
  Complex2* nested = c.set_complex("n");
  SelectionValue2* sel = c.set_selection("sel");
  ASSERT_NE(nested, nullptr);
  ASSERT_NE(sel, nullptr);
  EXPECT_TRUE(nested->empty());
  EXPECT_TRUE(nested->visible);
  EXPECT_FALSE(nested->acceptUnknown);
  EXPECT_TRUE(sel->options.empty());
  EXPECT_EQ(sel->value, "");
  EXPECT_FALSE(sel->byIndex);

  EXPECT_EQ(c.get_int("i"), -3);
  EXPECT_EQ(c.get_double("d"), 0.25);
  EXPECT_TRUE(c.get_bool("b"));
  EXPECT_EQ(c.get_string("s"), "Text mit ü");
  EXPECT_EQ(c.get_complex("n"), nested);
  // Equal pointers show that values are held by pointer, so edits through nested and sel are
  // visible through c.
  EXPECT_EQ(c.get_selection("sel"), sel);
  // set_complex / set_selection of an existing name hand back the stored one unchanged.
  nested->set_int("x", 1);
  EXPECT_EQ(c.set_complex("n"), nested);
  EXPECT_EQ(nested->get_int("x"), 1);
  EXPECT_EQ(c.set_selection("sel"), sel);

  c.set_int("i", 7);
  EXPECT_EQ(c.get_int("i"), 7);
  // Six, not seven: set_int on the existing "i" replaced the value in place.
  EXPECT_EQ(c.size(), 6u);
  // operator[] gives the stored TypedBase pointer, whose type tag and type word are checked here.
  EXPECT_EQ(c["i"]->type, TypedBase::TYPE_INT);
  EXPECT_EQ(c["i"]->get_type_string(), "int");
  EXPECT_EQ(c["d"]->get_type_string(), "double");
  EXPECT_EQ(c["s"]->get_type_string(), "string");
  EXPECT_EQ(c["b"]->get_type_string(), "bool");
  EXPECT_EQ(c["n"]->get_type_string(), "complex");
  EXPECT_EQ(c["sel"]->get_type_string(), "selection");
}

TEST_F(Complex2Test, AccessErrorsThrowTheirTextsAndChangeNothing) {
  Complex2 c;
  c.set_string("s", "keep");
  c.set_bool("b", true);

  struct Case {
    // Each lambda captures c by reference, so a case that wrongly succeeded would change c, and
    // the checks after the loop would notice.
    std::function<void()> call;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[&] { c.get_int("nix"); }, "Property(value) 'nix' nicht vorhanden."},
      {[&] { c.get_bool("nix"); }, "Property(value) 'nix' nicht vorhanden."},
      {[&] { c.get_double("nix"); }, "Property(value) 'nix' nicht vorhanden."},
      {[&] { c.get_string("nix"); }, "Property(value) 'nix' nicht vorhanden."},
      {[&] { c.get_complex("nix"); }, "Property(pointer) 'nix' nicht vorhanden."},
      {[&] { c.get_selection("nix"); }, "Property(pointer) 'nix' nicht vorhanden."},
      {[&] { c.get_int("s"); }, "Property(value) 's' hat einen anderen Typ."},
      {[&] { c.get_double("b"); }, "Property(value) 'b' hat einen anderen Typ."},
      {[&] { c.get_string("b"); }, "Property(value) 'b' hat einen anderen Typ."},
      {[&] { c.get_bool("s"); }, "Property(value) 's' hat einen anderen Typ."},
      {[&] { c.get_complex("s"); }, "Property(pointer) 's' hat einen anderen Typ."},
      {[&] { c.get_selection("b"); }, "Property(pointer) 'b' hat einen anderen Typ."},
      {[&] { c.set_int("s", 1); }, "Property(value) 's' hat bereits anderen Typ."},
      {[&] { c.set_double("s", 1.0); }, "Property(value) 's' hat bereits anderen Typ."},
      {[&] { c.set_bool("s", false); }, "Property(value) 's' hat bereits anderen Typ."},
      {[&] { c.set_string("b", "x"); }, "Property(value) 'b' hat bereits anderen Typ."},
      {[&] { c.set_complex("b"); }, "Property(pointer) 'b' hat bereits anderen Typ."},
      {[&] { c.set_selection("s"); }, "Property(pointer) 's' hat bereits anderen Typ."},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    try {
      // Only std::string is caught, so any other exception type escapes and fails the test.
      cases[i].call();
      ADD_FAILURE() << "no exception in case " << i;
    } catch (const std::string& s) {
      EXPECT_EQ(s, cases[i].text);
    }
  }
  // Two entries means no failed setter added a value or replaced one of another type.
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c.get_string("s"), "keep");
  EXPECT_TRUE(c.get_bool("b"));
}

TEST_F(Complex2Test, NamesAreOrderedByteWise) {
  Complex2 c;
  // Names are compared byte by byte: 'B' and 'Z' come before every lowercase letter, '_' (0x5F)
  // sorts before 'b' (0x62) so "a_b" precedes "ab", and "a" precedes both as their prefix.
  for (const char* n : {"ab", "a", "B", "b", "Z", "a_b"}) c.set_int(n, 0);
  std::string order;
  for (auto& e : c) order += e.first + ",";
  EXPECT_EQ(order, "B,Z,a,a_b,ab,b,");
}

TEST_F(Complex2Test, ClearDeletesEveryValue) {
  Complex2 c;
  c.set_int("a", 1);
  c.set_complex("n")->set_string("x", "y");
  // The entry keyed by the value pointer is only there to show that clear leaves widgets alone.
  c.widgets[c["a"]] = nullptr;
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.widgets.size(), 1u);  // the editor map is not touched
  c.set_bool("a", true);  // the name is free again for another type
  EXPECT_TRUE(c.get_bool("a"));
}

// ---- paths

TEST_F(Complex2Test, PropPathLookups) {
  Complex2 c;
  Complex2* palette = c.set_complex("palette");
  palette->set_bool("function_component", true);
  palette->set_complex("deep")->set_int("v", 5);
  c.set_int("top", 1);
  // With "" present, "/palette" below fails because its first segment names this int, which is not
  // a complex.
  c.set_int("", 9);  // an empty name is a name like any other

  EXPECT_EQ(c.get_prop_path("palette/function_component"), (*palette)["function_component"]);
  EXPECT_EQ(c.get_prop_path("palette"), c["palette"]);
  EXPECT_EQ(c.get_prop_path("palette/deep/v"), (*palette->get_complex("deep"))["v"]);
  EXPECT_EQ(c.get_prop_path("top"), c["top"]);
  EXPECT_EQ(c.get_prop_path(""), c[""]);
  // Each path fails for a different reason: an empty first or last segment, a non-complex value in
  // the middle, a missing name, or an empty segment inside palette.
  for (const char* p : {"/palette", "palette/", "palette/function_component/x", "missing",
                        "palette/missing", "top/x", "palette//deep"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(c.get_prop_path(p), nullptr);
  }
  delete c[""];  // values are owned: erasing through the map leaves the deleting to us
  c.erase("");
  EXPECT_EQ(c.get_prop_path(""), nullptr);

  {
    Capture cap;
    EXPECT_EQ(c.get_complex_path("palette/deep"), palette->get_complex("deep"));
    EXPECT_EQ(cap.outText(), "");
  }
  {
    Capture cap;
    // Unlike get_prop_path, get_complex_path also prints a line on std::cout when a path is
    // missing or names a non-complex value.
    EXPECT_EQ(c.get_complex_path("palette/function_component"), nullptr);
    EXPECT_EQ(c.get_complex_path("nix"), nullptr);
    EXPECT_EQ(cap.outText(),
              "PropPath 'palette/function_component' nicht gefunden!\nPropPath 'nix' nicht gefunden!\n");
    EXPECT_EQ(cap.errText(), "");
  }
}

// ---- clone

TEST_F(Complex2Test, CloneCopiesSharedNamesAndReportsMissingOnes) {
  Complex2 to, from;
  to.set_int("i", 1);
  to.set_string("s", "alt");
  // Names found only in the target keep their values, as only_here shows.
  to.set_bool("only_here", true);
  SelectionValue2* sel = to.set_selection("sel");
  sel->options = {"a", "b", "c"};
  sel->value = "a";
  to.set_complex("n")->set_double("d", 1.0);

  from.set_int("i", 42);
  from.set_string("s", "neu");
  from.set_int("extra", 5);
  SelectionValue2* fsel = from.set_selection("sel");
  fsel->options = {"x"};
  fsel->value = "c";
  Complex2* fn = from.set_complex("n");
  fn->set_double("d", 2.5);
  // "lost" exists only in the nested source, so the recursive clone reports it by its bare name,
  // with no path.
  fn->set_int("lost", 3);

  Capture cap;
  to.clone(from);
  // One line on std::cerr for each source name the target lacks, at any depth. Nothing is added to
  // the target.
  EXPECT_EQ(cap.errText(),
            "Nicht existentes Property extra kann nicht geklont werden!\n"
            "Nicht existentes Property lost kann nicht geklont werden!\n");
  EXPECT_EQ(to.get_int("i"), 42);
  EXPECT_EQ(to.get_string("s"), "neu");
  EXPECT_TRUE(to.get_bool("only_here"));
  EXPECT_EQ(to.get_selection("sel")->value, "c");
  // Cloning a selection copies its value but keeps the target's own options list.
  EXPECT_EQ(to.get_selection("sel")->options, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(to.get_complex("n")->get_double("d"), 2.5);
  EXPECT_EQ(to.get_complex("n")->size(), 1u);
  // Five means i, s, only_here, sel and n: "extra" was not added.
  EXPECT_EQ(to.size(), 5u);
  // The copy is deep: changing the source afterwards leaves the target alone.
  from.set_string("s", "später");
  EXPECT_EQ(to.get_string("s"), "neu");
}

TEST_F(Complex2Test, CloneRefusesAnotherTypeWithAnErrorLine) {
  Complex2 to, from;
  to.set_int("a", 1);
  to.set_complex("c")->set_int("x", 7);
  to.set_string("z", "alt");
  from.set_string("a", "text");
  from.set_bool("c", true);
  from.set_string("z", "neu");

  Capture cap;
  to.clone(from);
  EXPECT_EQ(to.get_int("a"), 1);
  EXPECT_EQ(to.get_complex("c")->get_int("x"), 7);
  // A type mismatch on one name is reported and skipped, and cloning goes on with the remaining
  // names.
  EXPECT_EQ(to.get_string("z"), "neu");  // the others are still copied
  std::string err = cap.errText();
  EXPECT_NE(err.find("Property a hat einen anderen Typ"), std::string::npos) << err;
  EXPECT_NE(err.find("Property c hat einen anderen Typ"), std::string::npos) << err;
}

TEST_F(Complex2Test, ValueCloneChecksTheTypeTag) {
  Complex2 a, b;
  a.set_int("v", 1);
  b.set_string("v", "x");
  b.set_int("w", 9);
  b.set_complex("n");
  Capture cap;
  // These three calls each fail: string into int, complex into int and a null source. Each fail
  // prints one line and leaves the value at 1.
  a["v"]->clone(b["v"]);
  a["v"]->clone(b["n"]);
  a["v"]->clone(nullptr);
  EXPECT_EQ(a.get_int("v"), 1);
  const std::string err = cap.errText();
  // Exactly three newlines shows one report line for each refused clone.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  EXPECT_NE(err.find("Property vom Typ string kann nicht in ein Property vom Typ int geklont werden!"),
            std::string::npos)
      << err;
  a["v"]->clone(b["w"]);
  EXPECT_EQ(a.get_int("v"), 9);
  a["v"]->clone(a["v"]);  // itself: harmless
  EXPECT_EQ(a.get_int("v"), 9);
}

// ---- writing

TEST_F(Complex2Test, OldFormNamesChildrenAfterValuesInByteOrder) {
  Complex2 c;
  c.set_int("x", -3);
  c.set_string("a", "");
  xmlpp::Document doc;
  xmlpp::Element* root = doc.create_root_node("root");
  // The old form marks the element with type="complex" and writes each value as a child named
  // after it, carrying its type word and its text.
  c.write_xml(root);
  EXPECT_EQ(root->get_attribute_value("type"), "complex");
  // "a" comes before "x" in byte order. The empty string still yields a text child, so it shows
  // "[]" rather than "[-]".
  EXPECT_EQ(childSummary(root), "a type=string [];x type=int [-3];");
}

TEST_F(Complex2Test, NewFormWritesPropValueWithNameFirst) {
  Complex2 c;
  c.set_bool("maximized", false);
  Complex2* n = c.set_complex("group");
  n->set_double("d", 0.5);
  c.set_complex("empty");
  Complex2::saveNew = true;
  xmlpp::Document doc;
  xmlpp::Element* root = doc.create_root_node("root");
  // The new form names every child PropValue, with name and type attributes. A nested complex
  // holds its own PropValue children instead of text.
  c.write_xml(root);
  EXPECT_EQ(childSummary(root),
            "PropValue name=empty type=complex [-];PropValue name=group type=complex [-];"
            "PropValue name=maximized type=bool [false];");
  auto kids = root->get_children("PropValue");
  // Children come in name order "empty", "group", "maximized", so the second one is group.
  const xmlpp::Element* group = dynamic_cast<const xmlpp::Element*>(*std::next(kids.begin()));
  EXPECT_EQ(childSummary(group), "PropValue name=d type=double [0.5];");
}

TEST_F(Complex2Test, WriteLeavesExistingContentOfTheElement) {
  Complex2 c;
  c.set_int("v", 1);
  xmlpp::Document doc;
  xmlpp::Element* root = doc.create_root_node("root");
  root->set_attribute("version", "2");
  root->add_child("earlier");
  // write_xml appends: attributes and children already on the element stay in place.
  c.write_xml(root);
  EXPECT_EQ(root->get_attribute_value("version"), "2");
  EXPECT_EQ(childSummary(root), "earlier [-];v type=int [1];");
}

// ---- round trips

TEST_F(Complex2Test, RoundTripInBothForms) {
  // The same data must survive both forms. Each pass writes with saveNew and reads back with a
  // matching loadNew.
  for (bool newForm : {false, true}) {
    SCOPED_TRACE(newForm ? "new form" : "old form");
    Complex2 c;
    // Written as a subtraction because the literal 2147483648 does not fit in an int.
    c.set_int("i", -2147483647 - 1);
    c.set_double("d", 0.2);
    c.set_bool("b", true);
    // Leading and trailing spaces, a newline, XML special characters and a non-ASCII letter must
    // all survive unchanged.
    c.set_string("s", "  zwei\nZeilen <&> \"ü\"  ");
    c.set_string("leer", "");
    SelectionValue2* sel = c.set_selection("sel");
    sel->options = {"eins", "zwei"};
    sel->value = "zwei";
    SelectionValue2* idx = c.set_selection("idx");
    idx->options = {"a", "b", "c", "d"};
    idx->byIndex = true;
    // In index mode the value is written as its position: "c" is written as 2.
    idx->value = "c";
    Complex2* n = c.set_complex("n");
    n->set_int("tief", 5);
    n->set_complex("nn")->set_string("x", "y");

    Complex2::saveNew = newForm;
    std::string text = writeDoc(c);
    // Reset right after writing so that only loadNew governs the read below.
    Complex2::saveNew = false;

    // The owner declares the same names with other defaults before reading.
    Complex2 r;
    r.set_int("i", 0);
    r.set_double("d", 0);
    r.set_bool("b", false);
    r.set_string("s", "x");
    r.set_string("leer", "x");
    r.set_selection("sel")->options = {"eins", "zwei"};
    SelectionValue2* ridx = r.set_selection("idx");
    ridx->options = {"a", "b", "c", "d"};
    ridx->byIndex = true;
    Complex2* rn = r.set_complex("n");
    rn->set_int("tief", 0);
    rn->set_complex("nn")->set_string("x", "");

    Capture cap;
    // The reading form must match the written one; the next test shows what a mismatch does.
    Complex2::loadNew = newForm;
    readDoc(r, text);
    // No output on either stream means every child matched a declared name and type.
    EXPECT_EQ(cap.errText(), "");
    EXPECT_EQ(cap.outText(), "");
    EXPECT_EQ(r.get_int("i"), INT_MIN);
    EXPECT_EQ(r.get_double("d"), 0.2);
    EXPECT_TRUE(r.get_bool("b"));
    EXPECT_EQ(r.get_string("s"), "  zwei\nZeilen <&> \"ü\"  ");
    EXPECT_EQ(r.get_string("leer"), "");
    EXPECT_EQ(r.get_selection("sel")->value, "zwei");
    EXPECT_EQ(r.get_selection("idx")->value, "c");
    EXPECT_EQ(r.get_complex("n")->get_int("tief"), 5);
    EXPECT_EQ(r.get_complex("n")->get_complex("nn")->get_string("x"), "y");
    EXPECT_EQ(r.size(), c.size());
  }
}

TEST_F(Complex2Test, NewFormReadAsOldFormReportsPropValue) {
  Complex2 c;
  c.set_int("x", -3);
  c.set_string("a", "");
  Complex2::saveNew = true;
  std::string text = writeDoc(c);
  Complex2::saveNew = false;
  Complex2 r;
  r.set_int("x", 1);
  r.set_string("a", "q");
  Capture cap;
  readDoc(r, text);
  // Read as the old form, each PropValue child looks like a property named "PropValue", which is
  // unknown. That gives one line for each of the two children, and leaves both values unchanged.
  const std::string line =
      "Auf Property [PropValue] gestoßen, wird aber nicht erwartet. Wird übersprungen. Das liegt "
      "vermutlich an einem alten Dateiformat!\n";
  EXPECT_EQ(cap.errText(), line + line);
  EXPECT_EQ(r.get_int("x"), 1);
  EXPECT_EQ(r.get_string("a"), "q");
}

// ---- reading: text forms and bad children

TEST_F(Complex2Test, IntTextsRead) {
  // The parse skips leading whitespace, takes an optional sign and then decimal digits, and stops
  // at the first other character. Hex is not accepted, so "0x10" gives 0, and "3.9" gives 3.
  // Out-of-range numbers clamp to INT_MAX or INT_MIN, and text with no number gives 0.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},           {"   ", 0},         {"abc", 0},        {"12abc", 12},
      {"  -7", -7},      {"+5", 5},         {"- 5", 0},        {"0x10", 0},
      {"3.9", 3},        {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},  {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},           {"\n\t42\n", 42},  {"007", 7},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE("'" + tc.first + "'");
    Complex2 c;
    // The 99 default shows that even empty or bad text overwrites the value.
    c.set_int("v", 99);
    readOne(c, "v", "int", tc.first);
    EXPECT_EQ(c.get_int("v"), tc.second);
  }
}

TEST_F(Complex2Test, DoubleTextsRead) {
  const double big = std::numeric_limits<double>::max();
  // Parsing stops at the first character that cannot continue a number: "1,5" gives 1 and "1e"
  // gives 1. "inf" and "nan" give 0, and overflow clamps to the largest finite double with its
  // sign.
  const std::vector<std::pair<std::string, double>> cases = {
      {"", 0.0},     {"abc", 0.0},   {"0.2", 0.2},      {"  -1.5x", -1.5}, {"1,5", 1.0},
      {".5", 0.5},   {"5.", 5.0},    {"1e3", 1000.0},   {"1e", 1.0},       {"1e+", 1.0},
      {"2E-2", 0.02}, {"+3", 3.0},   {"inf", 0.0},      {"nan", 0.0},      {"-", 0.0},
      {"1e999", big}, {"-1e999", -big}, {"1e+06", 1e6},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE("'" + tc.first + "'");
    Complex2 c;
    c.set_double("v", 99.0);
    readOne(c, "v", "double", tc.first);
    EXPECT_EQ(c.get_double("v"), tc.second);
  }
}

TEST_F(Complex2Test, DoubleTextForms) {
  // Output keeps six significant digits in the shortest form: 1000001 and 999999.5 round to 1e+06,
  // 3.14159265 becomes 3.14159, and 0.00001 switches to exponent form as 1e-05.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.5, "0.5"},          {1.0, "1"},           {123456.0, "123456"}, {1000000.0, "1e+06"},
      {1000001.0, "1e+06"},  {0.0001, "0.0001"},   {0.00001, "1e-05"},   {-2.25, "-2.25"},
      {0.2, "0.2"},          {3.14159265, "3.14159"}, {0.0, "0"},       {1.5e300, "1.5e+300"},
      {999999.5, "1e+06"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.second);
    EXPECT_EQ(PropText::fromDouble(tc.first), tc.second);
  }
  // A rounded value reads back as that rounded value.
  Complex2 c;
  c.set_double("v", 1000001.0);
  std::string text = writeDoc(c);
  // Only the rounded text is stored, so the written value loses the trailing 1.
  EXPECT_NE(text.find(">1e+06<"), std::string::npos) << text;
  Complex2 r;
  r.set_double("v", 0);
  readDoc(r, text);
  // Reading back gives 1e6, not the 1000001 that was written.
  EXPECT_EQ(r.get_double("v"), 1e6);
}

TEST_F(Complex2Test, BoolTextsRead) {
  // Only the exact words true, True and TRUE count as true. Surrounding spaces, mixed case, "1"
  // and "yes" all read as false.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"true", true},   {"True", true},   {"TRUE", true},   {" true", false}, {"true ", false},
      {"tRue", false},  {"1", false},     {"", false},      {"false", false}, {"yes", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE("'" + tc.first + "'");
    Complex2 c;
    // Starting from the opposite value proves that every case actually writes the result.
    c.set_bool("v", !tc.second);
    readOne(c, "v", "bool", tc.first);
    EXPECT_EQ(c.get_bool("v"), tc.second);
  }
}

TEST_F(Complex2Test, StringTextKeptAsIsAndMissingTextIsEmpty) {
  Complex2 c;
  c.set_string("v", "alt");
  // String text is stored as is, with no trimming.
  readOne(c, "v", "string", "  a\n b  ");
  EXPECT_EQ(c.get_string("v"), "  a\n b  ");
  // With no text node at all the string becomes empty.
  readOne(c, "v", "string", "");
  EXPECT_EQ(c.get_string("v"), "");
}

TEST_F(Complex2Test, TextModeSelectionTakesAnyTextUpToTheLineBreak) {
  Complex2 c;
  SelectionValue2* s = c.set_selection("v");
  s->options = {"a", "b"};
  s->value = "a";
  // In text mode any text is accepted, even one that matches no option.
  readOne(c, "v", "selection", "keine Option");
  EXPECT_EQ(s->value, "keine Option");
  // Only the part before the first line break is kept.
  readOne(c, "v", "selection", "erste\nzweite");
  EXPECT_EQ(s->value, "erste");
  readOne(c, "v", "selection", "");
  EXPECT_EQ(s->value, "");
  // Reading changes only value; the options list and the stored object stay the same.
  EXPECT_EQ(s->options, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.get_selection("v"), s);
}

TEST_F(Complex2Test, IndexModeSelectionReadsPositionsOneToCountMinusOne) {
  // The text is parsed as a position into options. The test name says the range is 1 to count-1:
  // "2" gives options[2] "c", while "0", "4", empty, non-numeric and huge texts all leave the
  // value "b" as it was.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2", "c"},  {"  3", "d"}, {"1", "b"},  {"0", "b"},         {"4", "b"},
      {"4294967295", "b"},        {"", "b"},   {"abc", "b"},       {"99999999999", "b"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE("'" + tc.first + "'");
    Complex2 c;
    SelectionValue2* s = c.set_selection("v");
    s->options = {"a", "b", "c", "d"};
    s->byIndex = true;
    s->value = "b";
    readOne(c, "v", "selection", tc.first);
    EXPECT_EQ(s->value, tc.second);
    EXPECT_TRUE(s->byIndex);
  }
}

TEST_F(Complex2Test, SelectionTextForms) {
  SelectionValue2 s;
  s.options = {"a", "b", "b"};
  s.value = "b";
  std::ostringstream text;
  // In text mode the stream output is the value itself.
  text << s;
  EXPECT_EQ(text.str(), "b");
  s.byIndex = true;
  std::ostringstream idx;
  idx << s;
  // In index mode the output is the position of the first option equal to value, so the duplicate
  // "b" at 2 is never chosen.
  EXPECT_EQ(idx.str(), "1");  // the first equal option
  s.value = "keine";
  std::ostringstream none;
  none << s;
  // A value missing from options is written as 4294967295, which index-mode reading rejects.
  EXPECT_EQ(none.str(), "4294967295");

  Complex2 c;
  SelectionValue2* v = c.set_selection("v");
  v->options = {"a"};
  v->byIndex = true;
  v->value = "x";
  // get_value_string gives the same text as stream output.
  EXPECT_EQ(static_cast<PropValue2<SelectionValue2>*>(c["v"])->get_value_string(), "4294967295");
}

TEST_F(Complex2Test, UnknownOrMissingTypeWordIsTracedAndSkipped) {
  Complex2 c;
  c.set_int("v", 5);
  Capture cap;
  // A missing type word and a wrongly cased one ("Int") are each traced on std::cout only, and the
  // value stays 5.
  readOne(c, "v", "", "7");
  readOne(c, "v", "Int", "7");
  EXPECT_EQ(c.get_int("v"), 5);
  EXPECT_EQ(cap.outText(),
            "Complex2::read_xml: ACHTUNG: Unbekannter type=''.\n"
            "Complex2::read_xml: ACHTUNG: Unbekannter type='Int'.\n");
  EXPECT_EQ(cap.errText(), "");
}

TEST_F(Complex2Test, StoredTypeDifferentFromDeclaredIsReportedAndValueKept) {
  Complex2 c;
  c.set_bool("flag", true);
  c.set_int("n", 4);
  Capture cap;
  // The declared type wins. A mismatch prints the same line on both std::cout and std::cerr, and
  // the old value stays.
  readOne(c, "flag", "int", "0");
  // The "(pointer)" wording follows the type word read ("complex"), not the declared int.
  readOne(c, "n", "complex", "");
  EXPECT_TRUE(c.get_bool("flag"));
  EXPECT_EQ(c.get_int("n"), 4);
  const std::string lines =
      "Property(value) 'flag' hat bereits anderen Typ.\n"
      "Property(pointer) 'n' hat bereits anderen Typ.\n";
  EXPECT_EQ(cap.outText(), lines);
  EXPECT_EQ(cap.errText(), lines);
}

TEST_F(Complex2Test, ReadingGoesOnAfterBadChildrenAndSkipsNonElements) {
  Complex2 c;
  c.set_int("a", 0);
  c.set_int("b", 0);
  c.set_bool("c", false);
  Capture cap;
  readDoc(c,
          "<root type='complex'>text<!-- comment --><a type='int'>1</a><zz type='int'>2</zz>"
          "<c type='string'>x</c><b type='int'>3</b><?pi x?><a type='int'>4</a></root>");
  // Children are applied in document order, so a later duplicate overwrites an earlier one.
  EXPECT_EQ(c.get_int("a"), 4);  // the last of two wins
  EXPECT_EQ(c.get_int("b"), 3);
  EXPECT_FALSE(c.get_bool("c"));
  // Three entries means the unknown "zz" was not added.
  EXPECT_EQ(c.size(), 3u);
  EXPECT_NE(cap.errText().find("Auf Property [zz] gestoßen"), std::string::npos);
  EXPECT_NE(cap.errText().find("Property(value) 'c' hat bereits anderen Typ."), std::string::npos);
}

TEST_F(Complex2Test, AcceptUnknownCreatesValuesButNestedOnesDoNot) {
  Complex2 c;
  // With acceptUnknown set, an unknown name is created with the type its type word names.
  c.acceptUnknown = true;
  Complex2::loadNew = true;
  Capture cap;
  readDoc(c,
          "<r><PropValue name='neu' type='string'>/home/x.prj</PropValue>"
          "<PropValue name='zahl' type='int'>3</PropValue>"
          "<PropValue name='sel' type='selection'>b</PropValue>"
          "<PropValue name='grp' type='complex'><PropValue name='inner' type='int'>1</PropValue>"
          "</PropValue><PropValue type='bool'>true</PropValue></r>");
  EXPECT_EQ(c.get_string("neu"), "/home/x.prj");
  EXPECT_EQ(c.get_int("zahl"), 3);
  EXPECT_EQ(c.get_selection("sel")->value, "b");
  // A created selection starts with no options and in text mode, so its value is taken as plain
  // text.
  EXPECT_TRUE(c.get_selection("sel")->options.empty());
  EXPECT_FALSE(c.get_selection("sel")->byIndex);
  ASSERT_NE(c.get_complex("grp"), nullptr);
  // The created group has acceptUnknown false, as shown in the first test, so its "inner" child is
  // reported instead of added.
  EXPECT_TRUE(c.get_complex("grp")->empty());
  EXPECT_TRUE(c.get_bool(""));  // a missing name attribute is the empty name
  EXPECT_EQ(cap.errText(),
            "Auf Property [inner] gestoßen, wird aber nicht erwartet. Wird übersprungen. Das liegt "
            "vermutlich an einem alten Dateiformat!\n");
}

TEST_F(Complex2Test, NewFormIgnoresTheElementName) {
  Complex2 c;
  c.set_int("v", 0);
  Complex2::loadNew = true;
  // In the new form only the name attribute matters, and the element name is not checked.
  readDoc(c, "<r><Anything name='v' type='int'>8</Anything></r>");
  EXPECT_EQ(c.get_int("v"), 8);
}

// The program runs under a German locale; the property XML must still use a point.
TEST_F(Complex2Test, NumbersIgnoreTheUserLocale) {
  // Gives a comma decimal point and groups of three digits, so default stream output of 1234.5
  // becomes "1.234,5".
  struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // Copied into a std::string because the pointer setlocale returns may be overwritten by the next
  // setlocale call.
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  bool cGerman = false;
  // Locale names differ between platforms, so several spellings are tried and the first one
  // accepted is kept.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "German"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      cGerman = true;
      break;
    }
  }
  if (cGerman) {  // the C library itself now writes a comma
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0,5");
  }
  // Streams created after this point take the global locale, which is what a writer that does not
  // set its own locale would use.
  const std::locale oldGlobal =
      std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  {
    std::ostringstream probe;  // a fresh stream now groups and uses a comma
    probe << 1234.5;
    EXPECT_EQ(probe.str(), "1.234,5");
  }

  Complex2 c;
  c.set_double("d", 0.2);
  c.set_double("g", 1234.5);
  c.set_int("i", 1234567);
  SelectionValue2* s = c.set_selection("s");
  s->options = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  s->byIndex = true;
  s->value = "12";
  std::string text = writeDoc(c);
  // Each number must come out with a point and no grouping, whatever locale the C library and the
  // global stream use.
  EXPECT_NE(text.find(">0.2<"), std::string::npos) << text;
  EXPECT_NE(text.find(">1234.5<"), std::string::npos) << text;
  EXPECT_NE(text.find(">1234567<"), std::string::npos) << text;
  EXPECT_NE(text.find(">12<"), std::string::npos) << text;

  Complex2 r;
  r.set_double("d", 0);
  r.set_double("g", 0);
  r.set_int("i", 0);
  SelectionValue2* rs = r.set_selection("s");
  rs->options = s->options;
  rs->byIndex = true;
  readDoc(r, text);
  EXPECT_EQ(r.get_double("d"), 0.2);
  EXPECT_EQ(r.get_double("g"), 1234.5);
  EXPECT_EQ(r.get_int("i"), 1234567);
  EXPECT_EQ(rs->value, "12");
  // Parsing stops at the comma, so under any locale "0,2" reads as 0.
  EXPECT_EQ(PropText::toDouble("0,2"), 0.0);

  // Restores the previous locales. The test uses only EXPECT checks, so these lines run even after
  // a failure; an ASSERT above would skip them and leave the changed locale for later tests.
  std::locale::global(oldGlobal);
  std::setlocale(LC_ALL, oldC.c_str());
  // When no German C locale exists, only the C++ numpunct part of the test ran.
  if (!cGerman) std::cout << "(no German C locale installed; checked with a comma numpunct)\n";
}

TEST_F(Complex2Test, DumpFormat) {
  Complex2 c;
  c.set_int("i", 3);
  c.set_bool("b", true);
  SelectionValue2* s = c.set_selection("s");
  s->options = {"x", "y"};
  s->value = "y";
  c.set_complex("n")->set_string("t", "z");
  Capture cap;
  c.dump();
  // The dump lists entries in byte order and prints each scalar as "(type)value". A nested complex
  // is dumped inline in its own braces, and a selection shows only its value.
  EXPECT_EQ(cap.outText(),
            "Complex2-Dump {\n"
            "[b]: (bool)true\n"
            "[i]: (int)3\n"
            "[n]: Complex2-Dump {\n"
            "[t]: (string)z\n"
            "}\n"
            "[s]: (selection)y\n"
            "}\n");
  // cap2 is nested inside cap and is destroyed first, which puts cap's buffer back before cap
  // restores the original.
  Capture cap2;
  s->dump();
  // A selection's own dump also lists its options before the value.
  EXPECT_EQ(cap2.outText(), "SELECTION(x,y) = y\n");
}

TEST_F(Complex2Test, ValueTextForms) {
  Complex2 c;
  c.set_int("i", -42);
  c.set_double("d", 2.5);
  c.set_string("s", " a ");
  // Each cast must match the stored type. The int and double texts come from the same formatting
  // that PropText shows below.
  EXPECT_EQ(static_cast<PropValue2<int>*>(c["i"])->get_value_string(), "-42");
  EXPECT_EQ(static_cast<PropValue2<double>*>(c["d"])->get_value_string(), "2.5");
  EXPECT_EQ(static_cast<PropValue2<std::string>*>(c["s"])->get_value_string(), " a ");
  EXPECT_EQ(PropText::fromInt(INT_MIN), "-2147483648");
  EXPECT_EQ(PropText::fromBool(false), "false");
}
