// Settling time of the simulation engine on large circuits built in code (and the NOT chain
// also read from a circuit file), against a minimal flat-array evaluator of the same netlist
// with the same rules (FIFO queue, an element stands in it once, every input is new once per
// run) and, when iverilog is installed, against vvp on the same netlist written as Verilog with
// scalar wires. Also the memory one simple gate takes.
//
//   bench_engine [repeats] [chain|adders|tree|file|memory]
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iomanip>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/App.h"
#include "model/CircuitContainer.h"
#include "model/Components.h"
#include "core/SlotPool.h"
#include "model/ToplevelCircuit.h"

namespace {

// Counts the evaluations of the real gates.
long g_evaluations = 0;

class CountingGate : public GateComponent {
 public:
  CountingGate(const std::string& n, CircuitContainer* p, GATE_TYPE t)
      : GateComponent(n, p, t, t == GATE_NOT ? 1 : 2) {}
  unsigned short calculateOutputValue(const std::string& outName) override {
    ++g_evaluations;
    return GateComponent::calculateOutputValue(outName);
  }
};

class CountingCircuit : public CircuitContainer {
 public:
  CountingCircuit(const std::string& n, CircuitContainer* p) : CircuitContainer(n, p, true) {}
  void processChildren() override {
    ++g_evaluations;
    CircuitContainer::processChildren();
  }
};

std::string num(long n) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << n;
  return os.str();
}

void link(CircuitIO* from, CircuitIO* to) {
  from->targets.push_back(to);
  to->source = from;
}

// Builds gates into a circuit under unique names.
class Builder {
 public:
  explicit Builder(CircuitContainer* c) : m_c(c) {}
  CountingGate* gate(GATE_TYPE t, CircuitIO* a, CircuitIO* b = nullptr) {
    CountingGate* g = new CountingGate("g" + num(m_next++), m_c, t);
    m_c->addComponent(g);
    if (a) link(a, g->inputs[0]);
    if (b) link(b, g->inputs[1]);
    return g;
  }

 private:
  CircuitContainer* m_c;
  long m_next = 0;
};

// ------------------------------------------------------------------------------------------
// The flat evaluator: gates in arrays, signals by index, container pins flattened away.

class FlatNet {
 public:
  // Flattens every gate below top; top's own inputs become the primary inputs.
  explicit FlatNet(CircuitContainer& top) {
    collect(top);
    for (size_t k = 0; k < top.inputs.size(); ++k) m_inputIndex[top.inputs[k]] = k;
    m_inFanout.resize(top.inputs.size());
    m_outFanout.resize(m_gates.size());
    m_from.assign(m_gates.size(), {{kOpen, kOpen}});
    for (size_t g = 0; g < m_gates.size(); ++g) {
      CircuitChild* e = m_elements[g];
      for (size_t p = 0; p < e->inputs.size(); ++p) {
        CircuitIO* src = e->inputs[p]->source;
        // Through the own pins of circuits down to a gate output or a primary input.
        while (src && !m_gateIndex.count(src->owner) && !m_inputIndex.count(src)) src = src->source;
        if (!src) continue;
        Pin pin{static_cast<int>(g), static_cast<int>(p)};
        if (m_inputIndex.count(src)) {
          m_inFanout[m_inputIndex[src]].push_back(pin);
          m_from[g][p] = -1 - static_cast<long>(m_inputIndex[src]);
        } else {
          m_outFanout[m_gateIndex[src->owner]].push_back(pin);
          m_from[g][p] = static_cast<long>(m_gateIndex[src->owner]);
        }
      }
    }
    m_inputValues.assign(top.inputs.size(), 0);
  }

