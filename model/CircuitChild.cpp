#include "model/CircuitChild.h"

#include <ctime>
#include <iostream>
#include <utility>

#include "core/App.h"
#include "model/CircuitContainer.h"
#include "core/SlotPool.h"

std::deque<CircuitChild*> CircuitChild::cir_deque;
int CircuitChild::simtyp = 0;
int CircuitChild::steptime = 100;
long CircuitChild::timeoutDelta = 1000000;
long CircuitChild::timeoutClock = 0;
int CircuitChild::s_checkCountdown = 0;
bool CircuitChild::s_stepping = false;
uint64_t CircuitChild::s_shape = 1;

namespace {
// clock() costs about as much as a thousand checks; between two readings this many pass.
const int kChecksPerClockRead = 4096;

// Restores a flag when a run ends, also by the time-limit exception.
class FlagGuard {
 public:
  FlagGuard(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
  ~FlagGuard() { m_flag = m_old; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& m_flag;
  bool m_old;
};
}  // namespace

CircuitChild::CircuitChild(std::string n, CircuitContainer* p, const std::string& t, bool sim)
    : parent(p), simulate(sim), type(t), name(std::move(n)) {
  shapeChanged();
  properties.set_bool("markedVisible", false);
  properties.set_string("description", "");
}

CircuitChild::~CircuitChild() {
  signal_notification.clear();
  CircuitChild::clear();
  shapeChanged();
}

void* CircuitChild::operator new(std::size_t size) { return SlotPool::take(size); }

void CircuitChild::operator delete(void* p, std::size_t size) { SlotPool::give(p, size); }

void CircuitChild::provideUiText(UiTextMap& map) {
  map["/description"] = std::make_pair(
      App::t("Beschreibung"), App::t("Zum Beispiel: Welche Aufgabe hat diese Komponente?"));
  map["/markedVisible"] = std::make_pair(
      App::t("Bleibt sichtbar"),
      App::t("Bleibt sichtbar, wenn die Schaltung als Komponente verwendet wird."));
}

void CircuitChild::on_propertyChanged() {}

std::string CircuitChild::getInfo() { return std::string(); }

void CircuitChild::on_input_changed(const std::string&) {}

// A newer reset count makes every flag set before it invalid (see PinValidity).
void CircuitChild::reset() { m_resetAt = ++PinValidity::s_resets; }

void CircuitChild::inputChanged(const std::string& pinName, unsigned short value) {
  signal_input_changed.emit(pinName, value);
}

void CircuitChild::outputChanged(const std::string& pinName, unsigned short value) {
  signal_output_changed.emit(pinName, value);
}

bool CircuitChild::hasChildren() { return false; }

unsigned short CircuitChild::calculateOutputValue(const std::string&) { return 0; }

void CircuitChild::processChildren() {}

void CircuitChild::clear() {
  signal_inputs_changed.clear();
  signal_input_changed.clear();
  signal_output_changed.clear();
  clear_list(this);
  clearInputs();
  clearOutputs();
}

CircuitInput* CircuitChild::getInput(const std::string& n) {
  for (CircuitInput* p : inputs)
    if (p->name == n) return p;
  return nullptr;
}

CircuitOutput* CircuitChild::getOutput(const std::string& n) {
  for (CircuitOutput* p : outputs)
    if (p->name == n) return p;
  return nullptr;
}

std::vector<CircuitInput*>::iterator CircuitChild::getInputIterator(const std::string& n) {
  std::vector<CircuitInput*>::iterator it = inputs.begin();
  while (it != inputs.end() && (*it)->name != n) ++it;
  return it;
}

std::vector<CircuitOutput*>::iterator CircuitChild::getOutputIterator(const std::string& n) {
  std::vector<CircuitOutput*>::iterator it = outputs.begin();
  while (it != outputs.end() && (*it)->name != n) ++it;
  return it;
}

unsigned short CircuitChild::getInputValue(const std::string& n) {
  CircuitInput* p = getInput(n);
  return p ? p->value : 0;
}

unsigned short CircuitChild::getOutputValue(const std::string& n) {
  CircuitOutput* p = getOutput(n);
  return p ? p->value : 0;
}

namespace {
// Last pin first, so the first pin ends in the lowest bits. A shift by 32 or more would be
// undefined; it drops every bit, so the word restarts at 0.
template <typename Pins>
unsigned int packValues(const Pins& pins) {
  unsigned int v = 0;
  for (typename Pins::const_reverse_iterator it = pins.rbegin(); it != pins.rend(); ++it) {
    unsigned int w = (*it)->width;
    v = (w >= 32 ? 0u : (v << w)) | (*it)->value;
  }
  return v;
}

template <typename Pins>
int sumWidths(const Pins& pins) {
  int n = 0;
  for (const CircuitIO* p : pins) n += p->width;
  return n;
}
}  // namespace

unsigned int CircuitChild::getInputValue() { return packValues(inputs); }

unsigned int CircuitChild::getOutputValue() { return packValues(outputs); }

int CircuitChild::getInputPinCount() { return sumWidths(inputs); }

int CircuitChild::getOutputPinCount() { return sumWidths(outputs); }

void CircuitChild::setInput(const std::string& n, unsigned short v) {
  CircuitInput* p = getInput(n);
  if (p) p->setValue(v);
}

void CircuitChild::setInputValue(unsigned int v) {
  for (CircuitInput* p : inputs) {
    unsigned int w = p->width;
    if (w >= 32) {
      p->setValue(static_cast<unsigned short>(v));
      v = 0;
    } else {
      p->setValue(static_cast<unsigned short>(v & ((1u << w) - 1u)));
      v >>= w;
    }
  }
}

void CircuitChild::ioReset() {
  for (CircuitInput* p : inputs) p->valid = false;
  for (CircuitOutput* p : outputs) p->valid = false;
}

void CircuitChild::disconnect(bool ins, bool outs) {
  if (outs)
    for (CircuitOutput* p : outputs) p->disconnect(true, false, true);
  if (ins)
    for (CircuitInput* p : inputs) p->disconnect(false, true, true);
}

// Own inputs of a circuit drive pins inside and own outputs are driven from inside, so both
// sides are cut before a pin goes.
void CircuitChild::clearInputs() {
  disconnect(true, false);
  for (CircuitInput* p : inputs) p->disconnect(true, false, true);
  std::vector<CircuitInput*> pins;
  pins.swap(inputs);
  for (CircuitInput* p : pins) delete p;
}

void CircuitChild::clearOutputs() {
  disconnect(false, true);
  for (CircuitOutput* p : outputs) p->disconnect(false, true, false);
  std::vector<CircuitOutput*> pins;
  pins.swap(outputs);
  for (CircuitOutput* p : pins) delete p;
}

CircuitContainer* CircuitChild::getParentRecursive() {
  if (!parent) return nullptr;
  CircuitContainer* c = parent;
  while (c->parent) c = c->parent;
  return c;
}

std::string CircuitChild::getNameRecursive(bool withTop) {
  if (!parent) return withTop ? name : std::string();
  std::string path = parent->getNameRecursive(withTop);
  if (!path.empty()) path += '>';
  path += name;
  return path;
}

// --- simulation ---

void CircuitChild::countdownEnded() {
  if (simtyp == 0 && !s_stepping)
    checkClock();
  else
    s_checkCountdown = kChecksPerClockRead;
}

void CircuitChild::checkClock() {
  s_checkCountdown = kChecksPerClockRead;
  if (static_cast<long>(clock()) >= timeoutClock) throw std::string("Zeitlimit überschritten");
}

void CircuitChild::update() {
  if (!simulate) return;
  if (simtyp != 0) {
    list_push(this);
    return;
  }
  try {
    timeoutClock = static_cast<long>(clock()) + timeoutDelta;
    s_checkCountdown = 0;
    reset();
    list_simulate();
  } catch (const std::string& text) {
    signal_notification.emit(NOTIFY_ERROR, text, nullptr);
  }
}

void CircuitChild::list_simulate() {
  if (evaluateOnce()) drainQueue();
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#endif
bool CircuitChild::reachesContainerHasChildren() {
  typedef bool (*Fn)(CircuitChild*);
  return LUMOX_REACHES_TO(this, CircuitChild, hasChildren, CircuitContainer, Fn);
}

bool CircuitChild::hasChildrenNow() {
  typedef bool (*Fn)(CircuitChild*);
  if (LUMOX_REACHES(this, CircuitChild, hasChildren, Fn)) return false;
  if (reachesContainerHasChildren()) return !static_cast<CircuitContainer*>(this)->children.empty();
  return hasChildren();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool CircuitChild::evaluateOnce() {
  checkTimeout();
  // A pin without targets has nothing to pass on; its time check would only count down.
  for (CircuitInput* p : inputs)
    if (!p->targets.empty()) p->list_forward();
  if (!ownProcessChildren()) processChildren();
  if (hasChildrenNow()) return true;
  computeOutputs();
  return false;
}

void CircuitChild::drainQueue() {
  while (!cir_deque.empty()) {
    // The queue says which elements come next, and a large circuit's elements are rarely in
    // the cache: their memory is asked for some evaluations ahead, each step a few places after
    // the one that fetches what it reads (the element, its pin arrays, its pins, the pins they
    // drive, the elements of those). Only reads, of elements that stand in the queue. In the
    // loop itself, as the compiler drops a call to a function that only prefetches.
    const std::size_t queued = cir_deque.size();
    if (queued > kAheadElement) prefetchElement(cir_deque[kAheadElement]);
    if (queued > kAheadArrays) {
      CircuitChild* ahead = cir_deque[kAheadArrays];
      __builtin_prefetch(ahead->inputs.data());
      __builtin_prefetch(ahead->outputs.data());
      // A circuit also reads its children and the list of those without inputs.
      if (ahead->reachesContainerHasChildren()) {
        const CircuitContainer* c = static_cast<CircuitContainer*>(ahead);
        const char* own = reinterpret_cast<const char*>(&c->children);
        __builtin_prefetch(own);
        __builtin_prefetch(own + 64);
      }
    }
    if (queued > kAheadPins) {
      const CircuitChild* ahead = cir_deque[kAheadPins];
      for (const CircuitInput* p : ahead->inputs) __builtin_prefetch(p);
      for (const CircuitOutput* p : ahead->outputs) __builtin_prefetch(p);
      // A NOT gate reads the name of its one input, in the pin's second line.
      if (ahead->inputs.size() == 1)
        __builtin_prefetch(reinterpret_cast<const char*>(ahead->inputs.front()) + 64);
    }
    // Of a component only the outputs drive pins; a circuit's inputs drive the pins inside.
    if (queued > kAheadTargets) {
      CircuitChild* ahead = cir_deque[kAheadTargets];
      for (const CircuitOutput* p : ahead->outputs)
        for (const CircuitIO* t : p->targets) __builtin_prefetch(t);
      if (ahead->reachesContainerHasChildren())
        for (const CircuitInput* p : ahead->inputs)
          for (const CircuitIO* t : p->targets) __builtin_prefetch(t);
    }
    if (queued > kAheadTargetOwners) {
      CircuitChild* ahead = cir_deque[kAheadTargetOwners];
      for (const CircuitOutput* p : ahead->outputs)
        for (const CircuitIO* t : p->targets) prefetchElement(t->owner);
      if (ahead->reachesContainerHasChildren())
        for (const CircuitInput* p : ahead->inputs)
          for (const CircuitIO* t : p->targets) prefetchElement(t->owner);
    }
    CircuitChild* e = cir_deque.front();
    cir_deque.pop_front();
    e->m_queued = false;
    // A circuit taken from the queue passes its inputs on and starts its children; this
    // loop goes on with the same queue.
    e->evaluateOnce();
  }
}

void CircuitChild::computeOutputs() {
  for (CircuitOutput* p : outputs)
    if (!p->source) p->list_setValue(calculateOutputValue(p->name));
}

void CircuitChild::step_simulate() {
  for (CircuitInput* p : inputs) p->list_forward();
  processChildren();
  if (hasChildren()) return;
  computeOutputs();
}

void CircuitChild::step() {
  std::deque<CircuitChild*> generation;
  generation.swap(cir_deque);
  for (CircuitChild* e : generation) e->m_queued = false;
  FlagGuard stepping(s_stepping, true);
  for (CircuitChild* e : generation) e->step_simulate();
}

// The rare growth of the queue by a block would otherwise make every push save registers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-inline-functions-called-once", "no-inline-functions", \
                     "no-inline-small-functions")
#endif
void CircuitChild::list_push(CircuitChild* e) {
  if (!e) return;
  // A flag left set after the queue was emptied behind our back would lock the element out.
  if (e->m_queued && !cir_deque.empty()) return;
  e->m_queued = true;
  cir_deque.push_back(e);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

void CircuitChild::clear_list(CircuitChild* e) {
  if (!e) {
    std::cout << "clear_list(NULL) [sollte nicht sein.]" << std::endl;
    for (CircuitChild* q : cir_deque) q->m_queued = false;
    cir_deque.clear();
    return;
  }
  if (!e->m_queued) return;
  e->m_queued = false;
  for (std::deque<CircuitChild*>::iterator it = cir_deque.begin(); it != cir_deque.end(); ++it) {
    if (*it == e) {
      cir_deque.erase(it);
      return;
    }
  }
}

const std::deque<CircuitChild*>& CircuitChild::getDeque() { return cir_deque; }
