// Pins: a value of a given bit width, one source pin and an ordered list of target pins.
#pragma once

#include <list>
#include <string>

class CircuitChild;

enum IO_TYPE { IO_INPUT = 1, IO_OUTPUT = 2 };

class CircuitIO {
 public:
  CircuitIO(CircuitChild* owner, const std::string& name, unsigned short width, IO_TYPE ioType);
  CircuitIO(const CircuitIO&) = delete;
  CircuitIO& operator=(const CircuitIO&) = delete;
  // Unlinks both sides (without zeroing), so no partner keeps a pointer to a deleted pin.
  virtual ~CircuitIO();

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

  CircuitChild* owner;  // not owned
  unsigned short value = 0;
  unsigned short width;
  std::string name;
  bool valid = false;
  std::list<CircuitIO*> targets;  // not owned, in connection order
  int fromX = 0;
  int fromY = 0;
  int toX = 0;
  int toY = 0;
  CircuitIO* source = nullptr;  // not owned
  IO_TYPE ioType;
  bool selected = false;
};

class CircuitInput : public CircuitIO {
 public:
  CircuitInput(CircuitChild* owner, const std::string& name, unsigned short width = 1);
  void list_setValue(unsigned short v) override;
  void setValue(unsigned short v) override;
};

class CircuitOutput : public CircuitIO {
 public:
  CircuitOutput(CircuitChild* owner, const std::string& name, unsigned short width = 1);
  void list_setValue(unsigned short v) override;
  void setValue(unsigned short v) override;
};
