// The recorded bits of a pulse diagram: one line per pin bit, one point per sample.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CircuitIO.h"

struct DiagramPoint {
  std::int64_t time;  // microseconds since the recording clock was started
  bool value;
};

struct DiagramLine {
  // Kept by value: a recording grows by one point per sample, so no allocation per point.
  std::vector<DiagramPoint> points;  // in the order taken, so in ascending time
  std::string name;
  IO_TYPE type;
};

using DiagramLines = std::vector<std::unique_ptr<DiagramLine>>;
