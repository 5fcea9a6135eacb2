/*
 * Defines the built-in element kinds: gates, a logic-term function, wire corner nodes, bus
 * adapters, switches, indicators and constants. Each constructor sets the kind's properties and
 * builds its pins. on_propertyChanged reads the properties back, bounds them through acceptBounded
 * and rebuilds pins with the kind's createIO when a size or mode changed. calculateOutputValue
 * computes an output from the current input values, and pinNumber reads bit numbers out of names
 * such as "out3".
 */
#include "model/Components.h"

#include <iostream>
#include <limits>
#include <map>

#include "model/CircuitContainer.h"
#include "model/LogicParser.h"

// Reads the decimal digits of text from position from up to the first non-digit, capped at limit.
// For example, "out12" from 3 gives 12, "out" gives 0, and "out99" with limit 16 gives 16 as soon
// as 99 passes the limit, which also keeps n from overflowing.
unsigned int pinNumber(const std::string& text, std::string::size_type from, unsigned int limit) {
  unsigned int n = 0;
  for (std::string::size_type i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<unsigned int>(c - '0');
    if (n >= limit) return limit;
  }
  return n;
}

bool acceptBounded(CircuitChild& element, const std::string& key, const std::string& label,
                   int value, int lowest, int highest, int kept) {
  if (value >= lowest && value <= highest) return true;
  // Callers pass the int minimum as lowest to mean no lower bound, and the message then gives only
  // "höchstens" and the upper bound.
  std::string range = lowest == std::numeric_limits<int>::min()
                          ? "höchstens " + std::to_string(highest)
                          : std::to_string(lowest) + " bis " + std::to_string(highest);
  std::cerr << element.name << ": Der Wert " << value << " für \"" << label
            << "\" ist nicht erlaubt (" << range << "); es bleibt bei " << kept << "."
            << std::endl;
  // Writing kept back returns the property to the value still in use.
  element.properties.set_int(key, kept);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Gates

const char* GateComponent::typeName(GATE_TYPE type) {
  switch (type) {
    case GATE_AND:
      return "and";
    case GATE_OR:
      return "or";
    case GATE_NAND:
      return "nand";
    case GATE_NOR:
      return "nor";
    case GATE_XOR:
      return "xor";
    case GATE_NOT:
      return "not";
  }
  // Fallback for any value outside the enum.
  return "and";
}

GateComponent::GateComponent(std::string name, CircuitContainer* parent, GATE_TYPE type,
                             unsigned int inputs)
    : CircuitChild(std::move(name), parent, typeName(type), true), gateType(type) {
  // m_evalKind holds the type for calculateOutputValue.
  m_evalKind = static_cast<unsigned char>(type);
  // Example: a count of 0 or 1 becomes 2, and anything above maxGateInputs becomes that bound; NOT
  // ends with one input and gets no "size" property.
  unsigned int n = inputs < 2 ? 2 : inputs;
  if (n > static_cast<unsigned int>(ComponentBounds::maxGateInputs))
    n = ComponentBounds::maxGateInputs;
  if (gateType == GATE_NOT)
    n = 1;
  else
    properties.set_int("size", static_cast<int>(n));
  outputs.push_back(new CircuitOutput(this, "x"));
  createIO(n);
}

GateComponent::~GateComponent() {}

void GateComponent::createIO(unsigned int n) {
  clearInputs();
  inputs.reserve(gateType == GATE_NOT ? 1 : n < 2 ? 2 : n);
  if (gateType == GATE_NOT) {
    inputs.push_back(new CircuitInput(this, "a"));
  } else if (n <= 2) {
    inputs.push_back(new CircuitInput(this, "a"));
    inputs.push_back(new CircuitInput(this, "b"));
  } else {
    for (unsigned int k = 0; k < n; ++k)
      inputs.push_back(new CircuitInput(this, "i" + std::to_string(k)));
  }
}

void GateComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/size"] = std::make_pair(std::string("Breite"), std::string("Anzahl der Ein- bzw. Ausgänge."));
}

void GateComponent::on_propertyChanged() {
  if (gateType == GATE_NOT) return;
  int n = properties.get_int("size");
  // Sizes below 2 become 2 before the check, so only the upper bound can refuse; a refusal writes
  // the current input count back.
  if (n < 2) n = 2;
  if (!acceptBounded(*this, "size", "Breite", n, std::numeric_limits<int>::min(),
                     ComponentBounds::maxGateInputs, static_cast<int>(inputs.size())))
    return;
  if (static_cast<std::size_t>(n) != inputs.size()) createIO(static_cast<unsigned int>(n));
}

