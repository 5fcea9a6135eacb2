// Test tool: renders a circuit file to a PNG picture, as the canvas shows it.
//   render-circuit FILE.cir OUT.png [--curves] [--zoom FACTOR]
#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

#include <glibmm/miscutils.h>

#include "core/App.h"
#include "editor/CircuitVisual.h"
#include "model/ToplevelCircuit.h"

// Exit codes: 2 for a bad command line, 1 when the file does not load or the picture would be too
// large, 0 once the PNG is written.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "Aufruf: render-circuit DATEI.cir AUSGABE.png [--curves] [--zoom FAKTOR]\n";
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  double zoom = 1;
  // Straight wiring (type 1) is the default; only "--curves" switches to type 0.
  App::wiringType = 1;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--curves") {
      App::wiringType = 0;
    } else if (a == "--zoom" && i + 1 < argc) {
      std::istringstream is(argv[++i]);
      // The classic locale makes "1.5" parse with a dot whatever locale the environment sets.
      is.imbue(std::locale::classic());
      is >> zoom;
      // Refused: text that does not parse, zero or negative factors, and factors above 16.
      if (!is || zoom <= 0 || zoom > 16) {
        std::cerr << "Ungültiger Zoomfaktor.\n";
        return 2;
      }
    } else {
      std::cerr << "Unbekannte Option: " << a << "\n";
      return 2;
    }
  }
  App::etc_lumox_path = LUMOX_DATA_FOLDER;
  App::cir_path = Glib::path_get_dirname(in);

  ToplevelCircuit circuit;
  if (!circuit.loadFile(in)) {
    std::cerr << "Kann " << in << " nicht laden.\n";
    return 1;
  }
  circuit.update();

  ToplevelCircuitVisual view(&circuit);
  // A 1 x 1 scratch surface only gives a context for measuring the layout, since the real
  // surface's size comes from that measurement.
  auto scratch = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1, 1);
  view.updateSize(Cairo::Context::create(scratch), 0, 0, true);
  // In floating point: a far element makes the canvas as wide as the layout allows.
  const double w = std::ceil(view.width * zoom) + 1, h = std::ceil(view.height * zoom) + 1;
  // Either side may reach 20000 pixels after zoom. A view 1500 wide at zoom 16 gives ceil(24000) +
  // 1 = 24001 and is refused.
  if (w > 20000 || h > 20000) {
    std::cerr << "Die Schaltung ist zu groß für ein Bild (" << view.width << " x " << view.height
              << ").\n";
    return 1;
  }
  auto surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  auto ctx = Cairo::Context::create(surface);
  ctx->set_source_rgb(1, 1, 1);
  ctx->paint();
  ctx->scale(zoom, zoom);
  // The layout is measured again on the real, scaled context before painting.
  view.updateSize(ctx, 0, 0, true);
  // An incomplete paint is only reported: the PNG is still written and the exit code stays 0.
  if (!view.paintAll(ctx, 0, 0, true)) std::cerr << "Nicht alles konnte gezeichnet werden.\n";
  surface->write_to_png(out);
  std::cout << out << ": " << view.width << " x " << view.height << "\n";
  return 0;
}
