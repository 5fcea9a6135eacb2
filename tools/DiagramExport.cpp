/*
 * Turns diagram lines, which are named input or output traces of time and value points, into CSV,
 * plain text or a PNG picture, and writes the result through replaceFile. csv merges the points of
 * all lines into one row per distinct time. text lists each line's points under a header. writePng
 * paints the lines with DiagramPainter and encodes the picture in memory before writing it.
 */
#include "tools/DiagramExport.h"

#include <algorithm>
#include <exception>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include "core/Helpers.h"
#include "tools/DiagramPainter.h"

namespace {

const char* kind(const DiagramLine& line) { return line.type == IO_INPUT ? "IN" : "OUT"; }

// One point tagged with the index of its line, so the points of all lines can be sorted together
// by time.
struct Sample {
  std::int64_t time;
  std::size_t line;
  bool value;
};

}  // namespace

DiagramExport::DiagramExport(const DiagramLines& lines) : lines(lines) {}

std::string DiagramExport::csv() const {
  std::string out = "Zeit, ";
  for (const auto& line : lines) out += std::string(kind(*line)) + " " + line->name + ", ";
  out += '\n';

  std::vector<Sample> samples;
  std::size_t count = 0;
  for (const auto& line : lines) count += line->points.size();
  samples.reserve(count);
  for (std::size_t k = 0; k < lines.size(); ++k)
    for (const DiagramPoint& p : lines[k]->points) samples.push_back({p.time, k, p.value});
  // Stable: within one time the samples stay in line order and, per line, in point order, so
  // the last one of a line is the one its slot keeps.
  std::stable_sort(samples.begin(), samples.end(),
                   [](const Sample& a, const Sample& b) { return a.time < b.time; });

  std::vector<char> row(lines.size(), 0);
  for (std::size_t i = 0; i < samples.size();) {
    const std::int64_t time = samples[i].time;
    for (; i < samples.size() && samples[i].time == time; ++i)
      row[samples[i].line] = samples[i].value ? 1 : 0;
    out += std::to_string(time);
    out += ", ";
    for (char v : row) out += v ? "1, " : "0, ";
    out += '\n';
  }
  return out;
}

std::string DiagramExport::text() const {
  std::string out;
  for (const auto& line : lines) {
    out += std::string(kind(*line)) + " " + line->name + "\n";
    for (const DiagramPoint& p : line->points) {
      out += std::to_string(p.time);
      out += p.value ? " 1\n" : " 0\n";
    }
  }
  return out;
}

// The reason text from replaceFile is dropped, so callers only learn success or failure.
bool DiagramExport::writeFile(const std::string& path, const std::string& content) {
  std::string reason;
  return replaceFile(path, content, reason);
}

bool DiagramExport::writePng(const std::string& path, int width, int height) const {
  std::string data;
  try {
    Cairo::RefPtr<Cairo::ImageSurface> surface =
        Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
    {
      // The context lives in its own scope, so it is released before the surface is flushed and
      // encoded.
      Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(surface);
      DiagramPainter(lines).draw(cr, width, height);
    }
    surface->flush();
    // Encoded in memory, so that the file is written and checked like the other two formats.
    surface->write_to_png_stream([&data](const unsigned char* bytes, unsigned int length) {
      data.append(reinterpret_cast<const char*>(bytes), length);
      return CAIRO_STATUS_SUCCESS;
    });
  } catch (const std::exception&) {
    return false;
  }
  return writeFile(path, data);
}
