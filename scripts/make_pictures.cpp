// Draws every picture of the data folder: LED lamps, palette icons, move icons and window icons.
// Build and run from the repository root:
//   g++ -std=c++17 -O1 scripts/make_pictures.cpp -o /tmp/make_pictures $(pkg-config --cflags --libs cairomm-1.0)
//   /tmp/make_pictures data
// The pictures are committed; run it again only after changing a drawing.
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>

namespace {

using Ctx = Cairo::RefPtr<Cairo::Context>;

// Colour components lie in 0..1, the range Cairo takes.
struct Rgb {
  double r, g, b;
};

const Rgb kRed{0.8, 0, 0};
const Rgb kDark{0.1, 0.1, 0.1};
const Rgb kBody{1, 1, 1};
const Rgb kTitle{0.8, 0.8, 0.8};
const Rgb kStrip{0.9, 0.9, 0.8};
const Rgb kSegment{0, 1, 0.7};

// All pictures are written under this folder. main may replace it with its first argument. Nothing
// here creates the folder itself, only its "led" subfolder.
std::string outDir = "data";

void set(const Ctx& c, const Rgb& k, double a = 1.0) { c->set_source_rgba(k.r, k.g, k.b, a); }

// Each picture gets a new transparent ARGB surface of w by h pixels, so transforms and colours
// never carry over between pictures. The name may contain a subfolder, which must already exist.
void save(const std::string& name, int w, int h, const std::function<void(const Ctx&)>& draw) {
  auto s = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto c = Cairo::Context::create(s);
  draw(c);
  // Pending drawing is flushed to the surface before it is encoded as PNG.
  s->flush();
  s->write_to_png(outDir + "/" + name);
  std::cout << name << "\n";
}

// A 1-pixel line is crisp only on half-pixel coordinates, which is why callers pass values such as
// 12.5.
void line(const Ctx& c, double x1, double y1, double x2, double y2, const Rgb& k, double w = 1) {
  c->set_line_width(w);
  set(c, k);
  c->move_to(x1, y1);
  c->line_to(x2, y2);
  c->stroke();
}

void rect(const Ctx& c, double x, double y, double w, double h, const Rgb& fill, const Rgb& border) {
  c->rectangle(x, y, w, h);
  set(c, fill);
  c->fill_preserve();
  c->set_line_width(1);
  set(c, border);
  c->stroke();
}

// Centres the ink box of t on (cx, cy) rather than the baseline. Subtracting half the extents and
// the bearing gives the text origin, and rounding puts that origin on a whole pixel.
void text(const Ctx& c, const std::string& t, double cx, double cy, double size, const Rgb& k,
          bool bold = true) {
  c->select_font_face("DejaVu Sans", Cairo::FONT_SLANT_NORMAL,
                      bold ? Cairo::FONT_WEIGHT_BOLD : Cairo::FONT_WEIGHT_NORMAL);
  c->set_font_size(size);
  Cairo::TextExtents e;
  c->get_text_extents(t, e);
  set(c, k);
  c->move_to(std::round(cx - e.width / 2 - e.x_bearing), std::round(cy - e.height / 2 - e.y_bearing));
  c->show_text(t);
}

// ---- LED lamps, 50 by 50, lamp centred at (25, 24) as the LED face expects ----

void lamp(const Ctx& c, Rgb k, bool lit) {
  // The centre is (25, 24), as the LED face expects. The radii are 24 for the glow, 18 for the
  // rim, 15.5 for the dark ring and 14.5 for the dome, all inside 50 by 50.
  const double cx = 25, cy = 24;
  // Only lit lamps get a glow, fading from radius 14 to fully transparent at 24, the picture's
  // edge.
  if (lit) {
    auto glow = Cairo::RadialGradient::create(cx, cy, 14, cx, cy, 24);
    glow->add_color_stop_rgba(0, k.r, k.g, k.b, 0.55);
    glow->add_color_stop_rgba(1, k.r, k.g, k.b, 0);
    c->set_source(glow);
    c->arc(cx, cy, 24, 0, 2 * M_PI);
    c->fill();
  }
  // metal rim
  auto rim = Cairo::LinearGradient::create(cx - 18, cy - 18, cx + 18, cy + 18);
  rim->add_color_stop_rgb(0, 0.75, 0.75, 0.75);
  rim->add_color_stop_rgb(1, 0.25, 0.25, 0.25);
  c->set_source(rim);
  c->arc(cx, cy, 18, 0, 2 * M_PI);
  c->fill();
  c->set_source_rgb(0.15, 0.15, 0.15);
  c->arc(cx, cy, 15.5, 0, 2 * M_PI);
  c->fill();
  // dome
  Rgb base = lit ? k : Rgb{0.3 + 0.25 * k.r, 0.3 + 0.25 * k.g, 0.3 + 0.25 * k.b};
  Rgb edge = lit ? Rgb{k.r * 0.7, k.g * 0.7, k.b * 0.7} : Rgb{0.18, 0.18, 0.18};
  Rgb hot = lit ? Rgb{0.5 + 0.5 * k.r, 0.5 + 0.5 * k.g, 0.5 + 0.5 * k.b} : Rgb{0.55, 0.55, 0.55};
  // The gradient's inner circle is shifted up and left by (4, 5), so the brightest spot sits
  // towards the highlight.
  auto dome = Cairo::RadialGradient::create(cx - 4, cy - 5, 1, cx, cy, 15);
  dome->add_color_stop_rgb(0, hot.r, hot.g, hot.b);
  dome->add_color_stop_rgb(0.55, base.r, base.g, base.b);
  dome->add_color_stop_rgb(1, edge.r, edge.g, edge.b);
  c->set_source(dome);
  c->arc(cx, cy, 14.5, 0, 2 * M_PI);
  c->fill();
  // highlight
  c->save();
  c->translate(cx - 5, cy - 7);
  c->scale(6, 3.5);
  c->arc(0, 0, 1, 0, 2 * M_PI);
  c->restore();
  c->set_source_rgba(1, 1, 1, lit ? 0.7 : 0.35);
  c->fill();
}

void leds() {
  // The result is not checked; a folder that already exists is left as it is.
  mkdir((outDir + "/led").c_str(), 0755);
  struct L {
    const char* name;
    Rgb k;
  } list[] = {{"red", {1, 0.05, 0.05}},  {"yellow", {1, 0.9, 0.1}}, {"blue", {0.15, 0.35, 1}},
              {"purple", {0.75, 0.1, 1}}, {"orange", {1, 0.5, 0.05}}, {"green", {0.1, 0.85, 0.1}},
              {"bin", {1, 1, 0.88}}};
  // Draws one lit lamp per colour as led/rled-<name>.png, then a single unlit lamp in grey.
  for (auto& l : list)
    save(std::string("led/rled-") + l.name + ".png", 50, 50, [&](const Ctx& c) { lamp(c, l.k, true); });
  save("led/rled-off.png", 50, 50, [](const Ctx& c) { lamp(c, {0.3, 0.3, 0.3}, false); });
}

// ---- palette icons, 24 by 24 ----

void gateBox(const Ctx& c, const std::string& sym, int inputs, bool neg) {
  // A single input sits at y 12.5. Two inputs sit at 7.5 in red and 16.5 in dark.
  if (inputs == 1) {
    line(c, 1, 12.5, 6, 12.5, kDark);
  } else {
    line(c, 1, 7.5, 6, 7.5, kRed);
    line(c, 1, 16.5, 6, 16.5, kDark);
  }
  // A negated output starts at 21.5, right of the bubble; a plain output starts at the box edge at
  // 17.
  if (neg)
    line(c, 21.5, 12.5, 24, 12.5, kDark);
  else
    line(c, 17, 12.5, 23, 12.5, kRed);
  rect(c, 6.5, 2.5, 11, 19, kBody, kDark);
  // sym.size() counts bytes, so "=1" and any multi-byte symbol get the smaller size 6.5 to fit the
  // 11-pixel box.
  text(c, sym, 12, 12, sym.size() > 1 ? 6.5 : 9, kDark);
  // The bubble is drawn last and filled white, so it covers the box's right edge.
  if (neg) {
    c->arc(19.5, 12.5, 2.2, 0, 2 * M_PI);
    set(c, kBody);
    c->fill_preserve();
    set(c, kDark);
    c->set_line_width(1);
    c->stroke();
  }
}

// Each segment is a line between two corners of a 1-by-2 grid, scaled by s and placed at (x, y).
// Unlit segments are drawn dim rather than left out.
void segments(const Ctx& c, double x, double y, double s, bool on[7], double lw) {
  // top, middle, bottom, upper left, lower left, upper right, lower right
  const double pts[7][4] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 2, 1, 2}, {0, 0, 0, 1},
                            {0, 1, 0, 2}, {1, 0, 1, 1}, {1, 1, 1, 2}};
  c->set_line_width(lw);
  // Round caps close the corners where segments meet. Butt caps are set back afterwards, so later
  // strokes in the same picture keep flat ends.
  c->set_line_cap(Cairo::LINE_CAP_ROUND);
  for (int i = 0; i < 7; ++i) {
    if (on[i])
      set(c, kSegment);
    else
      c->set_source_rgb(0.12, 0.25, 0.2);
    c->move_to(x + pts[i][0] * s, y + pts[i][1] * s);
    c->line_to(x + pts[i][2] * s, y + pts[i][3] * s);
    c->stroke();
  }
  c->set_line_cap(Cairo::LINE_CAP_BUTT);
}

