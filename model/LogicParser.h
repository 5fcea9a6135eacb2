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

  // Deepest tree a term may make; anything deeper is unparsable, so that a long
  // chain or a deep nest of parentheses cannot exhaust the stack.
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
  virtual bool parse(std::string& term);

  // One parenthesis level per character, or null when they do not balance.
  // The caller frees the array with delete[].
  static int* logic_parser_levels(std::string& term);

  // Parses a copy of term, evaluates it and throws the tree away. error gets a line
  // when a non-blank term cannot be parsed.
  static bool eval(std::string term, std::map<std::string, bool>& values, std::string& error);

  // The error line for a term that does not parse ("" for a blank term).
  static std::string parseErrorText(const std::string& term);

  int depth();
  int layer();

 private:
  // Set on a node whose subtree went past maxDepth; climbs to the root through parse.
  bool tooDeep = false;
};
