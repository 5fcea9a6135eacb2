// A circuit: an element that owns an ordered list of child elements.
#pragma once

#include <list>
#include <string>

#include "model/CircuitChild.h"

namespace xmlpp {
class Document;
}

// The result of resolving a pin address.
struct _IOThing {
  CircuitChild* element = nullptr;  // the child, or the circuit itself for "in." and "out."
  CircuitIO* pin = nullptr;
};

class CircuitContainer : public CircuitChild {
 public:
  CircuitContainer(std::string name, CircuitContainer* parent, bool simulate);
  // Deletes the children here: the base destructor cannot reach this class's clear.
  ~CircuitContainer() override;

  void reset() override;
  bool hasChildren() override;
  void processChildren() override;
  // Deletes the children from the front, then the own pins and listeners.
  void clear() override;
  // Relays a child's notification unchanged.
  virtual void on_child_notification(int code, const std::string& text, void* data);
  // Reads a parsed circuit file into the circuit. Defined with the circuit file operations.
  virtual bool loadFromDomDocument(xmlpp::Document* doc);

  CircuitChild* findChildByName(const std::string& name);
  // Appends child and relays its notifications; name, parent and position stay as they are.
  CircuitChild* addComponent(CircuitChild* child);

  // Pin addresses: element + "." + pin, "in." + own input, "out." + own output.
  bool parseIOThingFromString(const std::string& address, _IOThing* result, IO_TYPE kind);
  // Links two pins of equal width when the target has no source yet; no simulation.
  void connect(const std::string& from, const std::string& to);

  // Own pins; an empty name becomes base (or "i" / "o") + the first free number.
  CircuitInput* addIn(const std::string& name, unsigned short width, const std::string& base,
                      unsigned short init);
  CircuitOutput* addOut(const std::string& name, unsigned short width, const std::string& base);

  // The component factory and the circuit file operations (createComponent, addComponent by
  // type, loadCircuit, loadFile, saveFile, saveXml, loadXml) are declared below by their sources.

  std::list<CircuitChild*> children;  // owned; drawing, evaluation and file order
  std::string fileName;
};