void palette() {
  auto icon = [](const std::string& name, const std::function<void(const Ctx&)>& d) {
    save(name + ".png", 24, 24, d);
  };
  icon("and", [](const Ctx& c) { gateBox(c, "&", 2, false); });
  icon("or", [](const Ctx& c) { gateBox(c, "\u22651", 2, false); });
  icon("nand", [](const Ctx& c) { gateBox(c, "&", 2, true); });
  icon("nor", [](const Ctx& c) { gateBox(c, "\u22651", 2, true); });
  icon("xor", [](const Ctx& c) { gateBox(c, "=1", 2, false); });
  icon("not", [](const Ctx& c) { gateBox(c, "1", 1, true); });
  icon("node", [](const Ctx& c) {
    line(c, 1, 6.5, 12.5, 6.5, kRed);
    line(c, 12.5, 6, 12.5, 23, kRed);
    line(c, 12, 15.5, 23, 15.5, kRed);
    c->rectangle(9.5, 12.5, 6, 6);
    c->set_source_rgb(0.7, 0, 0);
    c->fill_preserve();
    c->set_source_rgb(0.4, 0.4, 0.4);
    c->set_line_width(1);
    c->stroke();
  });
  icon("adapter", [](const Ctx& c) {
    // Four wires enter at y 5.5, 9.5, 13.5 and 17.5 and leave packed one pixel apart at 10.5 to
    // 13.5, alternating red and dark.
    for (int i = 0; i < 4; ++i) line(c, 1, 5.5 + 4 * i, 9, 5.5 + 4 * i, i % 2 ? kDark : kRed);
    rect(c, 8.5, 2.5, 7, 19, kStrip, kDark);
    for (int i = 0; i < 4; ++i) line(c, 16, 10.5 + i, 23, 10.5 + i, i % 2 ? kDark : kRed);
  });
  icon("digit2", [](const Ctx& c) {
    c->rectangle(4, 1, 16, 22);
    c->set_source_rgb(0, 0, 0);
    c->fill();
    bool on[7] = {false, true, false, true, false, true, true};  // 4
    // With s = 9 the digit spans 9 by 18 pixels from (7.5, 4), inside the 16 by 22 black face.
    segments(c, 7.5, 4, 9, on, 2);
  });
  icon("digit", [](const Ctx& c) {
    c->rectangle(4, 1, 16, 22);
    c->set_source_rgb(0, 0, 0);
    c->fill();
    bool on[7] = {true, true, true, false, true, true, false};  // 2
    segments(c, 7.5, 4, 9, on, 2);
  });
  icon("letter", [](const Ctx& c) {
    c->rectangle(3, 1, 18, 22);
    c->set_source_rgb(0, 0, 0);
    c->fill();
    text(c, "A", 12, 12, 16, kSegment);
  });
  icon("clock", [](const Ctx& c) {
    rect(c, 1.5, 3.5, 21, 17, kBody, kDark);
    c->set_line_width(1.5);
    set(c, kRed);
    c->move_to(3, 16);
    c->line_to(7, 16);
    c->line_to(7, 8);
    c->line_to(12, 8);
    c->line_to(12, 16);
    c->line_to(17, 16);
    c->line_to(17, 8);
    c->line_to(21, 8);
    c->stroke();
  });
  icon("one", [](const Ctx& c) {
    rect(c, 2.5, 4.5, 14, 15, kBody, kDark);
    text(c, "1", 9.5, 12, 11, kRed);
    line(c, 17, 12.5, 23, 12.5, kRed);
  });
  icon("zero", [](const Ctx& c) {
    rect(c, 2.5, 4.5, 14, 15, kBody, kDark);
    text(c, "0", 9.5, 12, 11, kDark);
    line(c, 17, 12.5, 23, 12.5, kDark);
  });
  icon("switch", [](const Ctx& c) {
    rect(c, 1.5, 5.5, 17, 13, kBody, kDark);
    c->rectangle(5, 8, 11, 8);
    set(c, kRed);
    c->fill();
    text(c, "1", 10.5, 12, 7, kBody);
    line(c, 19, 12.5, 23, 12.5, kRed);
  });
  icon("led", [](const Ctx& c) {
    line(c, 0, 12.5, 5, 12.5, kRed, 2);
    c->save();
    // The 50-pixel lamp is halved, and the shift puts its centre (25, 24) at (12.5 - 0.5, 12 +
    // 0.5) = (12, 12.5), level with the wire.
    c->translate(-0.5, 0.5);
    c->scale(0.5, 0.5);
    c->translate(0, 0);
    lamp(c, {1, 0.05, 0.05}, true);
    c->restore();
  });
  icon("text", [](const Ctx& c) {
    c->rectangle(1.5, 4.5, 21, 15);
    c->set_source_rgb(0.7, 0.7, 0.7);
    c->set_line_width(1);
    c->stroke();
    text(c, "Abc", 12, 12, 9, {0, 0, 0});
  });
  icon("indicator", [](const Ctx& c) {
    line(c, 1, 12.5, 5, 12.5, kRed);
    rect(c, 4.5, 5.5, 18, 13, kBody, kDark);
    c->rectangle(7, 8, 7, 8);
    set(c, kDark);
    c->fill();
    c->rectangle(14, 8, 7, 8);
    set(c, kRed);
    c->fill();
    text(c, "0", 10.5, 12, 6, kBody);
    text(c, "1", 17.5, 12, 6, kBody);
  });
  icon("container", [](const Ctx& c) {
    rect(c, 2.5, 2.5, 19, 19, kBody, kDark);
    c->rectangle(3, 3, 18, 4);
    set(c, kTitle);
    c->fill();
    rect(c, 5.5, 9.5, 6, 5, kStrip, kDark);
    rect(c, 12.5, 14.5, 6, 5, kStrip, kDark);
    line(c, 11.5, 12, 15.5, 12, kRed);
    line(c, 15.5, 12, 15.5, 14.5, kRed);
  });
  icon("function", [](const Ctx& c) {
    line(c, 1, 7.5, 5, 7.5, kRed);
    line(c, 1, 16.5, 5, 16.5, kDark);
    line(c, 19, 12.5, 23, 12.5, kRed);
    rect(c, 4.5, 2.5, 15, 19, kBody, kDark);
    // The f is placed by its baseline at (8, 17) rather than centred through text().
    c->select_font_face("DejaVu Serif", Cairo::FONT_SLANT_ITALIC, Cairo::FONT_WEIGHT_BOLD);
    c->set_font_size(13);
    c->set_source_rgb(0, 0, 0);
    c->move_to(8, 17);
    c->show_text("f");
  });
  icon("ram", [](const Ctx& c) {
    for (int i = 0; i < 4; ++i) {
      line(c, 0, 5.5 + 4 * i, 4, 5.5 + 4 * i, kDark);
      line(c, 20, 5.5 + 4 * i, 24, 5.5 + 4 * i, kDark);
    }
    rect(c, 3.5, 1.5, 17, 21, {0.2, 0.2, 0.25}, {0, 0, 0});
    // A 4 by 3 grid of 3-pixel cells on a 4-pixel pitch, red where row plus column is odd, which
    // forms a checkerboard.
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) {
        c->rectangle(6 + 4 * k, 4 + 4 * r, 3, 3);
        if ((r + k) % 2)
          set(c, kRed);
        else
          c->set_source_rgb(0.7, 0.7, 0.7);
        c->fill();
      }
    text(c, "RAM", 12, 20, 4, kBody);
  });
  icon("iow", [](const Ctx& c) {
    rect(c, 1.5, 5.5, 21, 13, {0.1, 0.45, 0.2}, {0, 0.2, 0.05});
    rect(c, 7.5, 8.5, 9, 7, {0.1, 0.1, 0.1}, {0, 0, 0});
    for (int i = 0; i < 5; ++i) {
      c->rectangle(4 + 4 * i, 3, 2, 3);
      c->set_source_rgb(0.85, 0.75, 0.3);
      c->fill();
      c->rectangle(4 + 4 * i, 18, 2, 3);
      c->fill();
    }
    c->rectangle(19, 10, 5, 4);
    c->set_source_rgb(0.7, 0.7, 0.75);
    c->fill();
  });
}

