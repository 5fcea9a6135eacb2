// Making elements from their component type names (built-in types, sub-circuit files and the
// types that libraries outside the model register, such as the I/O board's "iow").
#pragma once

#include <functional>
#include <string>

class CircuitChild;
class CircuitContainer;

class ComponentFactory {
 public:
  ComponentFactory() = delete;

  // Makes an element of a type that a library outside the model provides.
  typedef CircuitChild* (*Maker)(const std::string& name, CircuitContainer* parent);

  // Lets the factory make elements of type. Without a registration the factory refuses the
  // types reserved for such libraries ("iow") with its error line.
  static void registerType(const std::string& type, Maker maker);
  static void unregisterType(const std::string& type);

  // The first free name for a new element among the names for which taken answers true:
  // name itself, then name_0, name_1, ...; without a name type_0, type_1, ...
  static std::string uniqueName(const std::function<bool(const std::string&)>& taken,
                                const std::string& type, const std::string& name);
  // The same among the children of parent.
  static std::string uniqueName(const CircuitContainer& parent, const std::string& type,
                                const std::string& name);

  // Makes the element of type under a name that is already free in parent, with the parent's
  // simulate flag; null for an empty type or a type that cannot be made (with its error line).
  static CircuitChild* make(CircuitContainer* parent, const std::string& type,
                            const std::string& freeName);
};
