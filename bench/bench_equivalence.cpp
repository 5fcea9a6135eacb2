// Same results, same order: random circuits (gates, function terms, wire corner nodes, bus
// adapters, nested circuits, multi-bit pins, switches and constants) driven by random input
// vectors in normal runs, partial runs on inner elements and step mode. Every value report of
// every element, every pin's value and valid flag and the queue after each vector go into one
// hash per circuit, compared with the hashes recorded from an earlier engine.
//
//   bench_equivalence [circuits]           compare with bench/engine_golden.txt
//   bench_equivalence --record [circuits]  write that file from the engine as built
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/CircuitContainer.h"
#include "model/Components.h"
#include "model/EditableCircuit.h"

#ifndef LUMOX_BENCH_DIR
// Directory of engine_golden.txt when the build defines none: the working directory.
#define LUMOX_BENCH_DIR "."
#endif

namespace {

// A fixed generator, so every build draws the same circuits.
class Rng {
 public:
  // The seed is multiplied and offset by 1, so seed 0 does not start the xorshift state at zero,
  // where it would stay for good.
  explicit Rng(uint64_t seed) : m_s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // Three xorshift steps on the 64-bit state; the result is bits 11 to 42 of the new state.
  uint32_t next() {
    m_s ^= m_s << 13;
    m_s ^= m_s >> 7;
    m_s ^= m_s << 17;
    return static_cast<uint32_t>(m_s >> 11);
  }
  // n must be positive; below(6), for example, returns 0 to 5.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t m_s;
};

class Hash {
 public:
  // Each of the 8 bytes, lowest first, is xored in and followed by a multiply, so every value
  // counts as 8 bytes whatever its size.
  void add(uint64_t v) {
    for (int k = 0; k < 8; ++k) {
      m_h ^= (v >> (8 * k)) & 0xFF;
      m_h *= 0x100000001B3ull;
    }
  }
  void add(const std::string& s) {
    for (unsigned char c : s) {
      m_h ^= c;
      m_h *= 0x100000001B3ull;
    }
    // The length goes in after the bytes, so splitting the same characters differently between two
    // strings changes the hash.
    add(s.size());
  }
  uint64_t value() const { return m_h; }

 private:
  uint64_t m_h = 0xCBF29CE484222325ull;
};

void link(CircuitIO* from, CircuitIO* to) {
  from->targets.push_back(to);
  to->source = from;
}

// A pin offered as a signal, with its width so that only pins of equal width are linked.
struct Source {
  CircuitIO* pin;
  unsigned short width;
};

// Random expression over x0 to x(inputs-1): at depth 0, or 30% of the time, a variable negated one
// time in four; otherwise two subterms joined by &, | or ^, bracketed half the time.
std::string term(Rng& r, int inputs, int depth) {
  if (depth == 0 || r.chance(30)) {
    std::string v = "x" + std::to_string(r.below(inputs));
    return r.chance(25) ? "!" + v : v;
  }
  static const char* const ops[] = {"&", "|", "^"};
  std::string t = term(r, inputs, depth - 1) + ops[r.below(3)] + term(r, inputs, depth - 1);
  return r.chance(50) ? "(" + t + ")" : t;
}

class Generator {
 public:
  explicit Generator(Rng& r) : m_r(r) {}

  // Fills c with count elements, feeding each from the sources made before it.
  void fill(CircuitContainer* c, int count, int depth) {
    // Candidates start as the container's own inputs; an element's outputs join only after its
    // inputs are wired, so each element is fed only from pins made before it.
    std::vector<Source> sources;
    for (CircuitInput* in : c->inputs) sources.push_back({in, in->width});
    for (int k = 0; k < count; ++k) {
      CircuitChild* e = make(c, "e" + std::to_string(k), depth);
      c->addComponent(e);
      elements.push_back(e);
      for (CircuitInput* in : e->inputs) {
        if (m_r.chance(5)) continue;  // some inputs stay open
        CircuitIO* from = pick(sources, in->width);
        if (from) link(from, in);
      }
      // Only outputs with no source of their own are offered onward.
      for (CircuitOutput* out : e->outputs)
        if (!out->source) sources.push_back({out, out->width});
    }
    // The container's outputs are wired last; one with no source of its width stays open.
    for (CircuitOutput* out : c->outputs) {
      CircuitIO* from = pick(sources, out->width);
      if (from) link(from, out);
    }
  }

  std::vector<CircuitChild*> elements;  // every element below the top, in creation order
  std::vector<Switch*> switches;

