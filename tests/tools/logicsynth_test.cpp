// Building gates from a boolean term, checked by what the built circuit computes: over every
// input combination it must agree with the term's own evaluation, also after a save and reload.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/App.h"
#include "model/EditableCircuit.h"
#include "model/LogicParser.h"
#include "model/ToplevelCircuit.h"
#include "tests/common/TestSupport.h"
#include "tools/LogicSynth.h"

namespace {

// Collects what is written to the error stream while it lives.
struct CerrCapture {
  // Members are built in declaration order, so text exists before old's initializer hands its
  // buffer to std::cerr. The destructor puts the saved buffer back, so output goes to the console
  // again once the capture leaves scope.
  CerrCapture() : old(std::cerr.rdbuf(text.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old); }
  std::ostringstream text;
  std::streambuf* old;
};

// The output y for every combination of the circuit's inputs (input 0 in the lowest bit).
std::vector<int> truthTable(ToplevelCircuit& circuit) {
  std::vector<int> rows;
  const unsigned int n = static_cast<unsigned int>(circuit.inputs.size());
  // v runs from 0 to 2^n - 1, one row per combination: with inputs a, b, c that is 8 rows, and v =
  // 5 sets a and c. The shift requires fewer than 32 inputs.
  for (unsigned int v = 0; v < (1u << n); ++v) {
    circuit.setInputValue(v);
    circuit.update();
    CircuitOutput* y = circuit.getOutput("y");
    // A missing output y is recorded as -1, so the table comparison fails instead of dereferencing
    // null.
    rows.push_back(y ? y->value : -1);
  }
  return rows;
}

// What the term says for the same combinations, the variables named after the input pins.
std::vector<int> expectedTable(const std::string& term, ToplevelCircuit& circuit) {
  std::vector<int> rows;
  const unsigned int n = static_cast<unsigned int>(circuit.inputs.size());
  for (unsigned int v = 0; v < (1u << n); ++v) {
    std::map<std::string, bool> values;
    // Bit i of v goes to input i by its pin name, the same packing truthTable uses: with inputs a,
    // b, c and v = 6, a = 0, b = 1, c = 1.
    for (unsigned int i = 0; i < n; ++i) values[circuit.inputs[i]->name] = (v >> i) & 1u;
    std::string error;
    // The error text from eval is not inspected, so each row is just 1 or 0.
    rows.push_back(LogicBin::eval(term, values, error) ? 1 : 0);
  }
  return rows;
}

// Failure text for a mismatch: the input names in pin order, then the gate count, e.g. "a b c / 3
// gates".
std::string describe(ToplevelCircuit& c) {
  std::ostringstream out;
  for (CircuitInput* in : c.inputs) out << in->name << " ";
  out << "/ " << c.children.size() << " gates";
  return out.str();
}

// Pin names in order. A reload that reordered them would shift every bit of the packed input value
// and scramble the truth table.
std::vector<std::string> inputNames(CircuitChild& c) {
  std::vector<std::string> names;
  for (CircuitInput* in : c.inputs) names.push_back(in->name);
  return names;
}

class LogicSynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test saves into its own temporary directory, which becomes the circuit path.
    work = testsupport::makeTempDir("synth");
    App::cir_path = work;
    App::getErrString(true);
  }
  // A failed build records only a non-fatal expectation, so the caller still receives the circuit
  // in whatever state the builder left it.
  std::unique_ptr<ToplevelCircuit> build(const std::string& term) {
    auto circuit = std::make_unique<ToplevelCircuit>();
    LogicSynthBuilder builder;
    EXPECT_TRUE(builder.build(*circuit, term));
    return circuit;
  }
  // Returns the first child with this type and position, or null. Positions show which column
  // (layer) and row a gate was placed in.
  CircuitChild* gateAt(ToplevelCircuit& c, const std::string& type, int x, int y) {
    for (CircuitChild* e : c.children)
      if (e->type == type && e->posX == x && e->posY == y) return e;
    return nullptr;
  }
  std::string work;
};