unsigned short GateComponent::calculateOutputValue(const std::string&) {
  const GATE_TYPE gateType = static_cast<GATE_TYPE>(m_evalKind);
  if (gateType == GATE_NOT) {
    // Its one input is "a"; checking the first pin spares a search by name per evaluation.
    const CircuitInput* a = inputs.empty() ? nullptr : inputs.front();
    if (a && (a->name.size() != 1 || a->name[0] != 'a')) a = nullptr;
    return (a ? a->value : getInputValue("a")) == 0 ? 1 : 0;
  }
  // Example with three inputs 1, 0, 1: ones is 2, so AND gives 0, NAND 1, OR 1, NOR 0 and XOR 0
  // (even count).
  int ones = 0;
  for (CircuitInput* in : inputs)
    if (in->value != 0) ++ones;
  const int n = static_cast<int>(inputs.size());
  switch (gateType) {
    case GATE_AND:
      return ones == n ? 1 : 0;
    case GATE_NAND:
      return ones == n ? 0 : 1;
    case GATE_OR:
      return ones > 0 ? 1 : 0;
    case GATE_NOR:
      return ones > 0 ? 0 : 1;
    case GATE_XOR:
      return ones % 2;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Free logic function

FunctionComponent::FunctionComponent(std::string name, CircuitContainer* parent, int inputs,
                                     std::string t)
    : CircuitChild(std::move(name), parent, "function", true), size(inputs), term(std::move(t)) {
  // Only the upper bound is applied; a negative size builds no inputs.
  if (size > ComponentBounds::maxFunctionInputs) size = ComponentBounds::maxFunctionInputs;
  properties.set_int("size", size);
  properties.set_string("term", term);
  outputs.push_back(new CircuitOutput(this, "y"));
  createInputs();
  parseTerm();
}

FunctionComponent::~FunctionComponent() { delete tree; }

void FunctionComponent::createInputs() {
  if (size > 0) inputs.reserve(inputs.size() + static_cast<std::size_t>(size));
  // Inputs are named x0, x1, and so on, matching the variables of the term.
  for (int k = 0; k < size; ++k) inputs.push_back(new CircuitInput(this, "x" + std::to_string(k)));
}

void FunctionComponent::parseTerm() {
  delete tree;
  std::string none;
  // The tree is rebuilt for each parse; after a failure, it stays unused while termParsed is
  // false.
  tree = new LogicBin(none, nullptr);
  // parse gets a copy, so term keeps its text whatever parse does with its argument.
  std::string text = term;
  termParsed = tree->parse(text);
  if (!termParsed) {
    std::string error = LogicBin::parseErrorText(term);
    // A failure with an empty error text prints nothing.
    if (!error.empty()) std::cerr << name << ": " << error << std::endl;
  }
}

void FunctionComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/size"] = std::make_pair(std::string("Eingangsbreite"), std::string("Anzahl der Eingänge."));
  map["/term"] = std::make_pair(std::string("Funktionsterm"),
                                std::string("Logischer Funktionsterm (Variablen x0, x1 ...)."));
}

void FunctionComponent::on_propertyChanged() {
  int n = properties.get_int("size");
  // A refused size writes the old size back and leaves the inputs alone.
  if (n != size && acceptBounded(*this, "size", "Eingangsbreite", n, std::numeric_limits<int>::min(),
                                 ComponentBounds::maxFunctionInputs, size)) {
    size = n;
    clearInputs();
    createInputs();
  }
  std::string t = properties.get_string("term");
  // A change of size alone ends here, without update.
  if (t == term) return;
  term = t;
  parseTerm();
  update();
}

std::string FunctionComponent::getInfo() { return "y = " + term; }

unsigned short FunctionComponent::calculateOutputValue(const std::string&) {
  if (!termParsed) return 0;
  // Only the value 1 counts as true.
  for (CircuitInput* in : inputs) inputValues[in->name] = in->value == 1;
  if (inputValues.size() != inputs.size()) {  // a pin was renamed or removed
    inputValues.clear();
    for (CircuitInput* in : inputs) inputValues[in->name] = in->value == 1;
  }
  // The map is keyed by pin name, as the term's variables x0, x1 and so on are.
  return tree->eval(inputValues) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Wire corner node

NodeComponent::NodeComponent(std::string name, CircuitContainer* parent, unsigned short width)
    : CircuitChild(std::move(name), parent, "node", true) {
  // The input drives the output inside the node, so a store on the input forwards straight
  // through.
  input = new CircuitInput(this, "i", width);
  output = new CircuitOutput(this, "o", width);
  inputs.push_back(input);
  outputs.push_back(output);
  input->targets.push_back(output);
  output->source = input;
  properties.set_int("size", width);
}

NodeComponent::~NodeComponent() {}

void NodeComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/size"] = std::make_pair(std::string("Leitungen"), std::string("Anzahl der Leitungen."));
}

void NodeComponent::on_propertyChanged() {
  setPinCount(static_cast<unsigned short>(properties.get_int("size") & 0xFFFF));
}

unsigned short NodeComponent::calculateOutputValue(const std::string&) { return input->value; }

unsigned short NodeComponent::getPinCount() { return input->width; }

void NodeComponent::setPinCount(unsigned short w) {
  properties.set_int("size", w);
  // Zeroing cuts of both pins drop every outside link and also the inner one, because the output
  // is among the input's targets.
  input->disconnect(true, true, true);
  input->width = w;
  output->disconnect(true, true, true);
  output->width = w;
  // After both cuts the output has no source and both widths are w, so the inner link is rebuilt.
  if (!output->source && output->width == input->width) {
    input->targets.push_back(output);
    output->source = input;
  }
}

// ---------------------------------------------------------------------------------------------
// Bus adapter

AdapterComponent::AdapterComponent(std::string name, CircuitContainer* parent, unsigned short w,
                                   bool dir)
    : CircuitChild(std::move(name), parent, "adapter", true),
      width(w >= 1 && w <= maxWidth ? w : 1),
      direction(dir) {
  // Widths outside 1..maxWidth were already turned into 1 in the initializer.
  properties.set_int("size", width);
  SelectionValue2* sel = properties.set_selection("direction");
  sel->options = {"bundle", "unbundle"};
  sel->value = direction == DIR_BUNDLE ? "bundle" : "unbundle";
  createIO();
}

AdapterComponent::~AdapterComponent() {}

void AdapterComponent::createIO() {
  clearInputs();
  clearOutputs();
  // Bundle mode has one-bit inputs in0 .. in(width-1) feeding one output of width bits; unbundle
  // mode is the reverse, with outputs out0 and so on.
  inputs.reserve(direction == DIR_BUNDLE ? width : 1);
  outputs.reserve(direction == DIR_BUNDLE ? 1 : width);
  if (direction == DIR_BUNDLE) {
    for (unsigned short k = 0; k < width; ++k)
      inputs.push_back(new CircuitInput(this, "in" + std::to_string(k)));
    outputs.push_back(new CircuitOutput(this, "out", width));
  } else {
    inputs.push_back(new CircuitInput(this, "in", width));
    for (unsigned short k = 0; k < width; ++k)
      outputs.push_back(new CircuitOutput(this, "out" + std::to_string(k)));
  }
}

void AdapterComponent::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/size"] = std::make_pair(std::string("Leitungen"), std::string("Anzahl der Leitungen."));
  map["/direction"] = std::make_pair(std::string("Richtung"), std::string("Bündeln oder entbündeln."));
}