// ---- move icons, 24 by 24: edit mode on (arrows) and off (arrows greyed and locked) ----

void arrows(const Ctx& c, const Rgb& k) {
  set(c, k);
  c->set_line_width(2);
  c->move_to(12, 4);
  c->line_to(12, 20);
  c->move_to(4, 12);
  c->line_to(20, 12);
  c->stroke();
  // Fills a triangle with its tip at (x, y) pointing along (dx, dy), with base corners 4 back and
  // 4 to each side. head(12, 1, 0, -1) gives corners (8, 5) and (16, 5).
  auto head = [&](double x, double y, double dx, double dy) {
    c->move_to(x, y);
    c->line_to(x - 4 * dx + 4 * dy, y - 4 * dy + 4 * dx);
    c->line_to(x - 4 * dx - 4 * dy, y - 4 * dy - 4 * dx);
    c->close_path();
    c->fill();
  };
  head(12, 1, 0, -1);
  head(12, 23, 0, 1);
  head(1, 12, -1, 0);
  head(23, 12, 1, 0);
}

void moveIcons() {
  save("move.png", 24, 24, [](const Ctx& c) { arrows(c, {0, 0, 0.8}); });
  save("nomove.png", 24, 24, [](const Ctx& c) {
    arrows(c, {0.6, 0.6, 0.6});
    // padlock
    c->set_line_width(1.5);
    c->set_source_rgb(0.2, 0.2, 0.2);
    // The shackle arc runs over the top from (14, 15) to (20, 15), and line_to continues it down
    // the right side. move_to starts the left leg as a separate stroke.
    c->arc(17, 15, 3, M_PI, 2 * M_PI);
    c->line_to(20, 17);
    c->move_to(14, 15);
    c->line_to(14, 17);
    c->stroke();
    // The body is filled after the stroke, so it covers the shackle's lower ends.
    c->rectangle(12.5, 17, 9, 6);
    c->set_source_rgb(kRed.r, kRed.g, kRed.b);
    c->fill();
  });
}

