// Combinational components (gates, function, wire corner node, bus adapter) and the
// bit inputs and outputs (switches, indicators, constants).
#pragma once

#include <map>
#include <string>

#include "model/CircuitChild.h"

class CircuitContainer;
class LogicBin;

enum GATE_TYPE { GATE_AND = 0, GATE_OR = 1, GATE_NAND = 2, GATE_NOR = 3, GATE_XOR = 4, GATE_NOT = 5 };

// Upper bounds of the sizes a file or a dialog can ask for. Each input or bit is a pin of its
// own, and a pin value has 16 bits, so no real circuit comes near them.
namespace ComponentBounds {
constexpr int maxGateInputs = 32;
constexpr int maxFunctionInputs = 32;
constexpr int maxIOBits = 32;
}  // namespace ComponentBounds

// Checks an int property against [lowest, highest]. Outside, writes an error line naming the
// element, sets the property back to kept and answers false.
bool acceptBounded(CircuitChild& element, const std::string& key, const std::string& label,
                   int value, int lowest, int highest, int kept);

// The decimal number at position from of a pin name ("out12" from 3 gives 12); 0 without
// digits; saturates at limit.
unsigned int pinNumber(const std::string& name, std::string::size_type from, unsigned int limit);

class GateComponent : public CircuitChild {
 public:
  GateComponent(std::string name, CircuitContainer* parent, GATE_TYPE type, unsigned int inputs);
  ~GateComponent() override;

  void provideUiText(UiTextMap& map) override;
  void on_propertyChanged() override;
  unsigned short calculateOutputValue(const std::string& outName) override;

  // Replaces the inputs with n fresh ones; the output "x" keeps its connections.
  void createIO(unsigned int n);

  static const char* typeName(GATE_TYPE type);

  GATE_TYPE gateType;
};

class FunctionComponent : public CircuitChild {
 public:
  FunctionComponent(std::string name, CircuitContainer* parent, int inputs, std::string term);
  ~FunctionComponent() override;

  void provideUiText(UiTextMap& map) override;
  void on_propertyChanged() override;
  std::string getInfo() override;
  unsigned short calculateOutputValue(const std::string& outName) override;

  // Appends the inputs "x0" ... for size; existing inputs stay.
  void createInputs();

  int size;
  std::string term;

 private:
  // Parsed once per change of the term.
  void parseTerm();
  LogicBin* tree = nullptr;  // owned
  bool termParsed = false;
  std::map<std::string, bool> inputValues;  // kept between evaluations so they allocate nothing
};

class NodeComponent : public CircuitChild {
 public:
  NodeComponent(std::string name, CircuitContainer* parent, unsigned short width);
  ~NodeComponent() override;

  void provideUiText(UiTextMap& map) override;
  void on_propertyChanged() override;
  unsigned short calculateOutputValue(const std::string& outName) override;

  unsigned short getPinCount();
  // Cuts every connection of both pins, gives them the width and links "o" to "i" again.
  void setPinCount(unsigned short width);

  CircuitInput* input;    // also in inputs
  CircuitOutput* output;  // also in outputs
};

class AdapterComponent : public CircuitChild {
 public:
  static constexpr bool DIR_BUNDLE = true;
  static constexpr bool DIR_UNBUNDLE = false;
  static constexpr unsigned short maxWidth = 32;

  AdapterComponent(std::string name, CircuitContainer* parent, unsigned short width, bool direction);
  ~AdapterComponent() override;

  void provideUiText(UiTextMap& map) override;
  void on_propertyChanged() override;
  unsigned short calculateOutputValue(const std::string& outName) override;

  // Replaces every pin by fresh ones for width and direction.
  void createIO();

  unsigned short width;
  bool direction;
};

// Common base of switches and indicators: size bits, one pin each or one wide pin.
class IOComp : public CircuitChild {
 public:
  IOComp(std::string name, CircuitContainer* parent, const std::string& type, int count);

  void provideUiText(UiTextMap& map) override;

  // Bit k (0 to size-1) of the component's bits.
  virtual unsigned short getValue(int k) = 0;
  virtual void createIO() = 0;

  int size;
  bool multipin;

 protected:
  // Applies "size" and "multipin"; rebuilds the pins once when either changed.
  void applySizeProperties();
  // Width of the one pin with multipin: the low 16 bits of size, 0 taken as 1.
  unsigned short multipinWidth() const;
};

class Switch : public IOComp {
 public:
  Switch(std::string name, CircuitContainer* parent, int size);
  ~Switch() override;

  void on_propertyChanged() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
  unsigned short getValue(int k) override;
  void createIO() override;

  // Inverts bit k without passing it on; the caller runs update on the parent.
  void toogleValue(int k);
};

class Indicator : public IOComp {
 public:
  Indicator(std::string name, CircuitContainer* parent, int size);
  ~Indicator() override;

  void on_propertyChanged() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
  unsigned short getValue(int k) override;
  void createIO() override;
};

class One : public CircuitChild {
 public:
  One(std::string name, CircuitContainer* parent);
  ~One() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
};

class Zero : public CircuitChild {
 public:
  Zero(std::string name, CircuitContainer* parent);
  ~Zero() override;
  unsigned short calculateOutputValue(const std::string& outName) override;
};
