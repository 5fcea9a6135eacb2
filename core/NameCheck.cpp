/*
 * Rejects empty, dot-led, slash- or NUL-holding names before they join a path.
 */
#include "core/NameCheck.h"

bool isPlainName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}
