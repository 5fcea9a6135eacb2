/*
 * These tests cover LogicBin, which parses a logic term into a binary tree of operator nodes and
 * named leaves and evaluates it against a map of name values. shape prints a tree with every
 * operator bracketed, so the parameterised cases show precedence (^ binds tighter than &, &
 * tighter than |, and ! tightest), left association and what a missing operand becomes. The
 * evaluation cases show that unknown names count as false and that a leaf is looked up by its
 * whole text. Further tests check the per-character bracket levels, that a failed parse keeps the
 * old tree, and that long flat chains work while nesting beyond maxDepth is refused.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/LogicParser.h"

namespace {

// Renders a tree fully parenthesised, so that the binding order is visible.
std::string shape(const LogicBin* n) {
  // A missing child prints as "_", which makes operands left out by bad input visible; "a|", for
  // example, gives "(a|_)".
  if (!n) return "_";
  // A leaf prints its name as stored, which may hold blanks or brackets, such as "a b" or "f(x)".
  if (n->op == 0) return n->name;
  // A prefix NOT keeps its operand on the right. "!!a" shows the other form, "(!_!a)": a NOT node
  // whose left child is itself a NOT with nothing on its right.
  if (n->op == LogicBin::opNOT && !n->left) return std::string("!") + shape(n->right);
  return "(" + shape(n->left) + n->op + shape(n->right) + ")";
}

std::string parsedShape(const std::string& term) {
  // The constructor edits the string it is given, trimming it and stripping a bracket pair, so a
  // copy is parsed and the caller's term stays as it was.
  std::string t = term;
  LogicBin root(t, nullptr);
  return shape(&root);
}

bool evalTerm(const std::string& term, std::map<std::string, bool> values) {
  std::string error;
  // The map is a copy and the error text is dropped; only the value is compared.
  return LogicBin::eval(term, values, error);
}

}  // namespace

struct ShapeCase {
  const char* term;
  const char* shape;
};

class LogicBinShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LogicBinShape, BindingOrder) {
  EXPECT_EQ(parsedShape(GetParam().term), GetParam().shape) << GetParam().term;
}

INSTANTIATE_TEST_SUITE_P(
    Terms, LogicBinShape,
    ::testing::Values(
        ShapeCase{"a|b&c", "(a|(b&c))"}, ShapeCase{"a&b|c", "((a&b)|c)"},
        ShapeCase{"a&b^c", "(a&(b^c))"}, ShapeCase{"a^b&c", "((a^b)&c)"},
        ShapeCase{"!a&b", "(!a&b)"}, ShapeCase{"!a^b", "(!a^b)"},
        ShapeCase{"a|b|c", "((a|b)|c)"}, ShapeCase{"a^b^c", "((a^b)^c)"},
        ShapeCase{"a&b&c", "((a&b)&c)"}, ShapeCase{"(a|b)&c", "((a|b)&c)"},
        ShapeCase{"a&(b|c)", "(a&(b|c))"}, ShapeCase{"!(a&b)", "!(a&b)"},
        ShapeCase{"((x0|x1))", "(x0|x1)"}, ShapeCase{"(a)|(b)", "(a|b)"},
        ShapeCase{"  x0 &\tx1 ", "(x0&x1)"}, ShapeCase{"a b", "a b"},
        ShapeCase{"a!b", "(a!b)"}, ShapeCase{"!!a", "(!_!a)"},
        ShapeCase{"a|", "(a|_)"}, ShapeCase{"&b", "(_&b)"}, ShapeCase{"!", "!_"},
        ShapeCase{"f(x)", "f(x)"}));

struct EvalCase {
  const char* term;
  std::map<std::string, bool> values;
  bool expected;
};

class LogicBinEval : public ::testing::TestWithParam<EvalCase> {};

TEST_P(LogicBinEval, Value) {
  const EvalCase& c = GetParam();
  EXPECT_EQ(evalTerm(c.term, c.values), c.expected) << c.term;
}

// "((x0|x1))" loses only one pair, leaving a single leaf named "(x0|x1)", which is why only that
// key makes it true. A missing operand counts as false, so "!" gives true and "&b" gives false,
// and "true" is only a name.
INSTANTIATE_TEST_SUITE_P(
    Terms, LogicBinEval,
    ::testing::Values(
        EvalCase{"x0&x1^x2", {{"x0", true}, {"x1", true}, {"x2", true}}, false},
        EvalCase{"x0|x1&x2", {{"x0", true}}, true},
        EvalCase{"a^b^c", {{"a", true}, {"b", true}, {"c", true}}, true},
        EvalCase{"(x0|x1)&x2", {{"x0", true}, {"x2", true}}, true},
        EvalCase{"((x0|x1))", {{"x0", true}, {"x1", true}}, false},
        EvalCase{"((x0|x1))", {{"(x0|x1)", true}}, true},
        EvalCase{"!!a", {{"a", true}}, false}, EvalCase{"a!b", {{"b", false}}, true},
        EvalCase{"!(a&b)", {{"a", true}, {"b", true}}, false},
        EvalCase{"(a|b", {{"a", true}, {"b", true}}, false},
        EvalCase{"", {{"", true}}, true},  // an unparsed root is a leaf with an empty name
        EvalCase{"   ", {}, false}, EvalCase{"x0 & x1", {{"x0", true}, {"x1", true}}, true},
        EvalCase{"a b", {{"a b", true}}, true}, EvalCase{"a b", {{"a", true}, {"b", true}}, false},
        EvalCase{"a|", {{"a", true}}, true}, EvalCase{"&b", {{"b", true}}, false},
        EvalCase{"!", {}, true}, EvalCase{"unknown", {}, false},
        EvalCase{"1", {{"1", true}}, true}, EvalCase{"true", {}, false}));

TEST(LogicBin, ConstructorTrimsAndStripsOnePairInPlace) {
  std::string t = "  ((a|b))  ";
  LogicBin root(t, nullptr);
  // Only one surrounding pair is removed and the rest is not split, so the root is a leaf named
  // "(a|b)".
  EXPECT_EQ(t, "(a|b)");
  EXPECT_EQ(root.op, 0);
  EXPECT_EQ(root.name, "(a|b)");
}

TEST(LogicBin, DepthLayerAndParents) {
  std::string t = "x0&x1";
  LogicBin root(t, nullptr);
  // depth counts the levels below a node (0 for a leaf); layer counts the steps up to the root.
  EXPECT_EQ(root.depth(), 1);
  EXPECT_EQ(root.layer(), 0);
  ASSERT_TRUE(root.left && root.right);
  EXPECT_EQ(root.left->layer(), 1);
  EXPECT_EQ(root.right->parent, &root);
  EXPECT_EQ(root.left->depth(), 0);

  std::string n = "!x0";
  LogicBin neg(n, nullptr);
  EXPECT_EQ(neg.op, '!');
  EXPECT_EQ(neg.depth(), 1);
  EXPECT_EQ(neg.left, nullptr);
  ASSERT_NE(neg.right, nullptr);
  EXPECT_EQ(neg.right->name, "x0");

  std::string deep = "a|(b&(c^d))";
  LogicBin d(deep, nullptr);
  EXPECT_EQ(d.depth(), 3);
  // For "a|(b&(c^d))", right, right, right reaches d, three steps below the root.
  EXPECT_EQ(d.right->right->right->layer(), 3);
}

TEST(LogicBin, FailedParseLeavesNodeUnchanged) {
  std::string ok = "a&b";
  LogicBin root(ok, nullptr);
  for (std::string bad : {"", " \t\r\n", "(a|b", "a)"}) {
    // parse reports failure with false and leaves the tree built before untouched.
    EXPECT_FALSE(root.parse(bad)) << bad;
    EXPECT_EQ(root.op, '&');
    ASSERT_NE(root.left, nullptr);
    EXPECT_EQ(root.left->name, "a");
  }
}

TEST(LogicBin, Levels) {
  std::string t = "(a|(b))";
  std::unique_ptr<int[]> l(LogicBin::logic_parser_levels(t));
  ASSERT_TRUE(l);
  // A '(' takes the level outside it and a ')' the level after it closes, so the brackets of
  // "(a|(b))" sit on 0, 1, 1 and 0.
  EXPECT_EQ(std::vector<int>(l.get(), l.get() + t.size()), (std::vector<int>{0, 1, 1, 1, 2, 1, 0}));

  std::string neg = ")a(";
  std::unique_ptr<int[]> n(LogicBin::logic_parser_levels(neg));
  ASSERT_TRUE(n);
  // Closing first drives every level negative, yet an array is still returned. Only an unclosed
  // "(" gives nullptr, and the caller owns any array, freed here by unique_ptr<int[]>.
  EXPECT_EQ(std::vector<int>(n.get(), n.get() + 3), (std::vector<int>{-1, -1, -1}));

  std::string empty;
  std::unique_ptr<int[]> e(LogicBin::logic_parser_levels(empty));
  EXPECT_TRUE(e);
  std::string open = "((a)";
  EXPECT_EQ(LogicBin::logic_parser_levels(open), nullptr);
}

TEST(LogicBin, NegativeLevelsCountAsTopLevel) {
  // ")a|b(" balances with every character below level 0, so "|" still splits;
  // its two halves do not balance and stay empty leaves.
  std::string t = ")a|b(";
  LogicBin root(t, nullptr);
  EXPECT_EQ(root.op, '|');
  EXPECT_EQ(shape(&root), "(|)");
  // The right half ")b(" returns to level 0 and has no operator, so it stays one leaf named ")b(".
  EXPECT_EQ(parsedShape("a|)b("), "(a|)b()");
}

TEST(LogicBin, StaticEvalReportsOnlyUnparsableTerms) {
  std::map<std::string, bool> v{{"a", true}};
  std::string error;
  EXPECT_TRUE(LogicBin::eval("a|b", v, error));
  EXPECT_EQ(error, "");
  LogicBin::eval("   ", v, error);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(LogicBin::eval("(a|b", v, error));
  EXPECT_NE(error.find("(a|b"), std::string::npos);
  // Looking up the unknown name b added nothing to the map passed in.
  EXPECT_EQ(v.size(), 1u);  // evaluation inserts nothing
}

// A flat chain nests nothing, however long: it evaluates, and its tree is built, measured and
// freed without recursing along it.
TEST(LogicBin, FlatChainsOfAnyLengthEvaluate) {
  struct Case {
    char op;
    int operands;
    bool x0, expected;
  } cases[] = {
      {'|', 1002, false, false}, {'|', 1002, true, true},    {'&', 1002, true, true},
      {'&', 1002, false, false}, {'^', 1002, true, false},   {'^', 1001, true, true},
      {'|', 300000, false, false}, {'&', 300000, true, true},
  };
  for (const Case& c : cases) {
    std::string term = "x0";
    // The term is x0 joined operands-1 times by op, so with x0 true a chain of 1002 XORs of true
    // values gives false and 1001 gives true.
    for (int i = 1; i < c.operands; ++i) term += std::string(1, c.op) + "x0";
    SCOPED_TRACE(std::string(1, c.op) + " x " + std::to_string(c.operands));
    std::map<std::string, bool> v{{"x0", c.x0}};
    std::string error;
    EXPECT_EQ(LogicBin::eval(term, v, error), c.expected);
    EXPECT_EQ(error, "");
  }

  // The tree keeps its left-leaning shape and its height; mixed operators and blanks too.
  std::string mixed;
  for (int i = 0; i < 5000; ++i) mixed += "a & !b | ";
  mixed += "c";
  LogicBin root(mixed, nullptr);
  ASSERT_EQ(root.op, '|');
  ASSERT_NE(root.right, nullptr);
  EXPECT_EQ(root.right->name, "c");
  // Each "a & !b | " adds one left-leaning | level; the two levels on top are the last & and the
  // NOT below it.
  EXPECT_EQ(root.depth(), 5000 + 2);
  std::map<std::string, bool> v{{"a", true}, {"b", false}};
  EXPECT_TRUE(root.eval(v));
  v["a"] = false;
  EXPECT_FALSE(root.eval(v));
}

// Deep nesting must be refused as unparsable instead of recursing without bound.
TEST(LogicBin, DepthIsBounded) {
  std::map<std::string, bool> v{{"a", true}};
  std::string error;

  std::string nots(3000, '!');
  error.clear();
  // 3000 prefix NOTs nest 3000 levels, beyond maxDepth, so the term is reported as unparsable.
  EXPECT_FALSE(LogicBin::eval(nots + "a", v, error));
  EXPECT_NE(error, "");

  // Each pair holds an operator, so every pair is one level of the tree.
  std::string nest = std::string(5000, '(') + "a";
  for (int i = 0; i < 5000; ++i) nest += "|a)";
  std::string t = nest;
  LogicBin root(t, nullptr);
  // The failed parse leaves the root as an unparsed leaf with an empty name and no children.
  EXPECT_EQ(root.op, 0);
  EXPECT_EQ(root.name, "");
  EXPECT_EQ(root.left, nullptr);

  // Nesting on the right counts as well; well below the bound it parses.
  for (int levels : {900, 5000}) {
    std::string right;
    for (int i = 0; i < levels; ++i) right += "a&(";
    right += "a" + std::string(levels, ')');
    error.clear();
    // Both 900 and 5000 are checked against maxDepth itself, so the test follows any change to the
    // bound.
    EXPECT_EQ(LogicBin::eval(right, v, error), levels < LogicBin::maxDepth) << levels;
    EXPECT_EQ(error.empty(), levels < LogicBin::maxDepth) << levels;
  }

  // Parentheses alone make no levels: the whole text is one name.
  std::string wrapped = std::string(50000, '(') + "a" + std::string(50000, ')');
  error.clear();
  // One pair is stripped and the rest stays one leaf name, so no level is built; only the empty
  // error is checked.
  LogicBin::eval(wrapped, v, error);
  EXPECT_EQ(error, "");
}

TEST(LogicBin, DeepButBalancedTermParses) {
  // Depth about 2*log2(n): far below the bound although the term is long.
  std::string t = "x";
  // Ten doublings give 1024 leaves in a balanced tree about 20 levels deep.
  for (int i = 0; i < 10; ++i) t = "(" + t + ")&(" + t + ")";
  std::map<std::string, bool> v{{"x", true}};
  std::string error;
  EXPECT_TRUE(LogicBin::eval(t, v, error));
  EXPECT_EQ(error, "");
}
