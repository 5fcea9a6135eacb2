#include "tools/DiagramPainter.h"

#include <algorithm>
#include <cmath>

const char* const DiagramPainter::hintFirst = "Klicken Sie Aufzeichnung starten,";
const char* const DiagramPainter::hintSecond = "um Signale aufzuzeichnen.";

namespace {

const double kLineGap = 30;
const double kFirstBaseline = 40;
const double kHigh = 20;
// The shortest span the time axis shows, in microseconds.
const std::int64_t kMinSpan = 5000;

}  // namespace

DiagramPainter::DiagramPainter(const DiagramLines& lines) : lines(lines) {}

void DiagramPainter::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const {
  cr->set_source_rgb(0.1, 0.1, 0.1);
  cr->rectangle(0, 0, width, height);
  cr->fill();
  if (lines.empty()) {
    drawHint(cr, width, height);
    return;
  }

  cr->set_font_size(12);
  int labelWidth = 20;
  for (const auto& line : lines) {
    Cairo::TextExtents e;
    cr->get_text_extents(line->name, e);
    if (e.width > labelWidth) labelWidth = static_cast<int>(e.width);
  }
  std::int64_t span = kMinSpan;
  for (const auto& line : lines)
    if (!line->points.empty()) span = std::max(span, line->points.back().time);
  const double scale = (width - (labelWidth + 20)) / static_cast<double>(span);
  const double x0 = labelWidth + 10;
  const double end = span * scale + x0;
  cr->set_line_width(3);

  double clipLeft, clipTop, clipRight, clipBottom;
  cr->get_clip_extents(clipLeft, clipTop, clipRight, clipBottom);

  for (std::size_t k = 0; k < lines.size(); ++k) {
    const DiagramLine& line = *lines[k];
    const double y = kFirstBaseline + kLineGap * k;
    // Band, label and trace all lie between y - 24 and y + 4.
    if (y + 4 < clipTop) continue;
    if (y - 24 > clipBottom) break;

    cr->set_source_rgb(0.2, 0.2, 0.2);
    cr->rectangle(labelWidth + 7, y + 10.0 / 3, width - labelWidth - 14, -80.0 / 3);
    cr->fill();

    if (line.type == IO_INPUT)
      cr->set_source_rgb(0.5, 0.9, 0.5);
    else
      cr->set_source_rgb(0.9, 0.5, 0.9);
    Cairo::TextExtents e;
    cr->get_text_extents(line.name, e);
    cr->move_to(x0, y);
    cr->rel_move_to(-(e.width + 5), 0);
    cr->show_text(line.name);

    drawTrace(cr, line, y, x0, scale, end, clipLeft, clipRight);
    cr->stroke();
  }
}

void DiagramPainter::drawHint(const Cairo::RefPtr<Cairo::Context>& cr, int width,
                              int height) const {
  cr->set_source_rgb(0.6, 0.6, 0.6);
  cr->set_font_size(24);
  const int middle = height / 2;
  Cairo::TextExtents e;
  cr->get_text_extents(hintFirst, e);
  cr->move_to((width - e.width) * 0.5, middle + e.y_bearing);
  cr->show_text(hintFirst);
  cr->get_text_extents(hintSecond, e);
  cr->move_to((width - e.width) * 0.5, middle - e.y_bearing);
  cr->show_text(hintSecond);
}

// A change draws a vertical edge over the full height of the trace, so the changes within one
// pixel column together draw no more than an edge at the first and one at the last of them.
void DiagramPainter::drawTrace(const Cairo::RefPtr<Cairo::Context>& cr, const DiagramLine& line,
                               double y, double x0, double scale, double end, double clipLeft,
                               double clipRight) const {
  const std::vector<DiagramPoint>& points = line.points;
  auto levelY = [y](bool high) { return high ? y - kHigh : y; };
  const double margin = 3;  // beyond half the line width

  auto first = points.begin();
  bool level = false;
  double pathX = x0;
  if (clipLeft - margin > x0 && scale > 0) {
    const double from = (clipLeft - margin - x0) / scale;
    first = std::lower_bound(points.begin(), points.end(), from,
                             [](const DiagramPoint& p, double t) { return p.time < t; });
    if (first != points.begin()) {
      level = (first - 1)->value;
      pathX = clipLeft - margin;
    }
  }
  cr->move_to(pathX, levelY(level));

  bool pathLevel = level;   // the level at the path's current point (pathX)
  double column = -1e300;   // pixel column of the last edge drawn
  double lastX = pathX;     // the last change in that column
  // Closes the column: an edge at its last change, then on at the level it left with.
  auto closeColumn = [&](bool levelNow) {
    if (lastX > pathX) {
      cr->line_to(lastX, levelY(pathLevel));
      cr->line_to(lastX, levelY(!pathLevel));
      pathLevel = !pathLevel;
      pathX = lastX;
    }
    if (pathLevel != levelNow) {
      cr->line_to(pathX, levelY(levelNow));
      pathLevel = levelNow;
    }
  };
  for (auto it = first; it != points.end(); ++it) {
    if (it->value == level) continue;
    const double x = it->time * scale + x0;
    if (x > clipRight + margin) {
      end = x;
      break;
    }
    const bool before = level;
    level = it->value;
    const double col = std::floor(x);
    if (col == column) {
      lastX = x;
      continue;
    }
    closeColumn(before);
    cr->line_to(x, levelY(before));
    cr->line_to(x, levelY(level));
    pathX = lastX = x;
    pathLevel = level;
    column = col;
  }
  closeColumn(level);
  cr->line_to(end, levelY(level));
}
