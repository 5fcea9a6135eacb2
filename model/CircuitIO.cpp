/*
 * Implements the pin model. PinList keeps a pin's targets in an inline slot or in a malloc'd block
 * that carries its capacity. PinValidity and isValidSince judge a pin's valid flag against the
 * reset stamps up its owner chain. During a run, an output's list_setValue stores the value,
 * reports it to its owner and forwards it through forwardValue to each target in connection order.
 * An input's store forwards at once for a node owner and otherwise tells and queues its owner,
 * while the setValue variants store and report without forwarding. Pins are taken from SlotPool
 * and unlink both sides when deleted.
 */
#include "model/CircuitIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

#include "model/CircuitChild.h"
#include "model/CircuitContainer.h"
#include "core/SlotPool.h"

// --- target lists ---

PinList::~PinList() {
  // The inline slot m_one is never freed; a block starts one slot before m_data, where its
  // capacity lives.
  if (m_data != &m_one) std::free(m_data - 1);
}

void PinList::grow() {
  if (m_head > 0) {  // room left at the front after pop_front
    // Compacting reuses the front slots that pop_front left; only a list that is still full after
    // that gets a new block.
    std::memmove(m_data, m_data + m_head, m_size * sizeof(CircuitIO*));
    m_head = 0;
    if (m_size < capacity()) return;
  }
  // Capacity doubles: a single pin in the inline slot leads to a block of 2, then 4, 8 and so on,
  // plus one slot in front for the header.
  std::size_t capacity = m_size * 2;
  CircuitIO** block = static_cast<CircuitIO**>(std::malloc((capacity + 1) * sizeof(CircuitIO*)));
  if (!block) throw std::bad_alloc();
  block[0] = reinterpret_cast<CircuitIO*>(capacity);
  std::memcpy(block + 1, m_data, m_size * sizeof(CircuitIO*));
  // The old block goes only after its pins were copied; the inline slot stays as it is.
  if (m_data != &m_one) std::free(m_data - 1);
  m_data = block + 1;
}

// The shorter side moves, so that taking pins from either end of a wide fan-out (as deleting
// a whole circuit does) costs no more than a step each.
PinList::iterator PinList::erase(iterator it) {
  // before counts the pins ahead of it; after the decrement, m_size - before counts those behind
  // it.
  const std::size_t before = it - begin();
  if (--m_size == 0) {
    m_head = 0;
    return end();
  }
  // Example: for [a b c d e], erasing b gives before 1 and 3 behind, so a moves one slot right and
  // m_head grows; the old slot of b then holds a, so it + 1 is c.
  if (before < m_size - before) {
    std::memmove(begin() + 1, begin(), before * sizeof(CircuitIO*));
    ++m_head;
    return it + 1;
  }
  // Otherwise the tail moves left over the erased slot, and it itself now names the next pin.
  std::memmove(it, it + 1, (m_size - before) * sizeof(CircuitIO*));
  return it;
}

PinList::iterator PinList::find(const CircuitIO* pin) {
  iterator front = begin();
  iterator back = end();
  while (front != back) {
    if (*front == pin) return front;
    if (*--back == pin) return back;
    ++front;
  }
  return end();
}

// Same pins in the same order; the size test keeps std::equal within b.
bool operator==(const PinList& a, const PinList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const PinList& a, const std::list<CircuitIO*>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const std::list<CircuitIO*>& a, const PinList& b) { return b == a; }

// --- validity ---

uint64_t PinValidity::s_resets = 1;

PinValidity::operator bool() const {
  // valid is the first member of CircuitIOValidity, which is CircuitIO's first base, so this
  // address is the pin's own and the static_cast reaches the CircuitIO.
  return static_cast<const CircuitIO*>(reinterpret_cast<const CircuitIOValidity*>(this))->isValid();
}

bool CircuitIO::isValidSince(uint64_t at) const {
  // Any reset of the owner or of an enclosing circuit stamped later than at makes the flag stale.
  for (const CircuitChild* e = owner; e; e = e->parent)
    if (e->m_resetAt > at) return false;
  return true;
}

// --- pins ---

CircuitIO::CircuitIO(CircuitChild* o, const std::string& n, unsigned short w, IO_TYPE t)
    : owner(o), width(w == 0 ? 1 : w), ioType(t), name(n) {
  CircuitChild::shapeChanged();
}

CircuitIO::~CircuitIO() {
  // No zeroing here, so the cut partners keep their last values.
  disconnect(true, true, false);
  CircuitChild::shapeChanged();
}