// ---- window icons ----

void logo(const Ctx& c, double s) {
  // Drawn in a 64-unit frame scaled to s, so the same drawing serves 64 and 192 pixels at scale 1
  // and 3. Line widths and font size scale with it.
  c->scale(s / 64.0, s / 64.0);
  c->arc(32, 32, 30, 0, 2 * M_PI);
  auto bg = Cairo::LinearGradient::create(0, 0, 0, 64);
  bg->add_color_stop_rgb(0, 0.95, 0.95, 1);
  bg->add_color_stop_rgb(1, 0.75, 0.8, 0.95);
  c->set_source(bg);
  c->fill_preserve();
  c->set_source_rgb(0, 0, 0.5);
  c->set_line_width(2);
  c->stroke();
  line(c, 6, 24, 20, 24, kRed, 3);
  line(c, 6, 40, 20, 40, kDark, 3);
  line(c, 44, 32, 58, 32, kRed, 3);
  c->rectangle(20, 14, 24, 36);
  set(c, kBody);
  c->fill_preserve();
  set(c, kDark);
  c->set_line_width(2.5);
  c->stroke();
  text(c, "&", 32, 32, 22, {0, 0, 0});
}

void windowIcons() {
  save("64x64.png", 64, 64, [](const Ctx& c) { logo(c, 64); });
  save("192x192.png", 192, 192, [](const Ctx& c) { logo(c, 192); });
  // too small for the drawing: a crisp box with one lit wire
  save("14x14.png", 14, 14, [](const Ctx& c) {
    line(c, 0, 4.5, 4, 4.5, kRed);
    line(c, 0, 9.5, 4, 9.5, kDark);
    line(c, 10, 7.5, 14, 7.5, kRed);
    // Half-pixel coordinates keep the 1-pixel border sharp at this tiny size.
    rect(c, 3.5, 1.5, 7, 11, kBody, {0, 0, 0.5});
    c->rectangle(6, 5, 2, 5);
    c->set_source_rgb(0, 0, 0);
    c->fill();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // An optional first argument replaces the output folder; any further arguments are ignored.
  if (argc > 1) outDir = argv[1];
  leds();
  palette();
  moveIcons();
  windowIcons();
  return 0;
}
