// Pulse diagram: storing samples, drawing large recordings, and the cost of redrawing once per
// clock tick while a fast clock records for a minute.
//
//   bench_diagram [repeats]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <locale>
#include <new>
#include <vector>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include "tools/DiagramExport.h"
#include "tools/DiagramPainter.h"

namespace {

// Counts every global operator new call in the whole program; main zeroes it just before the step
// it wants to measure.
long g_allocations = 0;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 16 lines, as a 16-bit counter gives them: bit k changes every 2^k-th tick.
DiagramLines counterLines(long points, std::int64_t tick) {
  DiagramLines lines;
  for (int k = 0; k < 16; ++k)
    lines.push_back(std::unique_ptr<DiagramLine>(
        new DiagramLine{{}, "q " + std::to_string(k), k == 0 ? IO_INPUT : IO_OUTPUT}));
  // Integer division gives each line the same count: 1,000,000 points make 62,500 samples per
  // line, at times 0, 10, 20 and so on with tick 10. Every line gets a sample at every tick,
  // changed or not.
  const long perLine = points / 16;
  for (long i = 0; i < perLine; ++i)
    for (int k = 0; k < 16; ++k) lines[k]->points.push_back({i * tick, ((i >> k) & 1) != 0});
  return lines;
}

// Returns the fastest of repeats draws onto one surface; repeats must be at least 1, or the 1e9
// start value is what comes back.
double drawMs(const DiagramLines& lines, int width, int height, int repeats) {
  Cairo::RefPtr<Cairo::ImageSurface> surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
  double best = 1e9;
  for (int r = 0; r < repeats; ++r) {
    // A fresh context per repeat, so no drawing state from the previous repeat carries into the
    // timing.
    Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(surface);
    const Clock::time_point start = Clock::now();
    DiagramPainter(lines).draw(cr, width, height);
    // Flushing inside the timed span makes any drawing cairo still holds back count toward this
    // repeat.
    surface->flush();
    best = std::min(best, msSince(start));
  }
  return best;
}

}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  // A request for zero bytes asks malloc for one, so a null return can only mean failure and
  // becomes bad_alloc.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms use std::free to match the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  // The classic locale keeps numbers free of digit grouping whatever the environment sets.
  std::cout.imbue(std::locale::classic());
  std::cout << std::fixed << std::setprecision(2);
  // A non-numeric or non-positive argument gives 1 repeat; with no argument, 5.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // Storing: one sample per bit and change, as the window takes them.
  const long total = 1000000;
  // Reset here so the count covers only the allocations made while building the recording.
  g_allocations = 0;
  Clock::time_point start = Clock::now();
  DiagramLines lines = counterLines(total, 10);
  const double storeMs = msSince(start);
  std::cout << "store " << total << " points over 16 lines: " << storeMs << " ms, "
            << g_allocations << " heap allocations (" << double(g_allocations) / total
            << " per point)\n";

  // Drawing the whole recording, best of the repeats.
  const int height = 17 * 30;
  for (int width : {600, 1200, 1920})
    std::cout << "draw 1,000,000 points, 16 lines, " << width << " x " << height << ": "
              << drawMs(lines, width, height, repeats) << " ms\n";

  // Saving it.
  start = Clock::now();
  const std::size_t csvBytes = DiagramExport(lines).csv().size();
  std::cout << "CSV of it: " << csvBytes / 1000000.0 << " MB in " << msSince(start) << " ms\n";

  // A minute of a 20 ms clock on a 16-bit counter, one redraw of the 600 x 510 window per tick.
  DiagramLines minute;
  for (int k = 0; k < 17; ++k)
    minute.push_back(std::unique_ptr<DiagramLine>(
        new DiagramLine{{}, k == 0 ? "takt" : "q " + std::to_string(k - 1),
                        k == 0 ? IO_INPUT : IO_OUTPUT}));
  Cairo::RefPtr<Cairo::ImageSurface> window =
      Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 600, 18 * 30);
  double busy = 0, worst = 0;
  unsigned count = 0;
  // 3,000 ticks of 20 ms make the minute; recorded time advances by 20,000 per tick.
  const int ticks = 60 * 1000 / 20;
  for (int tick = 0; tick < ticks; ++tick) {
    const std::int64_t t = tick * 20000LL;
    // Odd ticks are rising edges, 1,500 of them, so the counter ends at 1,500 and the recording
    // holds 3,000 clock samples plus 1,500 × 16 counter samples, 27,000 points.
    const bool high = tick % 2 == 1;
    minute[0]->points.push_back({t, high});
    if (high) {
      ++count;
      // Counter bits are stamped 3 after the edge, so each change lands just after the clock
      // rises.
      for (int k = 0; k < 16; ++k) minute[k + 1]->points.push_back({t + 3, ((count >> k) & 1) != 0});
    }
    Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(window);
    const Clock::time_point frame = Clock::now();
    DiagramPainter(minute).draw(cr, 600, 18 * 30);
    window->flush();
    const double ms = msSince(frame);
    busy += ms;
    worst = std::max(worst, ms);
  }
  long points = 0;
  for (const auto& l : minute) points += static_cast<long>(l->points.size());
  std::cout << "one minute of a 20 ms clock (" << points << " points, " << ticks
            << " redraws): " << busy / ticks << " ms per redraw on average, " << worst
            << " ms at most, " << 100.0 * busy / 60000.0 << " % of the minute drawing\n";
  return 0;
}
