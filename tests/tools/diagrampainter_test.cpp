// Drawing of the pulse diagram into image surfaces: the hint, the label column, the time scale,
// and that the shortcuts for dense and clipped drawing leave the picture as a plain drawing of
// every point paints it.
#include <gtest/gtest.h>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/DiagramPainter.h"

namespace {

using Surface = Cairo::RefPtr<Cairo::ImageSurface>;

// Reads the channels of an RGB24 surface, 4 bytes per pixel in B, G, R, unused order. The surface
// must already be flushed, which paint does.
struct Picture {
  Surface surface;
  int r(int x, int y) const { return at(x, y)[2]; }
  int g(int x, int y) const { return at(x, y)[1]; }
  int b(int x, int y) const { return at(x, y)[0]; }
  const unsigned char* at(int x, int y) const {
    return surface->get_data() + y * surface->get_stride() + x * 4;
  }
};

// clip: x, y, width, height; none when width is 0.
Picture paint(const DiagramLines& lines, int w, int h, std::vector<double> clip = {0, 0, 0, 0}) {
  // The context is made in an inner scope so it is destroyed before the flush. The clip is set
  // before draw, so only the clip can be painted.
  Surface s = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
  {
    Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(s);
    if (clip[2] > 0) {
      cr->rectangle(clip[0], clip[1], clip[2], clip[3]);
      cr->clip();
    }
    DiagramPainter(lines).draw(cr, w, h);
  }
  s->flush();
  return {s};
}

void addLine(DiagramLines& lines, IO_TYPE type, const std::string& name,
             std::vector<DiagramPoint> points) {
  lines.push_back(std::unique_ptr<DiagramLine>(new DiagramLine{std::move(points), name, type}));
}

// The diagram as the plain rule draws it: every point of a trace a step.
void referencePaint(const Cairo::RefPtr<Cairo::Context>& cr, const DiagramLines& lines, int w,
                    int h) {
  // Background 0.1 grey, then a label column at least 20 px wide at font size 12. The span is at
  // least 5000 µs or the last point's time. The scale makes traces run from label + 10 to 10 px
  // before the right edge.
  cr->set_source_rgb(0.1, 0.1, 0.1);
  cr->rectangle(0, 0, w, h);
  cr->fill();
  cr->set_font_size(12);
  int label = 20;
  for (const auto& l : lines) {
    Cairo::TextExtents e;
    cr->get_text_extents(l->name, e);
    if (e.width > label) label = static_cast<int>(e.width);
  }
  std::int64_t span = 5000;
  // Reads points.back(), so every line passed here needs at least one point.
  for (const auto& l : lines) span = std::max(span, l->points.back().time);
  // With w = 800 and label 20, scale = 760 / span and x0 = 30.
  const double scale = (w - (label + 20)) / double(span), x0 = label + 10;
  cr->set_line_width(3);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Baselines are 30 px apart from 40. A high level is drawn 20 px above its baseline.
    const double y = 40 + 30.0 * k;
    cr->set_source_rgb(0.2, 0.2, 0.2);
    // The negative height makes the band grow upward, from y + 3.33 to y - 23.33, around both
    // levels of the trace.
    cr->rectangle(label + 7, y + 10.0 / 3, w - label - 14, -80.0 / 3);
    cr->fill();
    cr->set_source_rgb(0.5, 0.9, 0.5);
    Cairo::TextExtents e;
    cr->get_text_extents(lines[k]->name, e);
    cr->move_to(x0 - e.width - 5, y);
    cr->show_text(lines[k]->name);
    cr->move_to(x0, y);
    bool level = false;
    for (const DiagramPoint& p : lines[k]->points) {
      const double x = p.time * scale + x0;
      // Each point first continues the old level to its x, then jumps vertically to the new level.
      // A rise at x = 100 on baseline 40 runs (…, 40) → (100, 40) → (100, 20).
      cr->line_to(x, level ? y - 20 : y);
      level = p.value;
      cr->line_to(x, level ? y - 20 : y);
    }
    // Holds the last level out to the end of the span.
    cr->line_to(span * scale + x0, level ? y - 20 : y);
    cr->stroke();
  }
}

// Pixels whose green differs by more than a faint edge shade.
int differingPixels(const Picture& a, const Picture& b, int w, int h) {
  // Only green is compared. The threshold of 40 lets antialiased edge shades differ, while a
  // missing or extra trace pixel does not pass.
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::abs(a.g(x, y) - b.g(x, y)) > 40) ++n;
  return n;
}

int tracePixels(const Picture& p, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p.g(x, y) > 200) ++n;
  return n;
}

TEST(DiagramPainterTest, WithoutLinesOnlyTheCentredHintIsShown) {
  const DiagramLines none;
  const Picture p = paint(none, 600, 300);
  int above = 0, below = 0, left = 600, right = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 600; ++x) {
      const int v = p.g(x, y);
      // 25 is the background, 0.1 × 255. Every other pixel belongs to the hint.
      if (v == 25) continue;
      ASSERT_EQ(p.r(x, y), v);  // grey only
      ASSERT_EQ(p.b(x, y), v);
      (y < 150 ? above : below)++;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_GT(above, 200);
  EXPECT_GT(below, 200);
  // The midpoint of the inked columns must lie within 4 px of column 300.
  EXPECT_LT(std::abs((left + right) / 2 - 300), 4);  // both lines centred
}

