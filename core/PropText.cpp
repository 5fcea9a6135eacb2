#include "core/PropText.h"

#include <cctype>
#include <limits>
#include <locale>
#include <sstream>

std::string PropText::fromInt(int v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << v;
  return os.str();
}

std::string PropText::fromDouble(double v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  // Six significant digits: 3.14159265 is written as "3.14159", so a value read back may differ
  // from the one stored.
  os.precision(6);
  os << v;
  return os.str();
}

std::string PropText::fromBool(bool v) { return v ? "true" : "false"; }

static size_t skipBlanks(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

int PropText::toInt(const std::string& text) {
  size_t i = skipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long v = 0;
  // The limit on the magnitude is one larger for negatives, 2147483648, so "-2147483648" reads
  // exactly; it is held in long long because it does not fit in int.
  const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
  for (; i < text.size() && isDigit(text[i]); ++i) {
    // Once v reaches the limit it stops growing, so "99999999999" gives 2147483647 however many
    // digits follow.
    if (v < limit) v = v * 10 + (text[i] - '0');
    if (v > limit) v = limit;
  }
  return static_cast<int>(negative ? -v : v);
}

double PropText::toDouble(const std::string& text) {
  size_t start = skipBlanks(text);
  size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  // A sign or point alone, as in "-.", has no digits and gives 0.
  if (digits == 0) return 0.0;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      // Only here is the exponent taken in: for "2e" or "2e+" it is left out and 2 is read.
      i = j;
    }
  }
  std::istringstream is(text.substr(start, i - start));
  is.imbue(std::locale::classic());
  double v = 0.0;
  is >> v;
  // Out of range: the stream gives the largest finite value (or zero) with failbit set.
  if (is.fail() && v != 0.0 && (v > 1.0 || v < -1.0)) {
    return v > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  }
  return v;
}

bool PropText::toBool(const std::string& text) {
  return text == "true" || text == "True" || text == "TRUE";
}
