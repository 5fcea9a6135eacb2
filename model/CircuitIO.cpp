#include "model/CircuitIO.h"

#include <algorithm>
#include <sstream>

#include "model/CircuitChild.h"

namespace {
const std::string kNodeType("node");
}

CircuitIO::CircuitIO(CircuitChild* o, const std::string& n, unsigned short w, IO_TYPE t)
    : owner(o), width(w == 0 ? 1 : w), name(n), ioType(t) {}

CircuitIO::~CircuitIO() { disconnect(true, true, false); }

void CircuitIO::list_setValueB(bool v) { list_setValue(v ? 1 : 0); }

void CircuitIO::setValueB(bool v) { setValue(v ? 1 : 0); }

void CircuitIO::list_forward() {
  CircuitChild::checkTimeout();
  for (CircuitIO* t : targets) t->list_setValue(value);
}

void CircuitIO::disconnect(bool cutTargets, bool cutSource, bool zero) {
  if (cutSource && source) {
    std::list<CircuitIO*>& st = source->targets;
    std::list<CircuitIO*>::iterator it = std::find(st.begin(), st.end(), this);
    if (it != st.end()) st.erase(it);
    source = nullptr;
    if (zero) setValue(0);
  }
  if (cutTargets) {
    while (!targets.empty()) {
      CircuitIO* t = targets.front();
      if (zero) t->setValue(0);
      targets.pop_front();
      t->source = nullptr;
    }
  }
}

std::string CircuitIO::getNameEx() const {
  if (width <= 1) return name;
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << name << '(' << width << ')';
  return os.str();
}

CircuitInput::CircuitInput(CircuitChild* o, const std::string& n, unsigned short w)
    : CircuitIO(o, n, w, IO_INPUT) {}

void CircuitInput::list_setValue(unsigned short v) {
  CircuitChild::checkTimeout();
  unsigned short m = masked(v);
  if (m == value && valid) return;
  unsigned short before = value;
  value = m;
  // Marked before reacting: a ring of wire corner nodes then ends when the value comes round.
  valid = true;
  if (owner) {
    if (owner->type == kNodeType) {
      list_forward();
    } else {
      owner->on_input_changed(name);
      CircuitChild::list_push(owner);
    }
    if (value != before) owner->inputChanged(name, m);
  }
}

void CircuitInput::setValue(unsigned short v) {
  unsigned short before = value;
  value = masked(v);
  if (before != v && owner) owner->inputChanged(name, v);
}

CircuitOutput::CircuitOutput(CircuitChild* o, const std::string& n, unsigned short w)
    : CircuitIO(o, n, w, IO_OUTPUT) {}

void CircuitOutput::list_setValue(unsigned short v) {
  CircuitChild::checkTimeout();
  unsigned short before = value;
  value = masked(v);
  if (value != before && owner) owner->outputChanged(name, v);
  list_forward();
  valid = true;
}

void CircuitOutput::setValue(unsigned short v) {
  unsigned short before = value;
  value = masked(v);
  if (before != v && owner) owner->outputChanged(name, v);
}