  // The netlist as one Verilog module of primitive gates on scalar wires, with a test bench that
  // applies the patterns in turn, one per time step, as often as "+n=" says.
  void writeVerilog(const std::string& path,
                    const std::vector<std::vector<unsigned char>>& patterns) const {
    std::ofstream f(path);
    static const char* const ops[] = {"and", "or", "nand", "nor", "xor", "not"};
    f << "module bench;\n";
    for (size_t k = 0; k < m_inFanout.size(); ++k) f << "  reg i" << k << ";\n";
    for (size_t g = 0; g < m_gates.size(); ++g) f << "  wire w" << g << ";\n";
    for (size_t g = 0; g < m_gates.size(); ++g) {
      const Gate& gate = m_gates[g];
      f << "  " << ops[gate.op] << " g" << g << "(w" << g;
      for (int p = 0; p < (gate.op == GATE_NOT ? 1 : 2); ++p) {
        long from = m_from[g][p];
        if (from == kOpen)
          f << ", 1'b0";
        else if (from < 0)
          f << ", i" << (-1 - from);
        else
          f << ", w" << from;
      }
      f << ");\n";
    }
    f << "  integer n, k;\n  initial begin\n    if (!$value$plusargs(\"n=%d\", n)) n = 1;\n";
    f << "    for (k = 0; k <= n; k = k + 1) begin\n";
    for (size_t q = 0; q < patterns.size(); ++q) {
      f << "      " << (q ? "else if" : "if") << " (k % " << patterns.size() << " == " << q
        << ") begin";
      for (size_t k = 0; k < patterns[q].size(); ++k) f << " i" << k << " = " << int(patterns[q][k]) << ";";
      f << " end\n";
    }
    f << "      #1;\n    end\n    $finish;\n  end\nendmodule\n";
  }

  void setInput(size_t k, unsigned char v) { m_inputValues[k] = v; }
  unsigned char output(CircuitChild* gate) { return m_gates[m_gateIndex[gate]].out; }
  size_t gateCount() const { return m_gates.size(); }

  // One run: every primary input passes its value on, then the queue drains.
  long settle() {
    ++m_epoch;
    long evaluations = 0;
    for (size_t k = 0; k < m_inFanout.size(); ++k) deliver(m_inFanout[k], m_inputValues[k]);
    while (!m_queue.empty()) {
      int g = m_queue.front();
      m_queue.pop_front();
      Gate& gate = m_gates[g];
      gate.queued = false;
      ++evaluations;
      unsigned char a = gate.in[0];
      unsigned char b = gate.in[1];
      switch (gate.op) {
        case GATE_NOT: gate.out = !a; break;
        case GATE_AND: gate.out = a & b; break;
        case GATE_OR: gate.out = a | b; break;
        case GATE_XOR: gate.out = a ^ b; break;
        case GATE_NAND: gate.out = !(a & b); break;
        case GATE_NOR: gate.out = !(a | b); break;
      }
      deliver(m_outFanout[g], gate.out);
    }
    return evaluations;
  }

 private:
  struct Pin {
    int gate;
    int pin;
  };
  static const long kOpen = 1L << 40;
  struct Gate {
    GATE_TYPE op;
    unsigned char in[2] = {0, 0};
    unsigned long inEpoch[2] = {0, 0};
    unsigned char out = 0;
    bool queued = false;
  };

  void collect(CircuitContainer& c) {
    for (CircuitChild* e : c.children) {
      if (GateComponent* g = dynamic_cast<GateComponent*>(e)) {
        m_gateIndex[e] = m_gates.size();
        m_gates.push_back(Gate());
        m_gates.back().op = g->gateType;
        m_elements.push_back(e);
      } else if (CircuitContainer* sub = dynamic_cast<CircuitContainer*>(e)) {
        collect(*sub);
      }
    }
  }

  void deliver(const std::vector<Pin>& fanout, unsigned char v) {
    for (const Pin& p : fanout) {
      Gate& g = m_gates[p.gate];
      if (g.in[p.pin] == v && g.inEpoch[p.pin] == m_epoch) continue;
      g.in[p.pin] = v;
      g.inEpoch[p.pin] = m_epoch;
      if (!g.queued) {
        g.queued = true;
        m_queue.push_back(p.gate);
      }
    }
  }

