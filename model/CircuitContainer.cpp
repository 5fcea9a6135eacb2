/*
 * Holds a circuit's own operations: owning and deleting its children, passing on their
 * notifications, starting a run at the children without inputs, resolving pin addresses, linking
 * pins and adding own pins. A normal-mode run goes through processChildren, which calls
 * list_simulate on each cached source child. A step-mode run only queues the children for step.
 * addComponent bumps the shape count, which tells processChildren to build its list again. connect
 * only records links and sets no values.
 */
#include "model/CircuitContainer.h"

#include <iostream>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Helpers.h"

CircuitContainer::CircuitContainer(std::string n, CircuitContainer* p, bool sim)
    : CircuitChild(std::move(n), p, std::string(), sim) {}

CircuitContainer::~CircuitContainer() { CircuitContainer::clear(); }

// One newer reset count covers the own pins and every pin below (see PinValidity).
void CircuitContainer::reset() { CircuitChild::reset(); }

bool CircuitContainer::hasChildren() { return !children.empty(); }

void CircuitContainer::processChildren() {
  // In step mode every child goes into the shared queue, and step evaluates them later.
  if (simtyp != 0) {
    for (CircuitChild* c : children) list_push(c);
    return;
  }
  // The child count is compared too, so a change that skipped shapeChanged but changed the number
  // of children still rebuilds the list.
  if (m_sourcesShape != s_shape || m_sourcesOf != children.size()) {
    m_sources.clear();
    for (CircuitChild* c : children)
      if (c->inputs.empty()) m_sources.push_back(c);
    m_sourcesShape = s_shape;
    m_sourcesOf = children.size();
  }
  // By position: a run that reaches this circuit again walks the same list.
  for (std::size_t k = 0; k < m_sources.size(); ++k) m_sources[k]->list_simulate();
}

void CircuitContainer::clear() {
  // Each child is unlinked before it is deleted, so the list never holds a pointer whose
  // destructor is running.
  while (!children.empty()) {
    CircuitChild* c = children.front();
    children.pop_front();
    delete c;
  }
  CircuitChild::clear();
}

void CircuitContainer::on_child_notification(int code, const std::string& text, void* data) {
  signal_notification.emit(code, text, data);
}

CircuitChild* CircuitContainer::findChildByName(const std::string& n) {
  for (CircuitChild* c : children)
    if (c->name == n) return c;
  return nullptr;
}

CircuitChild* CircuitContainer::addComponent(CircuitChild* child) {
  // A null child returns null without touching the shape count or any signal.
  if (!child) return nullptr;
  children.push_back(child);
  shapeChanged();
  // A slot that holds only the circuit: the smallest the signal can keep, for every element.
  child->signal_notification.connect([this](int code, const std::string& text, void* data) {
    on_child_notification(code, text, data);
  });
  return child;
}

bool CircuitContainer::parseIOThingFromString(const std::string& address, _IOThing* result,
                                              IO_TYPE kind) {
  result->element = nullptr;
  result->pin = nullptr;
  // Only the first two dot-separated parts count; for "a.b.c", "c" is ignored. An address with no
  // pin part may still set element, but it returns false.
  std::vector<std::string> parts;
  splitString(parts, address, '.');
  if (parts.empty()) return false;
  const std::string& elementName = parts[0];
  const std::string* pinName = parts.size() > 1 ? &parts[1] : nullptr;
  // The circuit's own pins come first: a child named "in" or "out" cannot be addressed this way.
  if (elementName == "in" || elementName == "out") {
    result->element = this;
    if (pinName) {
      if (elementName == "in")
        result->pin = getInput(*pinName);
      else
        result->pin = getOutput(*pinName);
    }
    return result->pin != nullptr;
  }
  CircuitChild* c = findChildByName(elementName);
  if (!c) return false;
  result->element = c;
  if (pinName) {
    // A kind other than IO_INPUT or IO_OUTPUT finds no pin on a child.
    if (kind == IO_INPUT)
      result->pin = c->getInput(*pinName);
    else if (kind == IO_OUTPUT)
      result->pin = c->getOutput(*pinName);
  }
  return result->pin != nullptr;
}

void CircuitContainer::connect(const std::string& from, const std::string& to) {
  _IOThing src;
  _IOThing dst;
  bool haveSrc = parseIOThingFromString(from, &src, IO_OUTPUT);
  bool haveDst = parseIOThingFromString(to, &dst, IO_INPUT);
  if (!haveSrc || !haveDst) {
    std::cerr << "Eine Komponente oder ein Anschluss ist nicht vorhanden." << std::endl;
    std::cerr << "Verbindung zwischen " << from << " und " << to
              << " konnte nicht hergestellt werden." << std::endl;
    return;
  }
  // A target that already has a source keeps it, so a repeated connect adds nothing. Pins of
  // widths 4 and 8 stay unlinked, and nothing is printed.
  if (src.pin->width != dst.pin->width || dst.pin->source) return;
  src.pin->targets.push_back(dst.pin);
  dst.pin->source = src.pin;
}

namespace {
template <typename Pins>
std::string freePinName(const Pins& pins, const std::string& base) {
  // Counts up from 0 and returns the first free name: with pins i0, i1 and i3, base "i" gives i2.
  // The classic locale keeps digit grouping out of the number.
  std::unordered_set<std::string> taken;
  for (const CircuitIO* p : pins) taken.insert(p->name);
  for (unsigned long i = 0;; ++i) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << base << i;
    if (!taken.count(os.str())) return os.str();
  }
}
}  // namespace

CircuitInput* CircuitContainer::addIn(const std::string& n, unsigned short width,
                                      const std::string& base, unsigned short init) {
  std::string pinName = n.empty() ? freePinName(inputs, base.empty() ? "i" : base) : n;
  CircuitInput* pin = new CircuitInput(this, pinName, width);
  inputs.push_back(pin);
  // Only a circuit without a parent takes init, reduced to on or off: init 5 sets the pin on. An
  // embedded circuit's input gets its value from its source.
  if (!parent) pin->setValueB(init != 0);
  signal_inputs_changed.emit();
  return pin;
}

CircuitOutput* CircuitContainer::addOut(const std::string& n, unsigned short width,
                                        const std::string& base) {
  std::string pinName = n.empty() ? freePinName(outputs, base.empty() ? "o" : base) : n;
  CircuitOutput* pin = new CircuitOutput(this, pinName, width);
  outputs.push_back(pin);
  return pin;
}
