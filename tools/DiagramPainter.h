// Paints recorded lines as square-wave traces, one above the other.
#pragma once

#include <cairomm/context.h>

#include "tools/DiagramLine.h"

class DiagramPainter {
 public:
  explicit DiagramPainter(const DiagramLines& lines);

  // The whole diagram for a surface of width × height pixels. Only what lies inside the
  // context's clip is computed: lines outside it are skipped, and so are the points of a trace
  // left or right of it.
  void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const;

  static const char* const hintFirst;
  static const char* const hintSecond;

 private:
  void drawHint(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const;
  // One trace with its baseline at y; x = time * scale + x0, ending at x = end.
  void drawTrace(const Cairo::RefPtr<Cairo::Context>& cr, const DiagramLine& line, double y,
                 double x0, double scale, double end, double clipLeft, double clipRight) const;

  const DiagramLines& lines;
};