  std::vector<Gate> m_gates;
  std::vector<std::array<long, 2>> m_from;  // per gate input: a gate, -1 - a primary input, or open
  std::vector<CircuitChild*> m_elements;
  std::map<CircuitChild*, size_t> m_gateIndex;
  std::map<CircuitIO*, size_t> m_inputIndex;
  std::vector<std::vector<Pin>> m_inFanout;
  std::vector<std::vector<Pin>> m_outFanout;
  std::vector<unsigned char> m_inputValues;
  std::deque<int> m_queue;
  unsigned long m_epoch = 0;
};

// ------------------------------------------------------------------------------------------
// The circuits.

struct Case {
  std::string title;
  CircuitContainer* top;
  // Input values of run r (same for both evaluators), and the gate whose output is compared.
  std::vector<std::vector<unsigned char>> patterns;
  CircuitChild* probe;
};

Case notChain(long n) {
  Case c{"NOT chain, " + num(n) + " gates", new CircuitContainer("chain", nullptr, true), {}, nullptr};
  Builder b(c.top);
  CircuitIO* prev = c.top->addIn("a", 1, "", 0);
  for (long i = 0; i < n; ++i) {
    CircuitChild* g = b.gate(GATE_NOT, prev);
    prev = g->outputs[0];
    c.probe = g;
  }
  c.patterns = {{1}, {0}};
  return c;
}

// adders ripple-carry adders of bits each, all fed by the same inputs a0.., b0.., cin.
Case adders(int count, int bits) {
  Case c{num(count) + " ripple-carry adders of " + num(bits) + " bits, from gates",
         new CircuitContainer("adders", nullptr, true), {}, nullptr};
  std::vector<CircuitIO*> a;
  std::vector<CircuitIO*> bIn;
  for (int i = 0; i < bits; ++i) a.push_back(c.top->addIn("a" + num(i), 1, "", 0));
  for (int i = 0; i < bits; ++i) bIn.push_back(c.top->addIn("b" + num(i), 1, "", 0));
  CircuitIO* cin = c.top->addIn("cin", 1, "", 0);
  Builder b(c.top);
  for (int k = 0; k < count; ++k) {
    CircuitIO* carry = cin;
    for (int i = 0; i < bits; ++i) {
      CircuitChild* x1 = b.gate(GATE_XOR, a[i], bIn[i]);
      b.gate(GATE_XOR, x1->outputs[0], carry);  // sum bit
      CircuitChild* c1 = b.gate(GATE_AND, a[i], bIn[i]);
      CircuitChild* c2 = b.gate(GATE_AND, x1->outputs[0], carry);
      CircuitChild* co = b.gate(GATE_OR, c1->outputs[0], c2->outputs[0]);
      carry = co->outputs[0];
      c.probe = co;
    }
  }
  // a = all ones; b toggles between 0 and 1, so the carry ripples through every bit.
  std::vector<unsigned char> p0(2 * bits + 1, 0);
  for (int i = 0; i < bits; ++i) p0[i] = 1;
  std::vector<unsigned char> p1 = p0;
  p1[bits] = 1;
  c.patterns = {p1, p0};
  return c;
}

// A binary tree of nested circuits: each inner circuit passes its input to two sub-circuits and
// joins their outputs with an XOR gate; each leaf is a chain of NOT gates.
CircuitOutput* treeLevel(CircuitContainer* c, int depth, int leafGates, long& circuits) {
  CircuitInput* in = c->addIn("i", 1, "", 0);
  CircuitOutput* out = c->addOut("o", 1, "");
  Builder b(c);
  if (depth == 0) {
    CircuitIO* prev = in;
    for (int i = 0; i < leafGates; ++i) prev = b.gate(GATE_NOT, prev)->outputs[0];
    link(prev, out);
    return out;
  }
  CircuitIO* halves[2];
  for (int h = 0; h < 2; ++h) {
    CountingCircuit* sub = new CountingCircuit("c" + num(h), c);
    c->addComponent(sub);
    ++circuits;
    treeLevel(sub, depth - 1, leafGates, circuits);
    link(in, sub->inputs[0]);
    halves[h] = sub->outputs[0];
  }
  link(b.gate(GATE_XOR, halves[0], halves[1])->outputs[0], out);
  return out;
}

