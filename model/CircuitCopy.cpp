// Copying elements and embedded circuits into another circuit.
#include <iostream>
#include <unordered_map>

#include "model/CircuitContainer.h"
#include "model/EditableCircuit.h"

// The factory picks a name that is free among target's children, so the copy's name may differ
// from this one. The copy gets no links.
CircuitChild* CircuitChild::clone(CircuitContainer* target) {
  if (!target) return nullptr;
  CircuitChild* copy = CircuitContainer::createComponent(target, type, name);
  if (!copy) return nullptr;
  copy->properties.clone(properties);
  copy->on_propertyChanged();
  return copy;
}

void EditableCircuit::clone(std::list<CircuitChild*>& elements, CircuitContainer& dst) {
  // The map is keyed by the original because a copy's name can differ from its original's.
  std::unordered_map<const CircuitChild*, std::string> copied;  // original -> name of its copy
  for (CircuitChild* e : elements) {
    CircuitChild* c = e->clone(&dst);
    if (!c) {
      // The factory has said why for every type but the empty one.
      if (e->type.empty())
        std::cerr << "Das Element " << e->name << " kann nicht kopiert werden." << std::endl;
      continue;
    }
    dst.addComponent(c);
    c->posX = e->posX;
    c->posY = e->posY;
    copied[e] = c->name;
  }
  // The second pass runs once every copy exists. A link is made again only when both ends were
  // copied; links to elements outside the list or to the circuit's own pins are left out.
  for (CircuitChild* e : elements) {
    auto from = copied.find(e);
    if (from == copied.end()) continue;
    for (CircuitOutput* o : e->outputs)
      for (CircuitIO* t : o->targets) {
        if (t->ioType != IO_INPUT) continue;
        auto to = copied.find(t->owner);
        if (to == copied.end()) continue;
        dst.connect(from->second + "." + o->name, to->second + "." + t->name);
      }
  }
}

CircuitChild* EditableCircuit::clone(CircuitContainer* target) {
  CircuitChild* base = CircuitChild::clone(target);
  CircuitContainer* c = dynamic_cast<CircuitContainer*>(base);
  if (!c) return base;
  std::list<CircuitChild*> inner(children.begin(), children.end());
  // The inner elements are copied with the links among them. Then the own pins are added, and the
  // links from inner outputs to own outputs and from own inputs onward are made again by name.
  clone(inner, *c);
  for (CircuitOutput* o : outputs) {
    c->addOut(o->name, o->width, "");
    if (o->source && o->source->ioType == IO_OUTPUT)
      c->connect(o->source->owner->name + "." + o->source->name, "out." + o->name);
  }
  for (CircuitInput* i : inputs) {
    c->addIn(i->name, i->width, "", 0);
    for (CircuitIO* t : i->targets) {
      std::string to = t->ioType == IO_INPUT ? t->owner->name + "." + t->name : "out." + t->name;
      c->connect("in." + i->name, to);
    }
  }
  return c;
}
