// Boolean terms over "|", "&", "^", "!" and parentheses, parsed into a binary tree.
#pragma once

#include <map>
#include <string>

class LogicBin final {
 public:
  // Loosest first: the order in which a term is split.
  static constexpr char ops[4] = {'|', '&', '^', '!'};
  static constexpr char opOR = '|';
  static constexpr char opAND = '&';
  static constexpr char opXOR = '^';
  static constexpr char opNOT = '!';

  // Deepest nesting a term may hold; anything deeper is unparsable, so that a deep nest of
  // parentheses or "!" cannot exhaust the stack. A flat chain such as a|b|c nests nothing and
  // may be of any length.
  static constexpr int maxDepth = 1000;

  LogicBin* left;    // owned
  LogicBin* right;   // owned; the only operand of "!"
  LogicBin* parent;  // not owned
  char op;           // 0 for a leaf
  std::string name;  // variable name of a leaf

  // Parses term (trimmed in place); the parse result is dropped.
  LogicBin(std::string& term, LogicBin* parent);
  ~LogicBin();

  LogicBin(const LogicBin&) = delete;
  LogicBin& operator=(const LogicBin&) = delete;

  virtual bool eval(std::map<std::string, bool>& values);
  // False for an empty, unbalanced or too deeply nested term; the node is then unchanged.
  // The left operands of a chain are built in a loop and only right operands by recursion.
  virtual bool parse(std::string& term);

  // One parenthesis level per character, or null when they do not balance.
  // The caller frees the array with delete[].
  static int* logic_parser_levels(std::string& term);

  // Parses a copy of term, evaluates it and throws the tree away. error gets a line
  // when a non-blank term cannot be parsed.
  static bool eval(std::string term, std::map<std::string, bool>& values, std::string& error);

  // The error line for a term that does not parse ("" for a blank term), with the reason.
  static std::string parseErrorText(
      const std::string& term,
      const std::string& reason = "Klammern nicht ausgeglichen oder zu tief verschachtelt");

  int depth();
  int layer();

 private:
  // A node that parses term at the given nesting.
  LogicBin(std::string& term, LogicBin* parent, int nesting);
  // A left operand, filled by its parent's parse.
  LogicBin(LogicBin* parent, int nesting);
  void clear();
  // The value of this node from the values of its operands.
  bool combine(bool l, bool r, std::map<std::string, bool>& values) const;

  // Set on a node whose subtree went past maxDepth; climbs to the root through parse.
  bool tooDeep = false;
  // Nesting above this node: right operands, "!" and parentheses around left operands.
  int nesting = 0;
};
