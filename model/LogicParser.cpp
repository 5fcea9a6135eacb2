#include "model/LogicParser.h"

#include <memory>

#include "core/Helpers.h"

LogicBin::LogicBin(std::string& term, LogicBin* parent)
    : left(nullptr), right(nullptr), parent(parent), op(0) {
  parse(term);
}

LogicBin::~LogicBin() {
  delete left;
  delete right;
}

int* LogicBin::logic_parser_levels(std::string& term) {
  int* levels = new int[term.size()];
  int level = 0;
  for (std::string::size_type i = 0; i < term.size(); ++i) {
    char c = term[i];
    if (c == ')') {
      --level;
      levels[i] = level;
    } else {
      levels[i] = level;
      if (c == '(') ++level;
    }
  }
  if (level != 0) {
    delete[] levels;
    return nullptr;
  }
  return levels;
}

bool LogicBin::parse(std::string& term) {
  trim_inplace(term);
  if (term.empty()) return false;
  std::unique_ptr<int[]> levels(logic_parser_levels(term));
  if (!levels) return false;
  if (layer() > maxDepth) {
    tooDeep = true;
    return false;
  }

  // Strip one enclosing pair, never more: ((a)) keeps its inner pair.
  if (term[0] == '(') {
    std::string::size_type close = 1;
    while (close < term.size() && levels[close] != 0) ++close;
    if (close == term.size() - 1 && term[close] == ')') {
      term = term.substr(1, term.size() - 2);
      levels.reset(logic_parser_levels(term));
    }
  }

  // A successful parse replaces whatever this node held before.
  delete left;
  delete right;
  left = right = nullptr;
  name.clear();

  for (char o : ops) {
    for (std::string::size_type i = term.size(); i-- > 0;) {
      if (levels[i] > 0 || term[i] != o) continue;
      std::string leftText = term.substr(0, i);
      std::string rightText = term.substr(i + 1);
      trim_inplace(leftText);
      trim_inplace(rightText);
      op = o;
      if (!leftText.empty()) left = new LogicBin(leftText, this);
      if (!rightText.empty() && !(left && left->tooDeep)) right = new LogicBin(rightText, this);
      if ((left && left->tooDeep) || (right && right->tooDeep)) {
        delete left;
        delete right;
        left = right = nullptr;
        op = 0;
        tooDeep = true;
        return false;
      }
      return true;
    }
  }
  op = 0;
  name = term;
  return true;
}

bool LogicBin::eval(std::map<std::string, bool>& values) {
  bool l = left ? left->eval(values) : false;
  bool r = right ? right->eval(values) : false;
  switch (op) {
    case 0: {
      auto it = values.find(name);
      return it != values.end() && it->second;
    }
    case opNOT:
      return !r;
    case opAND:
      return l && r;
    case opXOR:
      return l != r;
    case opOR:
      return l || r;
    default:
      return false;
  }
}

std::string LogicBin::parseErrorText(const std::string& term) {
  std::string shown = term;
  trim_inplace(shown);
  if (shown.empty()) return "";
  const std::string::size_type maxShown = 60;
  if (shown.size() > maxShown) shown = shown.substr(0, maxShown) + " ...";
  return "Der logische Term \"" + shown +
         "\" kann nicht gelesen werden: Klammern nicht ausgeglichen oder zu tief verschachtelt.";
}

bool LogicBin::eval(std::string term, std::map<std::string, bool>& values, std::string& error) {
  std::string none;
  LogicBin root(none, nullptr);
  std::string text = term;
  if (!root.parse(text)) error = parseErrorText(term);
  return root.eval(values);
}

int LogicBin::depth() {
  int l = left ? left->depth() + 1 : 0;
  int r = right ? right->depth() + 1 : 0;
  return l > r ? l : r;
}

int LogicBin::layer() {
  int n = 0;
  for (LogicBin* p = parent; p; p = p->parent) ++n;
  return n;
}