TEST(DiagramPainterTest, LabelColumnAndTimeScale) {
  struct Case {
    const char* what;
    std::string name;
    std::int64_t last;  // time of the last point; the span is at least 5000 µs
  };
  for (const Case& c : std::vector<Case>{{"short name, short recording", "a", 1000},
                                         {"short name, long recording", "a", 2000000},
                                         {"long name", "ein_sehr_langer_signalname", 1000}}) {
    SCOPED_TRACE(c.what);
    DiagramLines lines;
    // High from a quarter of the span to half of it.
    const std::int64_t span = std::max<std::int64_t>(5000, c.last);
    addLine(lines, IO_INPUT, c.name, {{span / 4, true}, {span / 2, false}, {c.last, false}});
    const Picture p = paint(lines, 600, 60);

    // A 1×1 surface is enough: it only measures the name at the painter's font size to predict the
    // label width.
    Surface probe = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 1, 1);
    Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(probe);
    cr->set_font_size(12);
    Cairo::TextExtents e;
    cr->get_text_extents(c.name, e);
    const int label = std::max(20, static_cast<int>(e.width));
    // For "a" the label is 20, so x0 = 30 and scale = 560 / 5000 = 0.112. That puts rise at 30 +
    // 140 = 170 and fall at 30 + 280 = 310.
    const double x0 = label + 10, scale = (600 - (label + 20)) / double(span);

    // The band starts at label + 7 (row 25 lies above the glyphs).
    int bandLeft = 0;
    while (bandLeft < 600 && p.g(bandLeft, 25) != 51) ++bandLeft;
    EXPECT_NEAR(label + 7, bandLeft, 1);
    // Low, high, low again, up to 10 px before the right edge.
    const int rise = static_cast<int>(x0 + scale * span / 4);
    const int fall = static_cast<int>(x0 + scale * span / 2);
    EXPECT_EQ(230, p.g(static_cast<int>(x0) + 4, 40));
    EXPECT_EQ(230, p.g((rise + fall) / 2, 20));
    EXPECT_EQ(51, p.g((rise + fall) / 2, 40));
    // Column 588 is just inside the trace end at 590, and 593 is past it on background.
    EXPECT_EQ(230, p.g(588, 40));
    EXPECT_EQ(25, p.g(593, 40));
    EXPECT_EQ(230, p.g(rise, 30));  // the rising edge
    EXPECT_EQ(230, p.g(fall, 30));  // the falling edge
  }
}

TEST(DiagramPainterTest, DenseTracesLookAsWhenEveryPointIsDrawn) {
  // A fixed seed keeps the random traces, and so the result, the same on every run.
  std::mt19937 random(7);
  struct Case {
    const char* what;
    int points;
    int meanGap;  // µs between two points
  };
  const std::vector<Case> cases = {
      {"sparse", 40, 20000}, {"about one per pixel", 2000, 400}, {"many per pixel", 200000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiagramLines lines;
    for (int k = 0; k < 4; ++k) {
      std::vector<DiagramPoint> points;
      std::int64_t t = 0;
      bool v = false;
      for (int i = 0; i < c.points; ++i) {
        // Gaps run from 1 to 2 × meanGap, so times strictly increase and the mean gap is about
        // meanGap.
        t += 1 + random() % (2 * c.meanGap);
        if (random() % 3) v = !v;  // some samples repeat the level, as multi-bit pins do
        points.push_back({t, v});
      }
      addLine(lines, IO_INPUT, "s" + std::to_string(k), points);
    }
    const int w = 800, h = 160;
    const Picture fast = paint(lines, w, h);

    Surface s = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
    {
      Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(s);
      referencePaint(cr, lines, w, h);
    }
    s->flush();
    const Picture plain{s};
    const int ink = tracePixels(plain, w, h);
    // At least 1000 trace pixels, so ink / 1000 allows at least one differing pixel.
    ASSERT_GT(ink, 1000);
    EXPECT_LT(differingPixels(fast, plain, w, h), ink / 1000) << "of " << ink;
  }
}

TEST(DiagramPainterTest, AClippedDrawingPaintsTheClipAsTheFullOne) {
  DiagramLines lines;
  std::vector<DiagramPoint> points;
  // Times 0 to 110963 µs, with the level flipping every 7 points, so many edges share a pixel
  // column.
  for (int i = 0; i < 3000; ++i) points.push_back({i * 37LL, (i / 7) % 2 == 1});
  for (int k = 0; k < 12; ++k)
    addLine(lines, k % 2 ? IO_OUTPUT : IO_INPUT, "p" + std::to_string(k), points);
  // 13 rows of 30 px leave room below the twelfth baseline at 370.
  const int w = 700, h = 13 * 30;
  const Picture full = paint(lines, w, h);
  for (const std::vector<double>& clip : std::vector<std::vector<double>>{
           {0, 100, 700, 60}, {300, 0, 50, 390}, {413, 171, 97, 133}, {0, 0, 700, 390}}) {
    SCOPED_TRACE(std::to_string(clip[0]) + "," + std::to_string(clip[1]));
    const Picture part = paint(lines, w, h, clip);
    int worst = 0;
    // Every channel inside the clip must match the unclipped drawing within 2. Pixels outside the
    // clip are not checked.
    for (int y = int(clip[1]); y < int(clip[1] + clip[3]); ++y)
      for (int x = int(clip[0]); x < int(clip[0] + clip[2]); ++x)
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(full.at(x, y)[c] - part.at(x, y)[c]));
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
