// Load and save of a generated circuit file with 10,000 elements (and 1,000 for comparison:
// loading is linear, so ten times the elements should take about ten times as long).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "core/App.h"
#include "model/ComponentFactory.h"
#include "model/ToplevelCircuit.h"

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void link(CircuitIO* from, CircuitIO* to) {
  from->targets.push_back(to);
  to->source = from;
}

// Chains of gates fed by switches, a wire corner on every chain, an embedded circuit now and
// then. Pins are linked directly: generating is not what is measured.
void generate(ToplevelCircuit& c, int elements) {
  CircuitIO* start = c.addIn("start", 1, "", 1);
  CircuitIO* previous = start;
  for (int k = 0; k < elements; ++k) {
    static const char* const types[] = {"and", "or", "xor", "nand", "node", "not", "switch",
                                        "indicator", "nor", "container"};
    std::string type = types[k % 10];
    std::ostringstream id;
    id << type << '_' << k;
    CircuitChild* e = ComponentFactory::make(&c, type, id.str());  // names are unique already
    e->posX = (k % 100) * 60;
    e->posY = (k / 100) * 60;
    c.children.push_back(e);
    if (type == "switch") {
      previous = e->outputs[0];
    } else if (type == "indicator") {
      link(previous, e->inputs[0]);
    } else if (type == "container") {
      CircuitContainer* box = static_cast<CircuitContainer*>(e);
      box->addIn("p", 1, "", 0);
      box->addOut("q", 1, "");
      box->addComponent("not", "n", 0, 0);
      box->connect("in.p", "n.a");
      box->connect("n.x", "out.q");
      link(previous, box->inputs[0]);
      previous = box->outputs[0];
    } else {
      link(previous, e->inputs[0]);
      if (e->inputs.size() > 1) link(start, e->inputs[1]);
      previous = e->outputs[0];
    }
  }
}

void run(const std::string& dir, int elements) {
  std::ostringstream errors;
  std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
  std::string path = dir + "/bench.cir";
  std::string copy = dir + "/bench2.cir";
  {
    ToplevelCircuit c;
    generate(c, elements);
    c.saveFile(path);
  }
  ToplevelCircuit loaded;
  auto start = std::chrono::steady_clock::now();
  bool ok = loaded.loadFile(path);
  double loadMs = msSince(start);
  start = std::chrono::steady_clock::now();
  ok = loaded.saveFile(copy) && ok;
  double saveMs = msSince(start);
  std::cerr.rdbuf(old);
  std::cout << "bench_files: " << elements << " elements: load " << loadMs << " ms, save " << saveMs
            << " ms" << (ok && errors.str().empty() ? "" : " (FEHLER)") << std::endl;
  std::remove(path.c_str());
  std::remove(copy.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::cout.imbue(std::locale::classic());
  char tmpl[] = "/tmp/lumox-bench-XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  App::cir_path = dir;
  if (argc > 1) {
    for (int k = 1; k < argc; ++k) run(dir, std::atoi(argv[k]));
  } else {
    run(dir, 1000);
    run(dir, 10000);
    run(dir, 100000);
  }
  rmdir(dir);
  return 0;
}
