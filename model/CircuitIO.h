// Pins: a value of a given bit width, one source pin and an ordered list of target pins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

class CircuitChild;
class CircuitIO;

enum IO_TYPE { IO_INPUT = 1, IO_OUTPUT = 2 };

// The pins a pin drives, in connection order. Most pins drive one pin, which is kept in place;
// more lie in one block, so a run over them follows no list nodes.
class PinList {
 public:
  typedef CircuitIO* value_type;
  typedef CircuitIO** iterator;
  typedef CircuitIO* const* const_iterator;
  typedef std::size_t size_type;

  PinList() = default;
  PinList(const PinList&) = delete;
  PinList& operator=(const PinList&) = delete;
  ~PinList();

  iterator begin() { return m_data + m_head; }
  iterator end() { return m_data + m_head + m_size; }
  const_iterator begin() const { return m_data + m_head; }
  const_iterator end() const { return m_data + m_head + m_size; }
  size_type size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  CircuitIO* front() const { return m_data[m_head]; }
  CircuitIO* back() const { return m_data[m_head + m_size - 1]; }

  void push_back(CircuitIO* pin) {
    if (m_head + m_size == capacity()) grow();
    m_data[m_head + m_size++] = pin;
  }
  void pop_front() {
    ++m_head;
    if (--m_size == 0) m_head = 0;
  }
  // The element after the erased one.
  iterator erase(iterator it);
  // The first place of pin, or end(); looks from both ends at once. Pins are unique in a list.
  iterator find(const CircuitIO* pin);
  void clear() {
    m_head = 0;
    m_size = 0;
  }

 private:
  // A block keeps its capacity in the slot before the first pin.
  std::size_t capacity() const {
    return m_data == &m_one ? 1 : reinterpret_cast<std::uintptr_t>(m_data[-1]);
  }
  void grow();

  CircuitIO** m_data = &m_one;
  uint32_t m_head = 0;
  uint32_t m_size = 0;
  CircuitIO* m_one = nullptr;
};

bool operator==(const PinList& a, const PinList& b);
bool operator==(const PinList& a, const std::list<CircuitIO*>& b);
bool operator==(const std::list<CircuitIO*>& a, const PinList& b);
inline bool operator!=(const PinList& a, const PinList& b) { return !(a == b); }

// Whether a pin took or passed a value since the last reset of its element or of a circuit
// around it. It keeps the reset count of the moment it was set, so that a reset of a whole
// circuit needs no walk over every pin below it: a flag is valid when it is newer than every
// reset on the way from the pin's owner up to the outermost circuit.
class PinValidity {
 public:
  operator bool() const;
  PinValidity& operator=(bool on) {
    m_setAt = on ? s_resets : 0;
    return *this;
  }

 private:
  friend class CircuitIO;
  friend class CircuitChild;
  uint64_t m_setAt = 0;  // 0: not valid
  static uint64_t s_resets;
};

// Holds the validity first, so that it can find its pin.
struct CircuitIOValidity {
  PinValidity valid;
};

class CircuitIO : public CircuitIOValidity {
 public:
  CircuitIO(CircuitChild* owner, const std::string& name, unsigned short width, IO_TYPE ioType);
  CircuitIO(const CircuitIO&) = delete;
  CircuitIO& operator=(const CircuitIO&) = delete;
  // Unlinks both sides (without zeroing), so no partner keeps a pointer to a deleted pin.
  virtual ~CircuitIO();
  // From the pools of core/SlotPool.h.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  virtual void list_setValueB(bool v);
  virtual void setValueB(bool v);
  // Store during a simulation run: reacts, forwards and queues.
  virtual void list_setValue(unsigned short v) = 0;
  // Store outside a run: reports the change to the owner, passes nothing on.
  virtual void setValue(unsigned short v) = 0;

  // Passes the value to every target, in connection order.
  void list_forward();
  // Cuts the link to the source and/or to every target; zero sets the cut ends to 0.
  void disconnect(bool targets, bool source, bool zero);
  // "d(8)" for an 8-bit pin d, the bare name for a 1-bit pin.
  std::string getNameEx() const;

  // v reduced to the low width bits (all 16 bits from width 16 on).
  unsigned short masked(unsigned int v) const {
    return width >= 16 ? static_cast<unsigned short>(v)
                       : static_cast<unsigned short>(v & ((1u << width) - 1u));
  }
  bool isValid() const {
    const uint64_t at = valid.m_setAt;
    // Set since the latest reset anywhere: no reset on the way up can be newer.
    return at != 0 && (at == PinValidity::s_resets || isValidSince(at));
  }
  // How many targets ahead list_forward asks for a target pin and for its element.
  static constexpr std::ptrdiff_t kPrefetchPin = 8;
  static constexpr std::ptrdiff_t kPrefetchOwner = 4;

  // The fields a run reads come first, to share a cache line.
  CircuitChild* owner;  // not owned
  unsigned short value = 0;
  unsigned short width;
  IO_TYPE ioType;
  CircuitIO* source = nullptr;  // not owned
  PinList targets;              // not owned, in connection order
  std::string name;
  int fromX = 0;
  int fromY = 0;
  int toX = 0;
  int toY = 0;
  bool selected = false;

 protected:
  // list_forward after its time check.
  void forwardValue();

 private:
  bool isValidSince(uint64_t at) const;
  void forwardWide(unsigned short v);
};

// Nothing derives from the two kinds of pin, so a run calls their stores directly.
class CircuitInput final : public CircuitIO {
 public:
  CircuitInput(CircuitChild* owner, const std::string& name, unsigned short width = 1);
  void list_setValue(unsigned short v) override;
  void setValue(unsigned short v) override;

 private:
  friend class CircuitIO;
  // list_setValue after its time check.
  void store(unsigned short v);
};

class CircuitOutput final : public CircuitIO {
 public:
  CircuitOutput(CircuitChild* owner, const std::string& name, unsigned short width = 1);
  void list_setValue(unsigned short v) override;
  void setValue(unsigned short v) override;
};