TEST_F(LogicSynthTest, TheBuiltCircuitComputesTheTermBeforeAndAfterSaving) {
  const char* terms[] = {
      "a",
      "!a",
      "!(!a)",
      "a & b",
      "a | b",
      "a ^ b",
      "a & a",
      "(a & b) | !c",
      "a | b & c",
      "(a | b) & c",
      "a ^ b ^ c ^ d",
      "!(a & b) | (c ^ !d) & e",
      "((a))",
      "a & !b | !a & b",
      "x1 & (x2 | (x3 ^ (x4 & !x5)))",
      "a & b & c & d | e & f",
      "y & a",
      "lang er Name | b",
  };
  // One capture spans the whole loop, so the check after it proves that no term in the list, valid
  // ones with odd names included, wrote to the error stream.
  CerrCapture capture;
  for (const char* term : terms) {
    SCOPED_TRACE(term);
    auto circuit = build(term);
    const std::vector<int> built = truthTable(*circuit);
    EXPECT_EQ(expectedTable(term, *circuit), built) << describe(*circuit);

    // Every term overwrites the same file; each iteration reloads right after its own save.
    const std::string path = work + "/synth.cir";
    ASSERT_TRUE(circuit->saveFile(path));
    ToplevelCircuit reloaded;
    ASSERT_TRUE(reloaded.loadFile(path));
    // The pin order is compared first because the two truth tables only line up if the reload
    // keeps it.
    EXPECT_EQ(inputNames(*circuit), inputNames(reloaded));
    EXPECT_EQ(built, truthTable(reloaded));
  }
  EXPECT_EQ("", capture.text.str());
}

TEST_F(LogicSynthTest, GatesStandInColumnsByLayerAndAreLinkedPinToPin) {
  auto c = build("(a & b) | !c");
  // Only operators become gates; the variables a, b and c become input pins.
  ASSERT_EQ(3u, c->children.size());
  // The layout this pins down: the deepest layer stands at x = 80 and each layer nearer the top
  // sits 80 further right, so the top "or" is at 160. The n-th node of a layer sits at y = 10 +
  // 80·n, which is why the "not" is at 90.
  CircuitChild* orGate = gateAt(*c, "or", 160, 10);
  CircuitChild* andGate = gateAt(*c, "and", 80, 10);
  CircuitChild* notGate = gateAt(*c, "not", 80, 90);
  ASSERT_TRUE(orGate && andGate && notGate);
  // Made from the top down, each operator before its operands.
  EXPECT_EQ(orGate, c->children.front());
  // Inputs are created in the order the variables first appear in the term.
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), inputNames(*c));
  EXPECT_EQ(c->getInput("a"), andGate->getInput("a")->source);
  EXPECT_EQ(c->getInput("b"), andGate->getInput("b")->source);
  // The left operand feeds pin a and the right operand feeds pin b. A gate's result leaves through
  // pin x.
  EXPECT_EQ(andGate->getOutput("x"), orGate->getInput("a")->source);
  EXPECT_EQ(c->getInput("c"), notGate->getInput("a")->source);
  EXPECT_EQ(notGate->getOutput("x"), orGate->getInput("b")->source);
  ASSERT_EQ(1u, c->outputs.size());
  EXPECT_EQ(orGate->getOutput("x"), c->getOutput("y")->source);
}

TEST_F(LogicSynthTest, NotOfNotAndAVariableUsedTwice) {
  auto c = build("!(!a)");
  CircuitChild* outer = gateAt(*c, "not", 160, 10);
  CircuitChild* inner = gateAt(*c, "not", 80, 10);
  ASSERT_TRUE(outer && inner);
  EXPECT_EQ(inner->getOutput("x"), outer->getInput("a")->source);
  EXPECT_EQ(c->getInput("a"), inner->getInput("a")->source);

  auto twice = build("a & a");
  // A variable used twice gets a single pin, which fans out to both pins of the gate.
  ASSERT_EQ(1u, twice->inputs.size());
  CircuitInput* a = twice->inputs.front();
  EXPECT_EQ(2u, a->targets.size());
  CircuitChild* gate = twice->children.front();
  EXPECT_EQ(a, gate->getInput("a")->source);
  EXPECT_EQ(a, gate->getInput("b")->source);
}

