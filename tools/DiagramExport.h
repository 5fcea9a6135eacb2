// The recorded lines of a pulse diagram as CSV table, plain text list or PNG picture.
#pragma once

#include <string>

#include "tools/DiagramLine.h"

class DiagramExport {
 public:
  explicit DiagramExport(const DiagramLines& lines);

  // A header, then one row per distinct time: each line's value at that time, or its value in
  // the row before when it has no point there (0 in the first row).
  std::string csv() const;
  // Each line's kind and name, followed by one line per point.
  std::string text() const;

  // Replaces the file at path by content, or makes it; a failed or killed write leaves the old
  // file whole. False when the file could not be written in full.
  static bool writeFile(const std::string& path, const std::string& content);
  // The painted diagram as a 24-bit RGB PNG picture of width × height pixels; false when it
  // could not be written.
  bool writePng(const std::string& path, int width, int height) const;

 private:
  const DiagramLines& lines;
};
