// The circuit the editor changes: drawing order, renaming, removing pins and elements, copying.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "model/CircuitContainer.h"

class EditableCircuit : public CircuitContainer {
 public:
  EditableCircuit(std::string name, CircuitContainer* parent);
  ~EditableCircuit() override;

  // Drawing order: "up" is towards the end of the children list (drawn later, on top).
  bool up(CircuitChild* e);
  bool down(CircuitChild* e);
  bool topmost(CircuitChild* e);
  bool bottommost(CircuitChild* e);

  // Refuse a sibling's name and every name that the circuit file could not store and read back.
  bool changeElementName(CircuitChild* e, const std::string& newName);
  bool changeIOName(CircuitIO* pin, const std::string& newName);
  // Takes one of the own pins out with its connections; the pin is not deleted: the caller
  // owns it from then on and deletes it once nothing refers to it any more.
  void removeIO(CircuitIO* pin);
  // Deletes a child; deleting a wire corner node joins the wire before it to the wires after it.
  void removeComponent(CircuitChild* e);

  // update(), with elements just added to this circuit or to one inside it queued ahead in
  // normal simulation: a run reaches an element only through its wired inputs, so a new one
  // would keep values it does not compute. In step mode just update().
  void updateAdded(const std::vector<CircuitChild*>& added);

  // A copy of this whole embedded circuit for target, not yet added to it.
  CircuitChild* clone(CircuitContainer* target) override;
  // Copies elements of this circuit into dst with the connections among them. An element that
  // the factory can no longer make is left out with its connections.
  void clone(std::list<CircuitChild*>& elements, CircuitContainer& dst);

  // Names that a pin address can hold and the circuit file can store and read back.
  static bool isStorableElementName(const std::string& name);
  static bool isStorablePinName(const std::string& name);
};
