// Minimal elements for the engine tests: a switch-like source, gates, a probe and a corner node.
#pragma once

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/CircuitContainer.h"

namespace engine_test {

// Names of the elements in the order in which they computed their outputs.
inline std::vector<std::string>& evalLog() {
  static std::vector<std::string> log;
  return log;
}

// A source without inputs whose output "x" shows bit.
class Source : public CircuitChild {
 public:
  Source(const std::string& n, CircuitContainer* p, unsigned short width = 1)
      : CircuitChild(n, p, "switch", true) {
    outputs.push_back(new CircuitOutput(this, "x", width));
  }
  unsigned short calculateOutputValue(const std::string&) override {
    evalLog().push_back(name);
    return bit;
  }
  unsigned short bit = 0;
};

// NOT (input a), XOR / AND (inputs a, b); output x.
class Gate : public CircuitChild {
 public:
  enum Op { NOT, XOR, AND };
  Gate(const std::string& n, CircuitContainer* p, Op o)
      : CircuitChild(n, p, o == NOT ? "not" : o == XOR ? "xor" : "and", true), op(o) {
    inputs.push_back(new CircuitInput(this, "a"));
    if (op != NOT) inputs.push_back(new CircuitInput(this, "b"));
    outputs.push_back(new CircuitOutput(this, "x"));
  }
  unsigned short calculateOutputValue(const std::string&) override {
    ++evaluations;
    evalLog().push_back(name);
    if (hook) hook();
    unsigned short a = inputs[0]->value;
    if (op == NOT) return a ? 0 : 1;
    unsigned short b = inputs[1]->value;
    return op == XOR ? (a ^ b) : (a & b);
  }
  void on_input_changed(const std::string& pinName) override { inputHooks.push_back(pinName); }
  Op op;
  int evaluations = 0;
  std::vector<std::string> inputHooks;
  std::function<void()> hook;
};

// An element with one input "a" of the given width and no outputs.
class Probe : public CircuitChild {
 public:
  Probe(const std::string& n, CircuitContainer* p, unsigned short width = 1)
      : CircuitChild(n, p, "indicator", true) {
    inputs.push_back(new CircuitInput(this, "a", width));
  }
};

// A wire corner: input "i" drives output "o".
class Node : public CircuitChild {
 public:
  Node(const std::string& n, CircuitContainer* p) : CircuitChild(n, p, "node", true) {
    CircuitInput* i = new CircuitInput(this, "i");
    CircuitOutput* o = new CircuitOutput(this, "o");
    i->targets.push_back(o);
    o->source = i;
    inputs.push_back(i);
    outputs.push_back(o);
  }
};

// Links two pins by pointer, as the editor does.
inline void link(CircuitIO* from, CircuitIO* to) {
  from->targets.push_back(to);
  to->source = from;
}

template <typename T, typename... Args>
T* add(CircuitContainer& c, const std::string& n, Args... args) {
  T* e = new T(n, &c, args...);
  c.addComponent(e);
  return e;
}

// Collects what is written to a stream while it lives.
class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& os) : m_os(os), m_old(os.rdbuf(m_buf.rdbuf())) {}
  ~StreamCapture() { m_os.rdbuf(m_old); }
  std::string text() const { return m_buf.str(); }

 private:
  std::ostream& m_os;
  std::ostringstream m_buf;
  std::streambuf* m_old;
};

// Drops the value listeners in a whole tree, so that destroying it reaches no dead lambda.
inline void silence(CircuitChild& e) {
  e.signal_inputs_changed.clear();
  e.signal_input_changed.clear();
  e.signal_output_changed.clear();
  if (CircuitContainer* c = dynamic_cast<CircuitContainer*>(&e))
    for (CircuitChild* child : c->children) silence(*child);
}

// Leaves the statics as a fresh program has them.
inline void resetStatics() {
  CircuitChild::simtyp = 0;
  CircuitChild::steptime = 100;
  CircuitChild::timeoutDelta = 1000000;
  if (!CircuitChild::getDeque().empty()) {
    StreamCapture quiet(std::cout);
    CircuitChild::clear_list(nullptr);
  }
  evalLog().clear();
}

}  // namespace engine_test
