#include "model/LogicParser.h"

#include <memory>
#include <vector>

#include "core/Helpers.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The nodes from n down its left operands, n first.
std::vector<LogicBin*> leftSpine(LogicBin* n) {
  std::vector<LogicBin*> spine;
  for (; n; n = n->left) spine.push_back(n);
  return spine;
}

}  // namespace

LogicBin::LogicBin(std::string& term, LogicBin* parent) : LogicBin(term, parent, 0) {}

LogicBin::LogicBin(std::string& term, LogicBin* parent, int nesting)
    : left(nullptr), right(nullptr), parent(parent), op(0), nesting(nesting) {
  parse(term);
}

LogicBin::LogicBin(LogicBin* parent, int nesting)
    : left(nullptr), right(nullptr), parent(parent), op(0), nesting(nesting) {}

LogicBin::~LogicBin() { clear(); }

void LogicBin::clear() {
  // A long chain hangs on the left; it is taken down in a loop, not by recursion.
  LogicBin* l = left;
  while (l) {
    LogicBin* next = l->left;
    l->left = nullptr;
    delete l;
    l = next;
  }
  left = nullptr;
  delete right;
  right = nullptr;
  op = 0;
  name.clear();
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
  typedef std::string::size_type Pos;
  const Pos none = std::string::npos;
  trim_inplace(term);
  if (term.empty()) return false;
  std::unique_ptr<int[]> levels(logic_parser_levels(term));
  if (!levels) return false;
  if (nesting > maxDepth) {
    tooDeep = true;
    return false;
  }

  // Strip one enclosing pair, never more: ((a)) keeps its inner pair.
  if (term[0] == '(') {
    Pos close = 1;
    while (close < term.size() && levels[close] != 0) ++close;
    if (close == term.size() - 1 && term[close] == ')') {
      term = term.substr(1, term.size() - 2);
      levels.reset(logic_parser_levels(term));
    }
  }

  // A successful parse replaces whatever this node held before.
  clear();

  // Each pass builds one node of the left chain on text[begin, end). That range is always
  // balanced and starts at level 0, so the levels of the whole text hold for it.
  const std::string* text = &term;
  std::string own;  // the text of a left operand that lost its enclosing pair
  std::unique_ptr<int[]> ownLevels;
  const int* lv = levels.get();
  Pos begin = 0, end = term.size();
  // Operators before ops[k] are absent from the range, and ops[k] from position from onwards.
  size_t k = 0;
  Pos from = end;
  LogicBin* node = this;
  int level = nesting;
  for (;;) {
    Pos at = none;
    for (; k < sizeof(ops); ++k, from = end) {
      for (Pos i = from; i-- > begin;) {
        if (lv[i] <= 0 && (*text)[i] == ops[k]) {
          at = i;
          break;
        }
      }
      if (at != none) break;
    }
    if (at == none) {
      node->op = 0;
      node->name = text->substr(begin, end - begin);
      return true;
    }
    node->op = ops[k];

    Pos rightBegin = at + 1, rightEnd = end;
    while (rightBegin < rightEnd && isBlank((*text)[rightBegin])) ++rightBegin;
    while (rightEnd > rightBegin && isBlank((*text)[rightEnd - 1])) --rightEnd;
    if (rightBegin < rightEnd) {
      std::string rightText = text->substr(rightBegin, rightEnd - rightBegin);
      node->right = new LogicBin(rightText, node, level + 1);
      if (node->right->tooDeep) break;
    }

    Pos leftBegin = begin, leftEnd = at;
    while (leftBegin < leftEnd && isBlank((*text)[leftBegin])) ++leftBegin;
    while (leftEnd > leftBegin && isBlank((*text)[leftEnd - 1])) --leftEnd;
    if (leftBegin == leftEnd) return true;
    if (node->op == opNOT) ++level;
    if (level > maxDepth) break;
    node->left = new LogicBin(node, level);
    // The text before the operator balances exactly when the operator stands at level 0;
    // otherwise the left operand stays an empty leaf, as its own parse would leave it.
    if (lv[at] != 0) return true;
    node = node->left;
    begin = leftBegin;
    end = leftEnd;
    from = end;

    if ((*text)[begin] == '(') {
      Pos close = begin + 1;
      while (close < end && lv[close] != 0) ++close;
      if (close == end - 1 && (*text)[close] == ')') {
        std::string inner = text->substr(begin + 1, end - begin - 2);
        own.swap(inner);
        text = &own;
        ownLevels.reset(logic_parser_levels(own));
        lv = ownLevels.get();
        begin = 0;
        end = own.size();
        k = 0;
        from = end;
        if (++level > maxDepth) break;
      }
    }
  }
  clear();
  tooDeep = true;
  return false;
}

bool LogicBin::combine(bool l, bool r, std::map<std::string, bool>& values) const {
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

bool LogicBin::eval(std::map<std::string, bool>& values) {
  if (!left) return combine(false, right ? right->eval(values) : false, values);
  // Up the left chain from its deepest node, each node's left value the one before.
  std::vector<LogicBin*> spine = leftSpine(this);
  bool value = false;
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    LogicBin* n = *it;
    const bool l = n->left ? value : false;
    const bool r = n->right ? n->right->eval(values) : false;
    value = n->combine(l, r, values);
  }
  return value;
}

std::string LogicBin::parseErrorText(const std::string& term, const std::string& reason) {
  std::string shown = term;
  trim_inplace(shown);
  if (shown.empty()) return "";
  const std::string::size_type maxShown = 60;
  if (shown.size() > maxShown) shown = shown.substr(0, maxShown) + " ...";
  return "Der logische Term \"" + shown + "\" kann nicht gelesen werden: " + reason + ".";
}

bool LogicBin::eval(std::string term, std::map<std::string, bool>& values, std::string& error) {
  std::string none;
  LogicBin root(none, nullptr);
  std::string text = term;
  if (!root.parse(text)) error = parseErrorText(term);
  return root.eval(values);
}

int LogicBin::depth() {
  std::vector<LogicBin*> spine = leftSpine(this);
  int d = 0;  // of the left operand of the node at hand
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    LogicBin* n = *it;
    const int l = n->left ? d + 1 : 0;
    const int r = n->right ? n->right->depth() + 1 : 0;
    d = l > r ? l : r;
  }
  return d;
}

int LogicBin::layer() {
  int n = 0;
  for (LogicBin* p = parent; p; p = p->parent) ++n;
  return n;
}