void* CircuitIO::operator new(std::size_t size) { return SlotPool::take(size); }

void CircuitIO::operator delete(void* p, std::size_t size) { SlotPool::give(p, size); }

void CircuitIO::list_setValueB(bool v) { list_setValue(v ? 1 : 0); }

void CircuitIO::setValueB(bool v) { setValue(v ? 1 : 0); }

void CircuitIO::list_forward() {
  CircuitChild::checkTimeout();
  forwardValue();
}

// Most pins drive one to four pins: those go by the short loop, with the input store inline.
inline void CircuitIO::forwardValue() {
  const unsigned short v = value;
  CircuitIO* const* it = targets.begin();
  CircuitIO* const* const end = targets.end();
  // More than kPrefetchOwner (4) targets take the prefetching loop instead.
  if (end - it > kPrefetchOwner) {
    forwardWide(v);
    return;
  }
  for (; it != end; ++it) {
    CircuitIO* t = *it;
    // An input gets the time check and store directly, which is CircuitInput::list_setValue
    // without the virtual call.
    if (t->ioType == IO_INPUT) {
      CircuitChild::checkTimeout();
      static_cast<CircuitInput*>(t)->store(v);
    } else {
      static_cast<CircuitOutput*>(t)->list_setValue(v);
    }
  }
}

void CircuitIO::forwardWide(unsigned short v) {
  CircuitIO* const* const end = targets.end();
  for (CircuitIO* const* it = targets.begin(); it != end; ++it) {
    // A wide fan-out reaches pins and elements all over memory: they are asked for some targets
    // ahead, the pin first, then its element (the two lines a store reads). Only reads.
    if (end - it > kPrefetchPin) __builtin_prefetch(it[kPrefetchPin]);
    if (end - it > kPrefetchOwner) {
      // The element of the target four ahead, read through its owner pointer.
      const char* owner = reinterpret_cast<const char*>(it[kPrefetchOwner]->owner);
      __builtin_prefetch(owner);
      __builtin_prefetch(owner + 64);
    }
    CircuitIO* t = *it;
    if (t->ioType == IO_INPUT)
      static_cast<CircuitInput*>(t)->list_setValue(v);
    else
      static_cast<CircuitOutput*>(t)->list_setValue(v);
  }
}

void CircuitIO::disconnect(bool cutTargets, bool cutSource, bool zero) {
  // Taking this pin out of its source's targets stops the source from driving it.
  if (cutSource && source) {
    PinList& st = source->targets;
    PinList::iterator it = st.find(this);
    if (it != st.end()) st.erase(it);
    source = nullptr;
    // setValue reports the zero to this pin's owner but passes nothing on.
    if (zero) setValue(0);
  }
  if (cutTargets) {
    while (!targets.empty()) {
      // Each target is zeroed if asked, popped and stripped of its source link, until none is
      // left.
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
  // The classic locale keeps the width free of digit grouping.
  os.imbue(std::locale::classic());
  os << name << '(' << width << ')';
  return os.str();
}

CircuitInput::CircuitInput(CircuitChild* o, const std::string& n, unsigned short w)
    : CircuitIO(o, n, w, IO_INPUT) {}

void CircuitInput::list_setValue(unsigned short v) {
  CircuitChild::checkTimeout();
  store(v);
}

inline void CircuitInput::store(unsigned short v) {
  const unsigned short m = masked(v);
  // An unchanged value on a valid pin ends the propagation here.
  if (m == value && isValid()) return;
  const unsigned short before = value;
  value = m;
  // Marked before reacting: a ring of wire corner nodes then ends when the value comes round.
  valid = true;
  // A node owner passes the value through at once; any other owner is told and queued for
  // evaluation, and callInputChanged fires only on a real change.
  if (owner) {
    if (owner->isNode()) {
      list_forward();
    } else {
      owner->callOnInputChanged(name);
      CircuitChild::queue(owner);
    }
    if (value != before) owner->callInputChanged(name, m);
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
  if (value != before && owner) owner->callOutputChanged(name, v);
  // list_forward, inline.
  CircuitChild::checkTimeout();
  forwardValue();
  // Marked valid only after every target has been served.
  valid = true;
}

void CircuitOutput::setValue(unsigned short v) {
  unsigned short before = value;
  value = masked(v);
  if (before != v && owner) owner->outputChanged(name, v);
}
