// The element base of everything that stands in a circuit, and the event-driven simulation.
#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Complex2.h"
#include "model/CircuitIO.h"

class CircuitContainer;

enum NOTIFICATION_TYPE { NOTIFY_ERROR = 1, NOTIFY_CHANGED = 2 };

class CircuitChild {
 public:
  CircuitChild(std::string name, CircuitContainer* parent, const std::string& type, bool simulate);
  CircuitChild(const CircuitChild&) = delete;
  CircuitChild& operator=(const CircuitChild&) = delete;
  virtual ~CircuitChild();
  // From the pools of core/SlotPool.h.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  // Virtual operations; the base behaviour is what a plain component needs.
  virtual void provideUiText(UiTextMap& map);
  virtual void on_propertyChanged();
  virtual std::string getInfo();
  // During a run, when an input took a changed (or its first) value, before the element is queued.
  virtual void on_input_changed(const std::string& pinName);
  // Clears the valid flag of the own pins (a circuit: also of every pin below it).
  virtual void reset();
  virtual void inputChanged(const std::string& pinName, unsigned short value);
  virtual void outputChanged(const std::string& pinName, unsigned short value);
  // A copy for the circuit target, made by the factory, not yet added to it. Defined with the
  // copy operations (EditableCircuit.cpp), which know the factory.
  virtual CircuitChild* clone(CircuitContainer* target);
  virtual bool hasChildren();
  virtual unsigned short calculateOutputValue(const std::string& outName);
  virtual void processChildren();
  // Drops every listener but those of signal_notification, leaves the queue, deletes the pins.
  virtual void clear();

  // Pins by name: linear walk in pin order, first exact match.
  CircuitInput* getInput(const std::string& name);
  CircuitOutput* getOutput(const std::string& name);
  std::vector<CircuitInput*>::iterator getInputIterator(const std::string& name);
  std::vector<CircuitOutput*>::iterator getOutputIterator(const std::string& name);
  unsigned short getInputValue(const std::string& name);
  unsigned short getOutputValue(const std::string& name);
  // All values packed, the first pin in the lowest bits; bits beyond 32 are lost.
  unsigned int getInputValue();
  unsigned int getOutputValue();
  // Sum of the pin widths (bits, not pins).
  int getInputPinCount();
  int getOutputPinCount();
  // Only store (no propagation); the caller runs update afterwards.
  void setInput(const std::string& name, unsigned short v);
  void setInputValue(unsigned int v);
  void ioReset();

  // Cuts connections, outputs before inputs; the cut far ends become 0 without propagation.
  void disconnect(bool inputs, bool outputs);
  // Cut every connection of the pins on both sides, then delete them.
  void clearInputs();
  void clearOutputs();

  // The outermost enclosing circuit; null for a circuit without parent.
  CircuitContainer* getParentRecursive();
  // Path from the outermost circuit down, joined by ">".
  std::string getNameRecursive(bool withTop);

  // Simulation. update starts a run (normal mode) or queues this element (step mode).
  void update();
  void list_simulate();
  void step_simulate();
  // One generation of step simulation, without the time limit.
  static void step();
  static void list_push(CircuitChild* e);
  // Removes e from the queue; null empties the queue (not a regular call).
  static void clear_list(CircuitChild* e);
  static const std::deque<CircuitChild*>& getDeque();
  // Throws "Zeitlimit überschritten" once the deadline of a normal run has passed.
  static void checkTimeout() {
    // The count runs in step mode too; at its end the slow part looks at the mode.
    if (--s_checkCountdown <= 0) countdownEnded();
  }
  // To be called when children are added, removed or reordered, or pins made or taken away,
  // other than through the operations of the model that call it themselves.
  static void shapeChanged() { ++s_shape; }
  // The wire corner node hands an input straight on.
  bool isNode() const { return type.size() == 4 && type.compare(0, 4, "node", 4) == 0; }

  // What a run reads comes first, in the first two cache lines of the object: the pins and the
  // parent, then the queue flag, the reset count, the change signals a store checks and the
  // type a store reads.
  std::vector<CircuitInput*> inputs;    // owned
  std::vector<CircuitOutput*> outputs;  // owned
  CircuitContainer* parent;             // not owned

 private:
  uint64_t m_resetAt = 0;  // the reset count of the last reset of this element (see PinValidity)

 public:
  bool simulate;

 private:
  bool m_queued = false;

 protected:
  // A subclass's own selector for its evaluation, kept here with what a run reads.
  unsigned char m_evalKind = 0;

 public:
  sigc::signal<void, const std::string&, unsigned short> signal_input_changed;
  sigc::signal<void, const std::string&, unsigned short> signal_output_changed;
  std::string type;
  sigc::signal<void> signal_inputs_changed;
  // Code (NOTIFICATION_TYPE), text, data pointer.
  sigc::signal<void, int, const std::string&, void*> signal_notification;
  std::string name;
  int posX = 0;
  int posY = 0;
  Complex2 properties;

