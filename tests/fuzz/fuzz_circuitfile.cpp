// libFuzzer target: any bytes as a circuit file, read by the top-level circuit, simulated, laid
// out and painted as the canvas shows it, copied, written and read again. Sub-circuit types
// resolve in a folder with a few small circuit files, one of which contains itself.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <list>
#include <iostream>
#include <sstream>
#include <string>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include "core/App.h"
#include "editor/CircuitVisual.h"
#include "model/ToplevelCircuit.h"

namespace {

std::string g_dir;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

const char* const kLeaf =
    "<schaltung version=\"2\"><settings type=\"complex\"/><circuit>"
    "<in name=\"a\"/><out name=\"y\"/><component name=\"n\" cirid=\"not\"/>"
    "<connect from=\"in.a\" to=\"n.a\"/><connect from=\"n.x\" to=\"out.y\"/></circuit></schaltung>";
const char* const kSelf =
    "<schaltung version=\"2\"><settings type=\"complex\"/><circuit>"
    "<in name=\"a\"/><component name=\"s\" cirid=\"selbst\"/><component name=\"l\" cirid=\"a\"/>"
    "<connect from=\"in.a\" to=\"l.a\"/></circuit></schaltung>";

// Both wire styles; the small surface clips, the layout and paths still span the whole circuit.
void layOutAndPaint(ToplevelCircuit& circuit) {
  ToplevelCircuitVisual view(&circuit);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 64, 64);
  auto ctx = Cairo::Context::create(surface);
  for (int style : {0, 1}) {
    App::wiringType = style;
    view.updateSize(ctx, 0, 0, true);
    view.paintAll(ctx, 0, 0, true);
  }
}

}  // namespace

// The font library keeps its configuration for the whole run, without a pointer the leak
// checker can follow.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/lumox-fuzz-XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) std::abort();
  g_dir = dir;
  App::cir_path = g_dir;
  writeFile(g_dir + "/a.cir", kLeaf);
  writeFile(g_dir + "/selbst.cir", kSelf);
  // Short runs: a circuit that does not settle ends with the time limit.
  CircuitChild::timeoutDelta = 20000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::ostringstream sink;
  std::streambuf* old = std::cerr.rdbuf(sink.rdbuf());
  const std::string input = g_dir + "/input.cir";
  const std::string output = g_dir + "/output.cir";
  writeFile(input, std::string(reinterpret_cast<const char*>(data), size));
  {
    ToplevelCircuit circuit;
    if (circuit.loadFile(input)) {
      circuit.update();
      layOutAndPaint(circuit);
      // Copy everything as the clipboard does, then write and read the original again.
      EditableCircuit clipboard("clip", nullptr);
      clipboard.simulate = false;
      std::list<CircuitChild*> all(circuit.children.begin(), circuit.children.end());
      circuit.clone(all, clipboard);
      if (circuit.saveFile(output)) {
        ToplevelCircuit again;
        again.loadFile(output);
      }
    }
  }
  App::missingComponents.clear();
  sink.str(std::string());
  std::cerr.rdbuf(old);
  return 0;
}