 private:
  CircuitIO* pick(const std::vector<Source>& sources, unsigned short width) {
    std::vector<CircuitIO*> fit;
    for (const Source& s : sources)
      if (s.width == width) fit.push_back(s.pin);
    if (fit.empty()) return nullptr;
    // Mostly recent sources, so chains grow deep.
    if (m_r.chance(60)) return fit[fit.size() - 1 - m_r.below(fit.size() < 6 ? fit.size() : 6)];
    return fit[m_r.below(static_cast<int>(fit.size()))];
  }

  // Width 1 seven times in ten, otherwise 2 to 8.
  unsigned short width() { return m_r.chance(70) ? 1 : static_cast<unsigned short>(2 + m_r.below(7)); }

  CircuitChild* make(CircuitContainer* c, const std::string& name, int depth) {
    // kind picks the element: 0-44 gate, 45-54 function term, 55-66 node, 67-74 adapter, 75-79
    // switch, 80-81 One, 82-83 Zero, 84-87 indicator, 88-99 nested circuit, or a 1-bit node once
    // depth is used up.
    int kind = m_r.below(100);
    if (kind < 45) {
      static const GATE_TYPE types[] = {GATE_AND, GATE_OR, GATE_NAND, GATE_NOR, GATE_XOR, GATE_NOT};
      return new GateComponent(name, c, types[m_r.below(6)], 2 + (m_r.chance(20) ? m_r.below(3) : 0));
    }
    if (kind < 55) {
      int n = 1 + m_r.below(4);
      return new FunctionComponent(name, c, n, term(m_r, n, 3));
    }
    if (kind < 67) return new NodeComponent(name, c, width());
    if (kind < 75)
      return new AdapterComponent(name, c, static_cast<unsigned short>(2 + m_r.below(5)),
                                  m_r.chance(50) ? AdapterComponent::DIR_BUNDLE
                                                 : AdapterComponent::DIR_UNBUNDLE);
    if (kind < 80) {
      Switch* s = new Switch(name, c, 1 + m_r.below(2));
      switches.push_back(s);
      return s;
    }
    if (kind < 82) return new One(name, c);
    if (kind < 84) return new Zero(name, c);
    if (kind < 88) return new Indicator(name, c, 1);
    // simulate starts at depth 2, so circuits nest at most two levels below the top.
    if (depth == 0) return new NodeComponent(name, c, 1);
    EditableCircuit* sub = new EditableCircuit(name, c);
    sub->type = "container";
    int ins = m_r.below(4);
    for (int k = 0; k < ins; ++k) sub->addIn("", width(), "", 0);
    int outs = 1 + m_r.below(3);
    for (int k = 0; k < outs; ++k) sub->addOut("", width(), "");
    fill(sub, 3 + m_r.below(12), depth - 1);
    return sub;
  }

  Rng& m_r;
};

// Hears every value report below and on the top, in the order they come.
class Recorder : public sigc::trackable {
 public:
  // id and the kind letter are bound after the signal's own arguments, so heard learns which
  // element reported and whether on an input or an output.
  void watch(CircuitChild* e, uint64_t id) {
    e->signal_input_changed.connect(
        sigc::bind(sigc::mem_fun(*this, &Recorder::heard), id, 'i'));
    e->signal_output_changed.connect(
        sigc::bind(sigc::mem_fun(*this, &Recorder::heard), id, 'o'));
    e->signal_notification.connect(sigc::mem_fun(*this, &Recorder::notified));
  }
  Hash hash;
  long reports = 0;

