// Load and save of generated circuit files with 1,000, 10,000 and 100,000 elements (both are
// linear, so ten times the elements should take about ten times as long), wall and processor
// time; and a file of 1,000,000 chained NOT gates read with its peak resident memory, then saved.
// The first save after loading also pays for glibc's merging of the memory the loading freed,
// so the same circuit is saved a second time as well. A line of its own gives the time libxml2's
// parser alone takes for the million-gate file, the floor of the reading.
//
//   bench_files [elements ...]     bench_files --million [gates]
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <libxml/parser.h>

#include "core/App.h"
#include "model/ComponentFactory.h"
#include "model/ToplevelCircuit.h"

namespace {

double cpuMs() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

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
  // What generating and saving freed is merged back first; the allocator would do it at the
  // next large request, on the load's time.
  malloc_trim(0);
  ToplevelCircuit loaded;
  auto start = std::chrono::steady_clock::now();
  double cpu = cpuMs();
  bool ok = loaded.loadFile(path);
  double loadMs = msSince(start);
  double loadCpu = cpuMs() - cpu;
  double saveMs[2], saveCpu[2];
  for (int k = 0; k < 2; ++k) {
    start = std::chrono::steady_clock::now();
    cpu = cpuMs();
    ok = loaded.saveFile(copy) && ok;
    saveMs[k] = msSince(start);
    saveCpu[k] = cpuMs() - cpu;
  }
  std::cerr.rdbuf(old);
  std::cout << "bench_files: " << elements << " elements: load " << loadMs << " ms (processor "
            << loadCpu << " ms), save " << saveMs[0] << " ms (processor " << saveCpu[0]
            << " ms), again " << saveMs[1] << " ms (processor " << saveCpu[1] << " ms)"
            << (ok && errors.str().empty() ? "" : " (FEHLER)") << std::endl;
  std::remove(path.c_str());
  std::remove(copy.c_str());
}

// The file pushed through libxml2's parser in the reader's pieces and options, with events that
// do nothing.
double parseOnlyMs(const std::string& path) {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  std::vector<char> piece(256 * 1024);
  auto start = std::chrono::steady_clock::now();
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  ssize_t n;
  while ((n = ::read(fd, piece.data(), piece.size())) > 0)
    xmlParseChunk(ctxt, piece.data(), static_cast<int>(n), 0);
  xmlParseChunk(ctxt, nullptr, 0, 1);
  bool ok = ctxt->wellFormed;
  xmlFreeParserCtxt(ctxt);
  ::close(fd);
  return ok ? msSince(start) : -1;
}

// The file is written as text, so that only reading it counts towards the peak memory.
int million(const std::string& dir, long gates) {
  const long n = gates;
  std::string path = dir + "/million.cir";
  {
    std::ofstream f(path);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<schaltung name=\"million\" version=\"2\">\n"
      << "  <settings type=\"complex\"/>\n  <circuit>\n    <in name=\"a\" value=\"0\" pinCount=\"1\"/>\n";
    for (long k = 0; k < n; ++k)
      f << "    <component name=\"n" << k << "\" cirid=\"not\" simulate=\"1\" x=\"" << (k % 1000) * 60
        << "\" y=\"" << (k / 1000) * 60 << "\">\n      <settings type=\"complex\">\n"
        << "        <PropValue name=\"description\" type=\"string\"></PropValue>\n"
        << "        <PropValue name=\"markedVisible\" type=\"bool\">false</PropValue>\n"
        << "      </settings>\n    </component>\n";
    f << "    <connect from=\"in.a\" to=\"n0.a\"/>\n";
    for (long k = 1; k < n; ++k)
      f << "    <connect from=\"n" << (k - 1) << ".x\" to=\"n" << k << ".a\"/>\n";
    f << "  </circuit>\n</schaltung>\n";
  }
  const double parseMs = parseOnlyMs(path);
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
  std::ostringstream errors;
  std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
  bool ok;
  double loadMs, loadCpu, saveMs, saveCpu;
  struct rusage after;
  {
    ToplevelCircuit loaded;
    auto start = std::chrono::steady_clock::now();
    double cpu = cpuMs();
    ok = loaded.loadFile(path) && loaded.children.size() == static_cast<size_t>(n);
    loadMs = msSince(start);
    loadCpu = cpuMs() - cpu;
    getrusage(RUSAGE_SELF, &after);
    start = std::chrono::steady_clock::now();
    cpu = cpuMs();
    ok = loaded.saveFile(path) && ok;
    saveMs = msSince(start);
    saveCpu = cpuMs() - cpu;
    std::cerr.rdbuf(old);
  }
  std::remove(path.c_str());
  std::cout << "bench_files: " << n << " NOT gates: load " << loadMs << " ms (processor " << loadCpu
            << " ms), peak resident memory " << after.ru_maxrss / 1024 << " MB (before loading "
            << before.ru_maxrss / 1024 << " MB), save " << saveMs << " ms (processor " << saveCpu
            << " ms)" << (ok && errors.str().empty() ? "" : " (FEHLER)") << std::endl;
  std::cout << "bench_files: " << n << " NOT gates: libxml2's parser alone " << parseMs
            << " ms" << std::endl;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::cout.imbue(std::locale::classic());
  char tmpl[] = "/tmp/lumox-bench-XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  App::cir_path = dir;
  if (argc > 1 && std::string(argv[1]) == "--million") {
    int rc = million(dir, argc > 2 ? std::atol(argv[2]) : 1000000);
    rmdir(dir);
    return rc;
  }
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