// A term that cannot be read builds nothing at all and says why.
TEST_F(LogicSynthTest, UnreadableTermsAreRefusedAndBuildNothing) {
  struct Case {
    const char* term;
    const char* reason;
  } cases[] = {
      {"a&(b|", "Klammern nicht ausgeglichen"},
      {"(a & b", "Klammern nicht ausgeglichen"},
      {"a & b)", "Klammern nicht ausgeglichen"},
      {")a|b(", "Klammern nicht ausgeglichen"},
      {"a &", "fehlt ein Operand"},
      {"& b", "fehlt ein Operand"},
      {"a | (b & )", "fehlt ein Operand"},
      {"a ^ ^ b", "fehlt ein Operand"},
      {"!", "nach \"!\" fehlt ein Operand"},
      {"a & !", "nach \"!\" fehlt ein Operand"},
      {"a !b", "vor \"!\" fehlt ein Operator"},
  };
  // A fresh circuit and capture per case, so the message checked comes from this build alone.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.term);
    ToplevelCircuit c;
    LogicSynthBuilder builder;
    CerrCapture capture;
    EXPECT_FALSE(builder.build(c, k.term));
    EXPECT_TRUE(c.children.empty());
    EXPECT_TRUE(c.inputs.empty());
    EXPECT_TRUE(c.outputs.empty());
    const std::string line = capture.text.str();
    // rfind with start position 0 returns 0 only if the captured text begins with the prefix,
    // which quotes the term verbatim.
    EXPECT_EQ(0u, line.rfind(std::string("Der logische Term \"") + k.term +
                                  "\" kann nicht gelesen werden: ", 0))
        << line;
    EXPECT_NE(std::string::npos, line.find(k.reason)) << line;
  }
  // Empty and whitespace-only terms produce their own exact one-line message, not the parse-error
  // prefix.
  for (const char* blank : {"", "   "}) {
    ToplevelCircuit c;
    CerrCapture capture;
    EXPECT_FALSE(LogicSynthBuilder().build(c, blank));
    EXPECT_TRUE(c.inputs.empty() && c.outputs.empty());
    EXPECT_EQ("Es wurde kein logischer Term eingegeben.\n", capture.text.str());
  }
}

TEST_F(LogicSynthTest, APlainVariableIsOnePinStraightToY) {
  auto c = build("a");
  // A lone variable needs no gate: the pin is wired directly to y.
  EXPECT_TRUE(c->children.empty());
  ASSERT_EQ(1u, c->inputs.size());
  EXPECT_EQ("a", c->inputs.front()->name);
  EXPECT_EQ(c->inputs.front(), c->getOutput("y")->source);
}

TEST_F(LogicSynthTest, AVariableNamedYStandsBesideTheOutputY) {
  auto c = build("y");
  // Input y and output y are separate pins, looked up in separate lists.
  ASSERT_NE(nullptr, c->getInput("y"));
  EXPECT_EQ(c->getInput("y"), c->getOutput("y")->source);
}

TEST_F(LogicSynthTest, AnExistingOutputYIsUsedAndABusyOneIsLeftAlone) {
  ToplevelCircuit c;
  CircuitOutput* y = c.addOut("y", 1, "");
  LogicSynthBuilder builder;
  // The existing 1-bit y is wired up; no second output is added.
  builder.build(c, "a");
  ASSERT_EQ(1u, c.outputs.size());
  EXPECT_EQ(c.getInput("a"), y->source);

  // A second term into the same circuit: y is taken, so the new gate's value goes nowhere.
  builder.build(c, "a & b");
  EXPECT_EQ(c.getInput("a"), y->source);
  ASSERT_EQ(1u, c.children.size());
  EXPECT_TRUE(c.children.front()->getOutput("x")->targets.empty());
  EXPECT_EQ(2u, c.inputs.size());  // a is reused

  ToplevelCircuit wide;
  // A 4-bit y does not receive the 1-bit result: its source stays null.
  CircuitOutput* y4 = wide.addOut("y", 4, "");
  builder.build(wide, "a");
  EXPECT_EQ(nullptr, y4->source);
}

