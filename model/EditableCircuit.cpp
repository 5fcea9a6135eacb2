/*
 * Editing operations on a circuit. Reordering works on the children list, whose order is the
 * drawing order. Renames and removals change children and pins. Order changes and pin removals
 * call shapeChanged. Renaming or removing an input also emits signal_inputs_changed. Name checks
 * build on each other: storable text, then no '.', then not "in" or "out".
 */
#include "model/EditableCircuit.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <glibmm/ustring.h>

EditableCircuit::EditableCircuit(std::string name, CircuitContainer* parent)
    : CircuitContainer(std::move(name), parent, true) {}

EditableCircuit::~EditableCircuit() = default;

// Swaps e with its successor, so [a,b,c] with up(b) gives [a,c,b]. Answers false, with no
// shapeChanged, when e is absent or already last.
bool EditableCircuit::up(CircuitChild* e) {
  auto it = std::find(children.begin(), children.end(), e);
  if (it == children.end()) return false;
  auto next = std::next(it);
  if (next == children.end()) return false;
  std::iter_swap(it, next);
  shapeChanged();
  return true;
}

bool EditableCircuit::down(CircuitChild* e) {
  auto it = std::find(children.begin(), children.end(), e);
  // Mirrors up: [a,b,c] with down(b) gives [b,a,c].
  if (it == children.end() || it == children.begin()) return false;
  std::iter_swap(it, std::prev(it));
  shapeChanged();
  return true;
}

bool EditableCircuit::topmost(CircuitChild* e) {
  auto it = std::find(children.begin(), children.end(), e);
  if (it == children.end() || std::next(it) == children.end()) return false;
  children.erase(it);
  children.push_back(e);
  shapeChanged();
  return true;
}

bool EditableCircuit::bottommost(CircuitChild* e) {
  auto it = std::find(children.begin(), children.end(), e);
  if (it == children.end() || it == children.begin()) return false;
  children.erase(it);
  children.push_front(e);
  shapeChanged();
  return true;
}

namespace {

// XML 1.0 can hold neither control characters nor bytes that are no UTF-8.
bool isStorableText(const std::string& name) {
  // validate rejects byte sequences that are not UTF-8. Bytes from 0x80 upwards belong to
  // multibyte characters and pass the loop below.
  if (name.empty() || !Glib::ustring(name).validate()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

bool EditableCircuit::isStorablePinName(const std::string& name) {
  return isStorableText(name) && name.find('.') == std::string::npos;
}

bool EditableCircuit::isStorableElementName(const std::string& name) {
  // "in" and "out" address the circuit's own pins.
  return isStorablePinName(name) && name != "in" && name != "out";
}

bool EditableCircuit::changeElementName(CircuitChild* e, const std::string& newName) {
  if (!e) return false;
  // An unchanged name succeeds before any check, even if it would not pass them.
  if (newName == e->name) return true;
  // findChildByName refuses a name a sibling already has.
  if (!isStorableElementName(newName) || findChildByName(newName)) return false;
  e->name = newName;
  return true;
}

bool EditableCircuit::changeIOName(CircuitIO* pin, const std::string& newName) {
  if (!pin || pin->owner != this) return false;
  if (newName == pin->name) return true;
  if (!isStorablePinName(newName)) return false;
  if (pin->ioType == IO_INPUT) {
    // Uniqueness is checked only among pins of the same direction, so an input and an output may
    // share a name.
    if (getInput(newName)) return false;
    pin->name = newName;
    signal_inputs_changed.emit();
  } else {
    if (getOutput(newName)) return false;
    pin->name = newName;
  }
  return true;
}

void EditableCircuit::updateAdded(const std::vector<CircuitChild*>& added) {
  if (simtyp == 0 && simulate)
    for (CircuitChild* e : added) list_push(e);
  update();
}

void EditableCircuit::removeIO(CircuitIO* pin) {
  if (!pin || pin->owner != this) return;
  if (pin->ioType == IO_INPUT) {
    auto it = std::find(inputs.begin(), inputs.end(), pin);
    if (it == inputs.end()) return;
    // All connections are cut before the pin leaves the list.
    pin->disconnect(true, true, true);
    inputs.erase(it);
    shapeChanged();
    signal_inputs_changed.emit();
  } else {
    auto it = std::find(outputs.begin(), outputs.end(), pin);
    if (it == outputs.end()) return;
    pin->disconnect(true, true, true);
    outputs.erase(it);
    shapeChanged();
  }
}

void EditableCircuit::removeComponent(CircuitChild* e) {
  if (!e || e->parent != this) return;
  auto it = std::find(children.begin(), children.end(), e);
  if (it == children.end()) return;

  // A corner node's pins are its input "i" and its output "o".
  CircuitIO* source = nullptr;
  std::vector<CircuitIO*> bridged;
  // The node's source and targets are taken now, because the disconnect below cuts them.
  if (e->type == "node" && !e->inputs.empty() && !e->outputs.empty() && e->inputs.front()->source) {
    source = e->inputs.front()->source;
    bridged.assign(e->outputs.front()->targets.begin(), e->outputs.front()->targets.end());
  }

  e->disconnect(true, true);
  children.erase(it);
  delete e;

  if (!source) return;
  for (CircuitIO* t : bridged) {
    // Only a target that got no other source and has the source's width is joined. With a 1-bit
    // source, a 1-bit target is joined and a 4-bit target stays open.
    if (t->source || t->width != source->width) continue;
    source->targets.push_back(t);
    t->source = source;
  }
  // Runs only when a node with a source was removed; other removals do not call update.
  update();
}