Case tree(int depth, int leafGates) {
  long circuits = 1;
  Case c{"", new CircuitContainer("tree", nullptr, true), {}, nullptr};
  CountingCircuit* root = new CountingCircuit("root", c.top);
  c.top->addComponent(root);
  treeLevel(root, depth, leafGates, circuits);
  CircuitInput* in = c.top->addIn("a", 1, "", 0);
  link(in, root->inputs[0]);
  c.probe = root->children.back();  // the XOR gate at the top of the tree
  c.title = "tree of " + num(circuits) + " nested circuits, depth " + num(depth) + ", " +
            num(leafGates) + " NOT gates per leaf";
  c.patterns = {{1}, {0}};
  return c;
}

// ------------------------------------------------------------------------------------------

typedef std::chrono::steady_clock Clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string fixed(double v, int digits) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << std::fixed << std::setprecision(digits) << v;
  return os.str();
}

void setInputs(CircuitContainer& top, const std::vector<unsigned char>& p) {
  for (size_t k = 0; k < p.size(); ++k) top.inputs[k]->setValue(p[k]);
}

// Runs a program; its processor time in seconds and its peak resident memory in MB, or a
// negative time when it could not run or failed.
double runProgram(const std::vector<std::string>& args, double* peakMB) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Spawned, not forked: a fork would mark every page of this large process copy-on-write.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  struct rusage use;
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  if (peakMB) *peakMB = use.ru_maxrss / 1024.0;
  return use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec +
         use.ru_stime.tv_usec / 1e6;
}

bool haveProgram(const std::string& name) {
  return runProgram({"sh", "-c", "command -v " + name + " >/dev/null"}, nullptr) >= 0;
}

// vvp's time per pattern change: (run with few + many changes - run with few) / many, median of
// three such pairs. Negative when iverilog is not installed.
double vvpPerChange(const FlatNet& flat, const std::vector<std::vector<unsigned char>>& patterns,
                    double* peakMB) {
  static const bool installed = haveProgram("iverilog") && haveProgram("vvp");
  if (!installed) return -1;
  char tmpl[] = "/tmp/lumox-vvp-XXXXXX";
  if (!mkdtemp(tmpl)) return -1;
  const std::string dir = tmpl;
  flat.writeVerilog(dir + "/net.v", patterns);
  double result = -1;
  if (runProgram({"iverilog", "-o", dir + "/net.vvp", dir + "/net.v"}, nullptr) >= 0) {
    const int few = 10;
    const int many = 1000;
    std::vector<double> per;
    for (int r = 0; r < 3; ++r) {
      double a = runProgram({"vvp", "-n", dir + "/net.vvp", "+n=" + num(few)}, nullptr);
      double b = runProgram({"vvp", "-n", dir + "/net.vvp", "+n=" + num(few + many)}, peakMB);
      if (a >= 0 && b >= 0) per.push_back((b - a) / many);
    }
    if (!per.empty()) result = median(per);
  }
  std::remove((dir + "/net.v").c_str());
  std::remove((dir + "/net.vvp").c_str());
  rmdir(dir.c_str());
  return result;
}

// Times the engine on top, which flat mirrors. probe is compared after every change when set.
bool timeEngine(CircuitContainer& top, FlatNet& flat,
                const std::vector<std::vector<unsigned char>>& patterns, CircuitChild* probe,
                int repeats, double& engineMs, double& flatMs, long& flatEvals) {
  // One warm-up run each, so that both start from a settled state.
  setInputs(top, patterns.back());
  top.update();
  for (size_t k = 0; k < patterns.back().size(); ++k) flat.setInput(k, patterns.back()[k]);
  flat.settle();

  std::vector<double> engineTimes;
  std::vector<double> flatTimes;
  bool same = true;
  for (int r = 0; r < repeats; ++r) {
    const std::vector<unsigned char>& p = patterns[r % patterns.size()];
    setInputs(top, p);
    Clock::time_point t0 = Clock::now();
    top.update();
    engineTimes.push_back(seconds(Clock::now() - t0));

    for (size_t k = 0; k < p.size(); ++k) flat.setInput(k, p[k]);
    t0 = Clock::now();
    flatEvals = flat.settle();
    flatTimes.push_back(seconds(Clock::now() - t0));
    if (probe) same = same && flat.output(probe) == probe->outputs[0]->value;
  }
  engineMs = median(engineTimes) * 1000;
  flatMs = median(flatTimes) * 1000;
  return same;
}