TEST_F(LogicSynthTest, AVariableTheFileCannotHoldIsReportedAndLeftOpen) {
  std::string errors;
  std::unique_ptr<ToplevelCircuit> c;
  {
    // The capture is scoped so std::cerr is restored before any assertion reports.
    CerrCapture capture;
    c = build("a.b & c");
    errors = capture.text.str();
  }
  // The dotted name gets no pin and the and-gate's pin a stays unconnected, while c is still wired
  // to pin b.
  EXPECT_EQ(nullptr, c->getInput("a.b"));
  ASSERT_EQ(1u, c->children.size());
  EXPECT_EQ(nullptr, c->children.front()->getInput("a")->source);
  EXPECT_EQ(c->getInput("c"), c->children.front()->getInput("b")->source);
  EXPECT_NE(std::string::npos, errors.find("\"a.b\""));

  const std::string path = work + "/dot.cir";
  ASSERT_TRUE(c->saveFile(path));
  ToplevelCircuit reloaded;
  ASSERT_TRUE(reloaded.loadFile(path));
  // The unconnected pin must survive saving, so both circuits compute the same table.
  EXPECT_EQ(truthTable(*c), truthTable(reloaded));
}

TEST_F(LogicSynthTest, LayerNumbering) {
  // Three operator nodes on layer 2 under "|": the rows count from the left.
  std::string text = "(a & b ^ c) | (!d & e)";
  // Parsed directly with no parent, so the tree can be inspected without building any gates.
  LogicBin top(text, nullptr);
  ASSERT_EQ('|', top.op);
  LogicBin* leftAnd = top.left;
  LogicBin* rightAnd = top.right;
  ASSERT_EQ('&', leftAnd->op);
  ASSERT_EQ('&', rightAnd->op);
  bool found = false;
  // Arguments are the root, the node and its layer. The result is the node's index within that
  // layer, counting from the left, and found reports whether the node was reached. The parse makes
  // "^" bind tighter than "&" here.
  EXPECT_EQ(0, _get_number_in_layer(&top, leftAnd->right, 2, found));  // b ^ c
  EXPECT_TRUE(found);
  found = false;
  EXPECT_EQ(1, _get_number_in_layer(&top, rightAnd->left, 2, found));  // !d
  EXPECT_TRUE(found);
  found = false;
  // Layer 1 holds the two "&" nodes; the right one is second, so its index is 1.
  EXPECT_EQ(1, _get_number_in_layer(&top, rightAnd, 1, found));
  found = false;
  // With a null root nothing is searched: the result is 0 and found stays false.
  EXPECT_EQ(0, _get_number_in_layer(nullptr, rightAnd, 1, found));
  EXPECT_FALSE(found);

  // The same term built: layer 2 at x 80, the ands at 160, the "|" at 240, and the second node of
  // a layer at y 90.
  auto c = build("(a & b ^ c) | (!d & e)");
  EXPECT_NE(nullptr, gateAt(*c, "xor", 80, 10));
  EXPECT_NE(nullptr, gateAt(*c, "not", 80, 90));
  EXPECT_NE(nullptr, gateAt(*c, "and", 160, 10));
  EXPECT_NE(nullptr, gateAt(*c, "and", 160, 90));
  EXPECT_NE(nullptr, gateAt(*c, "or", 240, 10));
}

TEST_F(LogicSynthTest, ATermTooLongToBuildIsRefused) {
  std::string term = "a";
  // maxDepth + 1 extra "|a" yields maxDepth + 1 operators. The check is that refusal happens
  // before any gate is placed.
  for (int i = 0; i < LogicBin::maxDepth + 1; ++i) term += "|a";
  ToplevelCircuit c;
  CerrCapture capture;
  EXPECT_FALSE(LogicSynthBuilder().build(c, term));
  EXPECT_TRUE(c.children.empty());
  EXPECT_NE(std::string::npos, capture.text.str().find("für die Synthese zu viele"));
}

TEST_F(LogicSynthTest, ADeepTermStillBuilds) {
  std::string term = "a0";
  // 299 xors over a0 to a6 (i % 7): 7 pins, 299 gates and a 128-row table compared in full.
  for (int i = 1; i < 300; ++i) term += " ^ a" + std::to_string(i % 7);
  auto c = build(term);
  EXPECT_EQ(7u, c->inputs.size());
  EXPECT_EQ(299u, c->children.size());
  EXPECT_EQ(expectedTable(term, *c), truthTable(*c));
}

}  // namespace
