// A circuit: an element that owns an ordered list of child elements.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "model/CircuitChild.h"

namespace xmlpp {
class Document;
class Element;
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
  // Makes an element of type for parent under a name free among parent's children, with the
  // parent's simulate flag; not yet added. Null for an empty type or one that cannot be made.
  static CircuitChild* createComponent(CircuitContainer* parent, const std::string& type,
                                       const std::string& name);
  // Makes, places and appends an element; null when none could be made.
  CircuitChild* addComponent(const std::string& type, const std::string& name, int x, int y);
  // Loads the circuit file of a sub-circuit type from the current circuit folder.
  bool loadCircuit(const std::string& typeName);
  bool loadFile(const std::string& path);
  // Writes a complete circuit file; false, the old file left whole, when it cannot be written.
  bool saveFile(const std::string& path);
  // Appends this circuit's body (own pins, elements, connections) to body.
  void saveXml(xmlpp::Element* body);
  // Adds the pins, elements and connections of a body to this circuit.
  void loadXml(xmlpp::Element* body);

  std::list<CircuitChild*> children;  // owned; drawing, evaluation and file order
  std::string fileName;

 private:
  // The children without inputs, which a run starts at once, in list order. Made again when
  // the shape count or the number of children changed since.
  std::vector<CircuitChild*> m_sources;
  uint64_t m_sourcesShape = 0;
  std::size_t m_sourcesOf = 0;
};