void AdapterComponent::on_propertyChanged() {
  bool dir = properties.get_selection("direction")->value == "bundle" ? DIR_BUNDLE : DIR_UNBUNDLE;
  if (dir != direction) {
    direction = dir;
    createIO();
  }
  // Direction and width are applied one after the other, so changing both rebuilds the pins twice.
  unsigned short w = static_cast<unsigned short>(properties.get_int("size") & 0xFFFF);
  if (w < 1 || w > maxWidth) w = 1;
  if (w != width) {
    width = w;
    createIO();
  }
}

unsigned short AdapterComponent::calculateOutputValue(const std::string& outName) {
  if (direction == DIR_BUNDLE) {
    unsigned int sum = 0;
    unsigned int k = 0;
    // Lines from 16 on have no place in a 16-bit value.
    for (CircuitInput* in : inputs) {
      if (k >= 16) break;
      // Example: in0 = 1, in1 = 0, in2 = 1 give 0b101 = 5; only the low bit of each input counts.
      sum |= static_cast<unsigned int>(in->value & 1u) << k;
      ++k;
    }
    return static_cast<unsigned short>(sum);
  }
  // In unbundle mode, output "out2" gives k = 2 and takes bit 2 of input "in"; a name with no
  // digits after "out" gives bit 0.
  unsigned int k = pinNumber(outName, 3, 16);
  if (k >= 16) return 0;
  return static_cast<unsigned short>((getInputValue("in") >> k) & 1u);
}

// ---------------------------------------------------------------------------------------------
// Switches and indicators

IOComp::IOComp(std::string name, CircuitContainer* parent, const std::string& type, int count)
    : CircuitChild(std::move(name), parent, type, true), size(count), multipin(false) {
  // Only the upper bound applies; a negative size builds no pins.
  if (size > ComponentBounds::maxIOBits) size = ComponentBounds::maxIOBits;
  properties.set_int("size", size);
  properties.set_bool("vertical", false);
  properties.set_bool("multipin", false);
}