  // The evaluation queue shared by every circuit. Change it only through list_push, clear_list
  // and step: each element keeps a flag that says whether it stands in it.
  static std::deque<CircuitChild*> cir_deque;
  static int simtyp;         // 0 normal, 1 step
  static int steptime;       // ms between two step ticks
  static long timeoutDelta;  // clock() ticks allowed for one normal run
  static long timeoutClock;  // deadline of the current normal run

 private:
  // Steps of list_simulate but the drain: the time check, the inputs passed on, the children
  // started, or for an element without children its outputs computed. True with children.
  bool evaluateOnce();
  // Evaluates the elements of the queue, first in first out, until it is empty.
  static void drainQueue();
  void computeOutputs();
  static void countdownEnded();
  static void checkClock();

  // Whether a virtual call on this element reaches CircuitChild's own function, no subclass
  // overriding it: the engine then does that function's work itself, or skips it where it does
  // nothing, and spares the call. Only GCC can tell (from the vtable); elsewhere every call is
  // made.
  bool ownOnInputChanged() const;
  bool ownProcessChildren() const;
  // What hasChildren() answers, asked without the call where it reaches CircuitChild's or
  // CircuitContainer's own function.
  bool hasChildrenNow();
  // Whether hasChildren() reaches CircuitContainer's own: then this is a circuit.
  bool reachesContainerHasChildren();
  bool ownInputChanged() const;
  bool ownOutputChanged() const;
  // The engine's calls of the three, each with the same arguments as the virtual call.
  void callOnInputChanged(const std::string& pinName) {
    if (!ownOnInputChanged()) on_input_changed(pinName);
  }
  void callInputChanged(const std::string& pinName, unsigned short v) {
    if (!ownInputChanged())
      inputChanged(pinName, v);
    else if (!signal_input_changed.empty())
      CircuitChild::inputChanged(pinName, v);
  }
  void callOutputChanged(const std::string& pinName, unsigned short v) {
    if (!ownOutputChanged())
      outputChanged(pinName, v);
    else if (!signal_output_changed.empty())
      CircuitChild::outputChanged(pinName, v);
  }
  // list_push, with its test whether e already stands in the queue made here.
  static void queue(CircuitChild* e) {
    if (!e->m_queued || cir_deque.empty()) list_push(e);
  }
  // The two lines of an element that a run reads.
  static void prefetchElement(const CircuitChild* e) {
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
  }
  // How many places ahead in the queue a run asks for which memory of an element.
  static constexpr std::size_t kAheadElement = 48;
  static constexpr std::size_t kAheadArrays = 32;
  static constexpr std::size_t kAheadPins = 16;
  static constexpr std::size_t kAheadTargets = 8;
  static constexpr std::size_t kAheadTargetOwners = 4;

  friend class CircuitIO;
  friend class CircuitInput;
  friend class CircuitOutput;
  friend class CircuitContainer;

  static int s_checkCountdown;
  static bool s_stepping;
  static uint64_t s_shape;  // counts changes of children and pins (see CircuitContainer)
};

#if defined(__GNUC__) && !defined(__clang__)
// GCC's bound member function extension yields the function a virtual call would reach.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// LUMOX_REACHES_TO: the call of Class::function on object reaches Target's own function.
#define LUMOX_REACHES_TO(object, Class, function, Target, Fn) \
  ((Fn)((object)->*(&Class::function)) == (Fn)(&Target::function))
#else
#define LUMOX_REACHES_TO(object, Class, function, Target, Fn) false
#endif
#define LUMOX_REACHES(object, Class, function, Fn) \
  LUMOX_REACHES_TO(object, Class, function, Class, Fn)

inline bool CircuitChild::ownOnInputChanged() const {
  typedef void (*Fn)(CircuitChild*, const std::string&);
  return LUMOX_REACHES(const_cast<CircuitChild*>(this), CircuitChild, on_input_changed, Fn);
}

inline bool CircuitChild::ownProcessChildren() const {
  typedef void (*Fn)(CircuitChild*);
  return LUMOX_REACHES(const_cast<CircuitChild*>(this), CircuitChild, processChildren, Fn);
}

inline bool CircuitChild::ownInputChanged() const {
  typedef void (*Fn)(CircuitChild*, const std::string&, unsigned short);
  return LUMOX_REACHES(const_cast<CircuitChild*>(this), CircuitChild, inputChanged, Fn);
}

inline bool CircuitChild::ownOutputChanged() const {
  typedef void (*Fn)(CircuitChild*, const std::string&, unsigned short);
  return LUMOX_REACHES(const_cast<CircuitChild*>(this), CircuitChild, outputChanged, Fn);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
