// Locale-independent text form of property values (point as decimal separator, no grouping).
#pragma once

#include <string>

class PropText {
 public:
  static std::string fromInt(int v);
  // General format, six significant digits ("0.5", "1", "1e+06", "1e-05").
  static std::string fromDouble(double v);
  static std::string fromBool(bool v);

  // Leading blanks, optional sign, longest digit run; no digits give 0, overflow the nearest limit.
  static int toInt(const std::string& text);
  // Leading blanks, longest decimal-number prefix; none gives 0, overflow the largest finite double.
  static double toDouble(const std::string& text);
  // True only for exactly "true", "True" or "TRUE".
  static bool toBool(const std::string& text);
};
