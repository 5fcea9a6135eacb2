/*
 * Turns component type names into elements. make first tries the built-in names, then the makers
 * that outside libraries registered. Reserved library types without a registration are refused,
 * and any other type is taken as a sub-circuit to load into a new CircuitContainer. uniqueName
 * picks a free name beforehand. CircuitContainer::createComponent and addComponent chain the two
 * and then place the element.
 */
#include "model/ComponentFactory.h"

#include <iostream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "model/CircuitContainer.h"
#include "model/ClockComponent.h"
#include "model/Components.h"
#include "model/DisplayComponents.h"
#include "model/EditableCircuit.h"
#include "model/RAMComponent.h"

namespace {

// Types made by libraries outside the model, and whether a type is reserved for one of them.
std::map<std::string, ComponentFactory::Maker>& registeredTypes() {
  // A function-local static is built on first use, so it is ready whenever the first registration
  // arrives.
  static std::map<std::string, ComponentFactory::Maker> types;
  return types;
}

// "iow" is the only reserved type.
bool isLibraryType(const std::string& type) { return type == "iow"; }

void reportUnmade(const CircuitContainer* parent, const std::string& type) {
  std::cerr << "Die Komponente " << parent->name << " braucht eine " << type
            << "-Komponente. Diese Komponente konnte aber nicht erzeugt werden." << std::endl;
}

// Returns null for unknown names, which sends make on to the other sources; a registration
// therefore cannot replace a built-in name.
CircuitChild* makeBuiltIn(CircuitContainer* parent, const std::string& type,
                          const std::string& name) {
  if (type == "or") return new GateComponent(name, parent, GATE_OR, 2);
  if (type == "and") return new GateComponent(name, parent, GATE_AND, 2);
  if (type == "nor") return new GateComponent(name, parent, GATE_NOR, 2);
  if (type == "nand") return new GateComponent(name, parent, GATE_NAND, 2);
  if (type == "xor") return new GateComponent(name, parent, GATE_XOR, 2);
  // The NOT gate ignores the input count of 2 and builds a single input.
  if (type == "not") return new GateComponent(name, parent, GATE_NOT, 2);
  if (type == "digit") return new DigitalZiffer(name, parent);
  if (type == "digit2") return new DigitalZiffer2(name, parent);
  if (type == "letter") {
    LetterComponent* letter = new LetterComponent(name, parent, "letter", true);
    // The letter gets its 8-bit input here, after construction.
    letter->inputs.push_back(new CircuitInput(letter, "in", 8));
    return letter;
  }
  if (type == "node") return new NodeComponent(name, parent, 1);
  if (type == "adapter") return new AdapterComponent(name, parent, 3, AdapterComponent::DIR_BUNDLE);
  if (type == "clock") return new ClockComponent(name, parent);
  if (type == "one") return new One(name, parent);
  if (type == "zero") return new Zero(name, parent);
  if (type == "text") return new TextComponent(name, parent);
  if (type == "switch") return new Switch(name, parent, 1);
  if (type == "led") return new LEDComp(name, parent);
  if (type == "8switch") return new Switch(name, parent, 8);
  if (type == "8indicator") return new Indicator(name, parent, 8);
  if (type == "indicator") return new Indicator(name, parent, 1);
  if (type == "function") return new FunctionComponent(name, parent, 2, "");
  if (type == "ram") return new RAMComponent(name, parent, 4, 4);
  if (type == "container") {
    EditableCircuit* c = new EditableCircuit(name, parent);
    c->type = "container";
    return c;
  }
  return nullptr;
}

}  // namespace

void ComponentFactory::registerType(const std::string& type, Maker maker) {
  // A null maker is ignored and leaves any earlier registration in place.
  if (maker) registeredTypes()[type] = maker;
}

void ComponentFactory::unregisterType(const std::string& type) { registeredTypes().erase(type); }

std::string ComponentFactory::uniqueName(const std::function<bool(const std::string&)>& taken,
                                         const std::string& type, const std::string& name) {
  const std::string& base = name.empty() ? type : name;
  // Counter starts at 1 when type_0 was the first candidate, and at 0 when the bare name was.
  // Example: with and_0 and and_1 taken, type "and" tries and_0, then and_1, then returns and_2.
  unsigned long counter = name.empty() ? 1 : 0;
  std::string candidate = name.empty() ? type + "_0" : name;
  while (taken(candidate)) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << base << '_' << counter++;
    candidate = os.str();
  }
  return candidate;
}

std::string ComponentFactory::uniqueName(const CircuitContainer& parent, const std::string& type,
                                         const std::string& name) {
  // One pass over the children; only names that can clash are kept.
  const std::string& base = name.empty() ? type : name;
  std::unordered_set<std::string> names;
  // Every candidate starts with base, so children with other names cannot clash and are left out
  // of the set.
  for (const CircuitChild* c : parent.children)
    if (c->name.compare(0, base.size(), base) == 0) names.insert(c->name);
  return uniqueName([&names](const std::string& candidate) { return names.count(candidate) != 0; },
                    type, name);
}

CircuitChild* ComponentFactory::make(CircuitContainer* parent, const std::string& type,
                                     const std::string& freeName) {
  // An empty type or no parent yields null without an error line.
  if (type.empty() || !parent) return nullptr;
  CircuitChild* e = makeBuiltIn(parent, type, freeName);
  if (!e) {
    auto registered = registeredTypes().find(type);
    if (registered != registeredTypes().end()) {
      e = registered->second(freeName, parent);
    } else if (isLibraryType(type)) {
      reportUnmade(parent, type);
      return nullptr;
    } else {
      // Any type that is not built in, registered or reserved is loaded as a circuit file; on
      // failure, the half-made container is deleted and null is returned.
      CircuitContainer* sub = new CircuitContainer(freeName, parent, true);
      if (!sub->loadCircuit(type)) {
        reportUnmade(parent, type);
        delete sub;
        return nullptr;
      }
      e = sub;
    }
  }
  // A registered maker may return null, which make passes on without an error line.
  if (e) e->simulate = parent->simulate;
  return e;
}

CircuitChild* CircuitContainer::createComponent(CircuitContainer* parent, const std::string& type,
                                                const std::string& name) {
  if (!parent) return nullptr;
  // The name is made free first, because make expects a free one.
  return ComponentFactory::make(parent, type, ComponentFactory::uniqueName(*parent, type, name));
}

CircuitChild* CircuitContainer::addComponent(const std::string& type, const std::string& name,
                                             int x, int y) {
  CircuitChild* e = createComponent(this, type, name);
  if (!e) return nullptr;
  // The position is set before the element is handed to the container's own addComponent.
  e->posX = x;
  e->posY = y;
  return addComponent(e);
}