void report(const std::string& title, double engineMs, double flatMs, long evaluations,
            double vvpMs, double vvpMB, bool same) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << title << "\n";
  os << "  engine: " << fixed(engineMs, 3) << " ms per change";
  if (evaluations > 0) os << ", " << evaluations << " evaluations";
  os << "\n  flat:   " << fixed(flatMs, 3) << " ms per change\n";
  if (vvpMs >= 0)
    os << "  vvp:    " << fixed(vvpMs * 1000, 3) << " ms per change (processor time), peak "
       << fixed(vvpMB, 0) << " MB\n";
  os << "  engine / flat: " << fixed(engineMs / flatMs, 2);
  if (vvpMs >= 0) os << ", engine / vvp: " << fixed(engineMs / (vvpMs * 1000), 2);
  os << (same ? "" : "   RESULTS DIFFER") << "\n";
  std::cout << os.str() << std::flush;
}

bool run(Case& c, int repeats) {
  int errors = 0;
  c.top->signal_notification.connect([&](int, const std::string& text, void*) {
    std::cerr << "  " << text << std::endl;
    ++errors;
  });
  FlatNet flat(*c.top);
  double engineMs = 0, flatMs = 0;
  long flatEvals = 0;
  long before = g_evaluations;
  bool same = timeEngine(*c.top, flat, c.patterns, c.probe, repeats, engineMs, flatMs, flatEvals);
  long evaluations = (g_evaluations - before) / (repeats + 1);
  double vvpMB = 0;
  double vvp = vvpPerChange(flat, c.patterns, &vvpMB);
  report(c.title, engineMs, flatMs, evaluations, vvp, vvpMB, same);

  Clock::time_point t0 = Clock::now();
  delete c.top;
  std::cout << "  destroyed in " << fixed(seconds(Clock::now() - t0) * 1000, 1) << " ms\n";
  return same && errors == 0;
}

// The NOT chain as a user gets it: written to a circuit file and read back.
bool runFromFile(long n, int repeats) {
  char tmpl[] = "/tmp/lumox-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  const std::string dir = tmpl;
  App::cir_path = dir;
  const std::string path = dir + "/chain.cir";
  {
    ToplevelCircuit made;
    CircuitIO* prev = made.addIn("a", 1, "", 0);
    for (long i = 0; i < n; ++i) {
      // As the factory makes a "not", without its search for a free name.
      CircuitChild* g = made.addComponent(new GateComponent("g" + num(i), &made, GATE_NOT, 2));
      link(prev, g->inputs[0]);
      prev = g->outputs[0];
    }
    made.saveFile(path);
  }
  ToplevelCircuit loaded;
  bool ok = loaded.loadFile(path);
  std::remove(path.c_str());
  rmdir(dir.c_str());
  if (!ok || loaded.inputs.empty()) return false;
  FlatNet flat(loaded);
  std::vector<std::vector<unsigned char>> patterns = {{1}, {0}};
  double engineMs = 0, flatMs = 0;
  long flatEvals = 0;
  bool same = timeEngine(loaded, flat, patterns, loaded.children.back(), repeats, engineMs, flatMs,
                         flatEvals);
  report("NOT chain, " + num(n) + " gates, read from a circuit file", engineMs, flatMs, 0, -1, 0,
         same);
  return same;
}

// Heap bytes in use by this process plus the pool slots in use (the pools' blocks lie outside
// the heap): what the objects made since an earlier reading take, whichever way they were
// allocated.
double bytesInUse() {
  struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) + double(SlotPool::bytesInUse());
}