 private:
  // Every report adds element id, kind, pin name and value in arrival order, so a change of order
  // alone changes the hash.
  void heard(const std::string& pin, unsigned short v, uint64_t id, char kind) {
    hash.add(id);
    hash.add(static_cast<uint64_t>(kind));
    hash.add(pin);
    hash.add(v);
    ++reports;
  }
  void notified(int code, const std::string& text, void*) {
    hash.add(static_cast<uint64_t>(code));
    hash.add(text);
  }
};

// Packs each pin as value × 2 plus the valid bit, so value 5 and valid gives 11; then the queue
// length and each queued element's id in queue order. at() throws if the queue holds an element
// outside all.
void state(Hash& h, const std::vector<CircuitChild*>& all, const std::map<CircuitChild*, uint64_t>& ids) {
  for (CircuitChild* e : all) {
    for (CircuitInput* p : e->inputs) h.add(p->value * 2u + (p->valid ? 1u : 0u));
    for (CircuitOutput* p : e->outputs) h.add(p->value * 2u + (p->valid ? 1u : 0u));
  }
  h.add(CircuitChild::getDeque().size());
  for (const CircuitChild* e : CircuitChild::getDeque()) h.add(ids.at(const_cast<CircuitChild*>(e)));
}

struct Outcome {
  uint64_t hash;
  long reports;
  long vectors;
};

Outcome simulate(uint64_t seed) {
  Rng r(seed);
  CircuitContainer top("top", nullptr, true);
  int ins = 1 + r.below(6);
  for (int k = 0; k < ins; ++k) top.addIn("", r.chance(75) ? 1 : static_cast<unsigned short>(2 + r.below(7)), "", 0);
  int outs = 1 + r.below(4);
  for (int k = 0; k < outs; ++k) top.addOut("", 1, "");
  Generator g(r);
  g.fill(&top, 10 + r.below(60), 2);

  // Index 0 is top itself, then the generated elements in creation order; these indexes are the
  // ids that get hashed.
  std::vector<CircuitChild*> all(1, &top);
  all.insert(all.end(), g.elements.begin(), g.elements.end());
  std::map<CircuitChild*, uint64_t> ids;
  Recorder rec;
  for (size_t k = 0; k < all.size(); ++k) {
    ids[all[k]] = k;
    rec.watch(all[k], k);
  }

  const int vectors = 60;
  for (int v = 0; v < vectors; ++v) {
    for (CircuitInput* in : top.inputs) in->setValue(static_cast<unsigned short>(r.next()));
    for (Switch* s : g.switches)
      if (r.chance(30)) s->toogleValue(r.below(s->size));
    // how: 0-5 a normal run of top; 6-7 a run on one inner element with a snapshot before top
    // runs; 8-9 step mode, with up to 10,000 single steps while the queue is not empty.
    int how = r.below(10);
    if (how < 6) {
      top.update();
    } else if (how < 8) {
      // A run on one element inside, as the tools do; what it queues waits for the next run.
      CircuitChild* e = g.elements[r.below(static_cast<int>(g.elements.size()))];
      e->update();
      state(rec.hash, all, ids);
      top.update();
    } else {
      CircuitChild::simtyp = 1;
      top.update();
      for (int k = 0; k < 10000 && !CircuitChild::getDeque().empty(); ++k) CircuitChild::step();
      CircuitChild::simtyp = 0;
    }
    state(rec.hash, all, ids);
  }
  // The queue is reached through CircuitChild statically and outlives top, so it is emptied before
  // the circuit on this frame is destroyed.
  CircuitChild::clear_list(nullptr);
  return {rec.hash.value(), rec.reports, vectors};
}

}  // namespace

int main(int argc, char** argv) {
  bool record = argc > 1 && std::strcmp(argv[1], "--record") == 0;
  int first = record ? 2 : 1;
  int circuits = argc > first ? std::atoi(argv[first]) : 300;
  if (circuits < 1) circuits = 1;
  // A large time-out so that no long run is cut off.
  CircuitChild::timeoutDelta = 600L * 1000000L;
  const std::string path = std::string(LUMOX_BENCH_DIR) + "/engine_golden.txt";
  // The empty queue line of clear_list(nullptr) is not what is compared.
  std::streambuf* out = std::cout.rdbuf();

  std::map<uint64_t, uint64_t> golden;
  if (!record) {
    std::ifstream in(path);
    // Each line holds a decimal seed and a hex hash; reading stops at the first line that does not
    // parse.
    uint64_t seed, hash;
    while (in >> seed >> std::hex >> hash >> std::dec) golden[seed] = hash;
    if (golden.empty()) {
      std::cerr << "bench_equivalence: no recorded hashes in " << path << std::endl;
      return 1;
    }
  }
  std::ostringstream written;
  long reports = 0;
  long vectors = 0;
  int compared = 0;
  int differ = 0;
  std::ostringstream sink;
  for (int k = 0; k < circuits; ++k) {
    // Seeds run from 1 to circuits, so a smaller count compares a prefix of the recorded file;
    // seeds missing from it are skipped.
    uint64_t seed = static_cast<uint64_t>(k) + 1;
    // Anything the engine prints to cout during the run goes to sink and is discarded.
    std::cout.rdbuf(sink.rdbuf());
    Outcome o = simulate(seed);
    std::cout.rdbuf(out);
    reports += o.reports;
    vectors += o.vectors;
    written << seed << ' ' << std::hex << o.hash << std::dec << '\n';
    if (!record && golden.count(seed)) {
      ++compared;
      if (golden[seed] != o.hash) {
        ++differ;
        std::cout << "circuit " << seed << ": results differ" << std::endl;
      }
    }
  }
  if (record) {
    std::ofstream f(path);
    f << written.str();
    std::cout << "bench_equivalence: recorded " << circuits << " circuits to " << path << std::endl;
    return f ? 0 : 1;
  }
  std::cout << "bench_equivalence: " << compared << " random circuits, " << vectors
            << " input vectors, " << reports << " value reports: "
            << (differ == 0 ? "same results in the same order" : std::to_string(differ) + " DIFFER")
            << std::endl;
  // Fails when any hash differs or when none of the seeds was found in the file.
  return differ == 0 && compared > 0 ? 0 : 1;
}