void IOComp::provideUiText(UiTextMap& map) {
  CircuitChild::provideUiText(map);
  map["/size"] = std::make_pair(std::string("Breite"), std::string("Anzahl der Ein- bzw. Ausgänge."));
  map["/vertical"] = std::make_pair(std::string("Vertikale Anzeige"), std::string());
  map["/multipin"] = std::make_pair(std::string("Multipin"), std::string());
}

void IOComp::applySizeProperties() {
  bool changed = false;
  int s = properties.get_int("size");
  if (s != size && acceptBounded(*this, "size", "Breite", s, std::numeric_limits<int>::min(),
                                 ComponentBounds::maxIOBits, size)) {
    size = s;
    changed = true;
  }
  bool m = properties.get_bool("multipin");
  if (m != multipin) {
    multipin = m;
    changed = true;
  }
  // Pins are rebuilt only when size or multipin actually changed.
  if (changed) createIO();
}

unsigned short IOComp::multipinWidth() const {
  // A size of 0 still gives a one-bit multipin.
  unsigned short w = static_cast<unsigned short>(size & 0xFFFF);
  return w == 0 ? 1 : w;
}

Switch::Switch(std::string name, CircuitContainer* parent, int count)
    : IOComp(std::move(name), parent, "switch", count) {
  // Builds the outputs from the size and multipin values that IOComp just set.
  Switch::createIO();
}

Switch::~Switch() {}

void Switch::on_propertyChanged() { applySizeProperties(); }

void Switch::createIO() {
  clearOutputs();
  outputs.reserve(multipin ? 1 : static_cast<std::size_t>(size < 0 ? 0 : size));
  if (multipin) {
    outputs.push_back(new CircuitOutput(this, "out", multipinWidth()));
  } else {
    for (int k = 0; k < size; ++k) outputs.push_back(new CircuitOutput(this, "o" + std::to_string(k)));
  }
}

unsigned short Switch::calculateOutputValue(const std::string& outName) {
  // A switch output keeps whatever value toogleValue last gave it.
  return getOutputValue(outName);
}

unsigned short Switch::getValue(int k) {
  if (multipin) {
    if (k < 0 || k >= 16) return 0;
    // In multipin mode, bit k of the single output stands for switch k.
    return (getOutputValue("out") >> k) & 1u;
  }
  return getOutputValue("o" + std::to_string(k));
}

void Switch::toogleValue(int k) {
  if (multipin) {
    CircuitOutput* out = getOutput("out");
    if (!out || k < 0 || k >= 16) return;
    // setValue stores outside a run: it reports to the owner and forwards nothing.
    out->setValue(static_cast<unsigned short>(out->value ^ (1u << k)));
    return;
  }
  CircuitOutput* out = getOutput("o" + std::to_string(k));
  // A missing pin name is ignored; otherwise the value flips between 0 and 1.
  if (out) out->setValue(out->value == 0 ? 1 : 0);
}

Indicator::Indicator(std::string name, CircuitContainer* parent, int count)
    : IOComp(std::move(name), parent, "indicator", count) {
  Indicator::createIO();
}

Indicator::~Indicator() {}

void Indicator::on_propertyChanged() { applySizeProperties(); }

void Indicator::createIO() {
  clearInputs();
  inputs.reserve(multipin ? 1 : static_cast<std::size_t>(size < 0 ? 0 : size));
  if (multipin) {
    inputs.push_back(new CircuitInput(this, "in", multipinWidth()));
  } else {
    for (int k = 0; k < size; ++k) inputs.push_back(new CircuitInput(this, "i" + std::to_string(k)));
  }
}

// An indicator builds no outputs, so any name gives 0.
unsigned short Indicator::calculateOutputValue(const std::string&) { return 0; }

unsigned short Indicator::getValue(int k) {
  if (multipin) {
    if (k < 0 || k >= 16) return 0;
    // In multipin mode, bit k of the single input stands for lamp k.
    return (getInputValue("in") >> k) & 1u;
  }
  return getInputValue("i" + std::to_string(k));
}

// ---------------------------------------------------------------------------------------------
// Constants

One::One(std::string name, CircuitContainer* parent) : CircuitChild(std::move(name), parent, "one", true) {
  outputs.push_back(new CircuitOutput(this, "o"));
}

One::~One() {}

// The constants ignore the output name; One's "o" is always 1 and Zero's always 0.
unsigned short One::calculateOutputValue(const std::string&) { return 1; }

Zero::Zero(std::string name, CircuitContainer* parent)
    : CircuitChild(std::move(name), parent, "zero", true) {
  outputs.push_back(new CircuitOutput(this, "o"));
}

Zero::~Zero() {}

unsigned short Zero::calculateOutputValue(const std::string&) { return 0; }