// Bytes that one NOT gate with two pins, one link and its default properties takes in a
// circuit, in total and by part; and the time its making, placing and deleting take.
void memoryPerGate(long n) {
  CircuitContainer* c = new CircuitContainer("memory", nullptr, true);
  CircuitIO* prev = c->addIn("a", 1, "", 0);
  std::vector<GateComponent*> gates;
  gates.reserve(n);
  std::vector<std::string> names;
  names.reserve(n);
  for (long i = 0; i < n; ++i) names.push_back("g" + num(i));
  double t0 = bytesInUse();
  Clock::time_point start = Clock::now();
  for (long i = 0; i < n; ++i) gates.push_back(new GateComponent(names[i], c, GATE_NOT, 2));
  const double makeNs = seconds(Clock::now() - start) * 1e9 / n;
  double t1 = bytesInUse();
  start = Clock::now();
  for (GateComponent* g : gates) c->addComponent(g);
  const double addNs = seconds(Clock::now() - start) * 1e9 / n;
  double t2 = bytesInUse();
  for (GateComponent* g : gates) {
    link(prev, g->inputs[0]);
    prev = g->outputs[0];
  }
  double t3 = bytesInUse();
  // The property values alone: the same values in trees of their own, less the empty trees.
  std::vector<Complex2*> trees;
  trees.reserve(n);
  for (long i = 0; i < n; ++i) trees.push_back(new Complex2());
  double p1 = bytesInUse();
  for (Complex2* t : trees) {
    t->set_bool("markedVisible", false);
    t->set_string("description", "");
  }
  double props = (bytesInUse() - p1) / n;
  for (Complex2* t : trees) delete t;

  const double made = (t1 - t0) / n;
  const double gateSlot = double(SlotPool::slotSize(sizeof(GateComponent)));
  const double pinSlots = double(2 * SlotPool::slotSize(sizeof(CircuitInput)));
  std::cout << "Memory: " << fixed((t3 - t0) / n, 0) << " bytes per simple gate (NOT gate, two "
            << "pins, one link, default properties; heap and pool slots in use / " << n
            << " gates)\n"
            << "  gate object " << sizeof(GateComponent) << " (slot " << gateSlot << ", of which "
            << "the property tree object " << sizeof(Complex2) << "), 2 pins "
            << sizeof(CircuitInput) << " each (slots " << pinSlots << ")\n"
            << "  property values (2 map nodes, 2 values) " << fixed(props, 0)
            << ", pin vectors' arrays and the rest " << fixed(made - gateSlot - pinSlots - props, 0)
            << ", place in the circuit (list node, notification relay) "
            << fixed((t2 - t1) / n, 0) << ", link " << fixed((t3 - t2) / n, 0) << "\n";
  start = Clock::now();
  delete c;
  const double deleteNs = seconds(Clock::now() - start) * 1e9 / n;
  std::cout << "  time per gate: made " << fixed(makeNs, 0) << " ns, placed " << fixed(addNs, 0)
            << " ns, deleted with its circuit " << fixed(deleteNs, 0) << " ns\n";
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 21;
  if (repeats < 1) repeats = 1;
  const std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&](const char* name) { return only.empty() || only == name; };
  CircuitChild::timeoutDelta = 600L * 1000000L;  // no cut-off while measuring
  std::cout << "Each change is one input toggle and one update() of the circuit; median of "
            << repeats << " changes.\n\n";
  bool ok = true;
  if (wanted("chain")) {
    Case chain = notChain(100000);
    ok = run(chain, repeats) && ok;
  }
  if (wanted("adders")) {
    Case add = adders(1000, 16);
    ok = run(add, repeats) && ok;
  }
  if (wanted("tree")) {
    Case nested = tree(10, 8);
    ok = run(nested, repeats) && ok;
  }
  if (wanted("file")) ok = runFromFile(100000, repeats) && ok;
  if (wanted("memory")) memoryPerGate(100000);
  return ok ? 0 : 1;
}
