// Settling time of the simulation engine on large circuits built in code, against a minimal
// flat-array evaluator of the same netlist with the same rules (FIFO queue, an element stands in
// it once, every input is new once per run).
//
//   bench_engine [repeats]
#include <chrono>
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

#include "model/CircuitContainer.h"
#include "model/Components.h"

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
    for (size_t g = 0; g < m_gates.size(); ++g) {
      CircuitChild* e = m_elements[g];
      for (size_t p = 0; p < e->inputs.size(); ++p) {
        CircuitIO* src = e->inputs[p]->source;
        // Through the own pins of circuits down to a gate output or a primary input.
        while (src && !m_gateIndex.count(src->owner) && !m_inputIndex.count(src)) src = src->source;
        if (!src) continue;
        Pin pin{static_cast<int>(g), static_cast<int>(p)};
        if (m_inputIndex.count(src))
          m_inFanout[m_inputIndex[src]].push_back(pin);
        else
          m_outFanout[m_gateIndex[src->owner]].push_back(pin);
      }
    }
    m_inputValues.assign(top.inputs.size(), 0);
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

void setInputs(CircuitContainer& top, const std::vector<unsigned char>& p) {
  for (size_t k = 0; k < p.size(); ++k) top.inputs[k]->setValue(p[k]);
}

bool run(Case& c, int repeats) {
  int errors = 0;
  c.top->signal_notification.connect([&](int, const std::string& text, void*) {
    std::cerr << "  " << text << std::endl;
    ++errors;
  });
  FlatNet flat(*c.top);

  // One warm-up run each, so that both start from a settled state.
  setInputs(*c.top, c.patterns.back());
  c.top->update();
  for (size_t k = 0; k < c.patterns.back().size(); ++k) flat.setInput(k, c.patterns.back()[k]);
  flat.settle();

  double engineTime = 0;
  double flatTime = 0;
  long engineEvals = 0;
  long flatEvals = 0;
  bool same = true;
  for (int r = 0; r < repeats; ++r) {
    const std::vector<unsigned char>& p = c.patterns[r % c.patterns.size()];
    setInputs(*c.top, p);
    long before = g_evaluations;
    Clock::time_point t0 = Clock::now();
    c.top->update();
    engineTime += seconds(Clock::now() - t0);
    engineEvals += g_evaluations - before;

    for (size_t k = 0; k < p.size(); ++k) flat.setInput(k, p[k]);
    t0 = Clock::now();
    flatEvals += flat.settle();
    flatTime += seconds(Clock::now() - t0);
    same = same && flat.output(c.probe) == c.probe->outputs[0]->value;
  }

  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << std::fixed;
  os << c.title << "\n";
  os << "  engine: " << std::setprecision(3) << engineTime / repeats * 1000 << " ms to settle, "
     << engineEvals / repeats << " evaluations per change, " << std::setprecision(1)
     << engineEvals / engineTime / 1e6 << " M evaluations/s\n";
  os << "  flat:   " << std::setprecision(3) << flatTime / repeats * 1000 << " ms to settle, "
     << flatEvals / repeats << " gate evaluations per change, " << std::setprecision(1)
     << flatEvals / flatTime / 1e6 << " M evaluations/s\n";
  os << "  engine / flat time: " << std::setprecision(1) << engineTime / flatTime
     << (same ? "" : "   RESULTS DIFFER") << "\n";
  std::cout << os.str() << std::flush;

  Clock::time_point t0 = Clock::now();
  delete c.top;
  std::ostringstream del;
  del.imbue(std::locale::classic());
  del << std::fixed << std::setprecision(1) << "  destroyed in "
      << seconds(Clock::now() - t0) * 1000 << " ms\n";
  std::cout << del.str();
  return same && errors == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
  if (repeats < 1) repeats = 1;
  CircuitChild::timeoutDelta = 600L * 1000000L;  // no cut-off while measuring
  std::cout << "Each change is one input toggle and one update() of the circuit; mean of "
            << repeats << " runs.\n\n";
  bool ok = true;
  Case chain = notChain(100000);
  ok = run(chain, repeats) && ok;
  Case add = adders(1000, 16);
  ok = run(add, repeats) && ok;
  Case nested = tree(10, 8);
  ok = run(nested, repeats) && ok;
  return ok ? 0 : 1;
}
