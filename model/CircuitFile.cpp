// Reading and writing circuit files and circuit bodies.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <libxml++/libxml++.h>
#include <libxml/parser.h>

#include "core/App.h"
#include "core/Complex2.h"
#include "core/Helpers.h"
#include "core/NameCheck.h"
#include "core/XmlSink.h"
#include "model/CircuitContainer.h"
#include "model/CircuitFileFormat.h"
#include "model/ComponentFactory.h"

namespace {

// Own pins wider than the widest pin a component makes (the 32-line adapter) carry nothing.
const long kMaxPinWidth = 32;
// Each level of sub-circuit files nested in one another takes stack; far beyond any real design.
const long kMaxFileNesting = 200;

std::string numberText(long v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << v;
  return os.str();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Decimal text as strtol reads it (blanks, sign, digits, the rest ignored; no digits give 0),
// clamped to [lo, hi]. exact tells whether the whole text was one number within the range.
long readNumber(const std::string& text, long lo, long hi, bool& exact) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = 0;
  long long v = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (v > LLONG_MAX / 20) overflow = true;
    else v = v * 10 + (text[i] - '0');
  }
  while (i < text.size() && isBlank(text[i])) ++i;
  if (negative) v = -v;
  long result;
  if (overflow) result = negative ? lo : hi;
  else if (v < lo) result = lo;
  else if (v > hi) result = hi;
  else result = static_cast<long>(v);
  exact = digits > 0 && i == text.size() && !overflow && v >= lo && v <= hi;
  return result;
}

std::string attribute(const xmlpp::Element* e, const char* name) {
  return e->get_attribute_value(name).raw();
}

// The reader works on libxml2's nodes themselves: C++ wrappers of every node and text copies of
// every name cost more than the rest of reading a large file.

bool isElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

xmlNode* firstElement(xmlNode* parent, const char* name) {
  for (xmlNode* c = parent->children; c; c = c->next)
    if (isElement(c, name)) return c;
  return nullptr;
}

// The wrapper of an element, made on first use as libxml++ itself makes it.
xmlpp::Element* wrapped(xmlNode* n) {
  if (!n->_private) xmlpp::Node::create_wrapper(n);
  return dynamic_cast<xmlpp::Element*>(static_cast<xmlpp::Node*>(n->_private));
}

// An attribute's value; found tells whether the element has it. A plain text value is read
// where the parser put it.
std::string attribute(const xmlNode* e, const char* name, bool* found = nullptr) {
  // Attributes without a namespace, as libxml++ looks them up.
  const xmlAttr* a = xmlHasNsProp(e, reinterpret_cast<const xmlChar*>(name), nullptr);
  if (found) *found = a != nullptr;
  if (!a) return std::string();
  const xmlNode* text = a->type == XML_ATTRIBUTE_NODE ? a->children : nullptr;
  if (text && text->type == XML_TEXT_NODE && !text->next && text->content)
    return std::string(reinterpret_cast<const char*>(text->content));
  xmlChar* v = xmlGetNoNsProp(e, reinterpret_cast<const xmlChar*>(name));
  std::string result = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return result;
}

// A number attribute; a missing one is 0, a malformed one is reported and read as far as it goes.
long numberAttribute(const xmlNode* e, const char* name, long lo, long hi) {
  bool found = false;
  std::string text = attribute(e, name, &found);
  if (!found) return 0;
  bool exact = false;
  long v = readNumber(text, lo, hi, exact);
  if (!exact) {
    std::cerr << "Ungültige Zahl \"" << text << "\" im Attribut " << name << " von <"
              << reinterpret_cast<const char*>(e->name) << " name=\"" << attribute(e, "name")
              << "\">; es gilt " << numberText(v) << "." << std::endl;
  }
  return v;
}

// The width of an own pin: 0 and missing give 1 (by addIn), too wide is cut with a line.
unsigned short pinWidthAttribute(const xmlNode* e) {
  long w = numberAttribute(e, "pinCount", 0, LONG_MAX);
  if (w > kMaxPinWidth) {
    std::cerr << "Der Anschluss " << attribute(e, "name") << " ist " << numberText(w)
              << " Bit breit; mehr als " << numberText(kMaxPinWidth)
              << " Bit sind nicht möglich, er wird " << numberText(kMaxPinWidth)
              << " Bit breit." << std::endl;
    w = kMaxPinWidth;
  }
  return static_cast<unsigned short>(w);
}

// The files being loaded in the current chain of nested sub-circuit loads, by canonical path,
// so that a file which contains itself, directly or through others, is not loaded without end.
class LoadChain {
 public:
  explicit LoadChain(const std::string& key) : m_key(key), m_entered(files().insert(key).second) {}
  ~LoadChain() {
    if (m_entered) files().erase(m_key);
  }
  LoadChain(const LoadChain&) = delete;
  LoadChain& operator=(const LoadChain&) = delete;
  // False when the file was already being loaded further out.
  bool entered() const { return m_entered; }
  // Files being loaded, this one included.
  static size_t depth() { return files().size(); }

 private:
  static std::set<std::string>& files() {
    static std::set<std::string> s;
    return s;
  }
  std::string m_key;
  bool m_entered;
};

std::string canonicalPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // In one piece where the size is known; a pipe or the like byte by byte.
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size > 0) {
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    in.read(&bytes[0], size);
    if (in.gcount() == size && in.peek() == std::char_traits<char>::eof()) return !in.bad();
    in.clear();
  }
  in.clear();
  in.seekg(0, std::ios::beg);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  trim_inplace(text);
  return text;
}


// Reads one body into a circuit. Names are looked up through indexes, so that a body loads in
// time linear in its size.
class BodyReader {
 public:
  explicit BodyReader(CircuitContainer& circuit) : m_circuit(circuit) {
    for (CircuitChild* c : circuit.children) m_children.emplace(c->name, c);
    for (CircuitInput* p : circuit.inputs) m_inputs.emplace(p->name, p);
    for (CircuitOutput* p : circuit.outputs) m_outputs.emplace(p->name, p);
  }

  void read(xmlpp::Element* body) {
    std::vector<xmlNode*> ins, outs, components, connects;
    for (xmlNode* e = body->cobj()->children; e; e = e->next) {
      if (e->type != XML_ELEMENT_NODE) continue;
      if (isElement(e, "in")) ins.push_back(e);
      else if (isElement(e, "out")) outs.push_back(e);
      else if (isElement(e, "component")) components.push_back(e);
      else if (isElement(e, "connect")) connects.push_back(e);
    }
    m_children.reserve(m_children.size() + components.size());
    for (xmlNode* e : ins) readIn(e);
    for (xmlNode* e : outs) readOut(e);
    for (xmlNode* e : components) readComponent(e);
    for (xmlNode* e : connects) readConnect(e);
  }

 private:
  void readIn(xmlNode* e) {
    std::string valueText = attribute(e, "value");
    unsigned short value = 0;
    if (valueText == "on") value = 1;
    else if (valueText != "off")
      value = static_cast<unsigned short>(numberAttribute(e, "value", LONG_MIN, LONG_MAX) & 0xffff);
    CircuitInput* pin = m_circuit.addIn(attribute(e, "name"), pinWidthAttribute(e), "", value);
    m_inputs.emplace(pin->name, pin);
  }

  void readOut(xmlNode* e) {
    CircuitOutput* pin = m_circuit.addOut(attribute(e, "name"), pinWidthAttribute(e), "");
    m_outputs.emplace(pin->name, pin);
  }

  void readComponent(xmlNode* e) {
    int y = static_cast<int>(numberAttribute(e, "y", INT_MIN, INT_MAX));
    int x = static_cast<int>(numberAttribute(e, "x", INT_MIN, INT_MAX));
    std::string stored = attribute(e, "name");
    std::string type = attribute(e, "cirid");
    std::string name = ComponentFactory::uniqueName(
        [this](const std::string& candidate) { return m_children.count(candidate) != 0; }, type,
        stored);
    CircuitChild* child = ComponentFactory::make(&m_circuit, type, name);
    if (!child) return;
    child->posX = x;
    child->posY = y;
    m_circuit.addComponent(child);
    m_children.emplace(child->name, child);
    if (child->name != stored) m_renamed[stored] = child->name;

    if (xmlNode* settings = firstElement(e, "settings")) {
      child->properties.read_xml(wrapped(settings));
      child->on_propertyChanged();
    }
    if (type == "container") {
      CircuitContainer* inner = dynamic_cast<CircuitContainer*>(child);
      xmlNode* body = firstElement(e, "circuit");
      if (inner && body)
        inner->loadXml(wrapped(body));
      else
        std::cerr << "Container enthält keine Schaltung!" << std::endl;
    }
  }

  // Element and pin part of a stored address, the element renamed as this body renamed it.
  std::vector<std::string> addressParts(const std::string& address) {
    std::vector<std::string> parts;
    splitString(parts, address, '.');
    auto renamed = m_renamed.find(parts[0]);
    if (renamed != m_renamed.end()) parts[0] = renamed->second;
    if (parts.size() > 2) parts.resize(2);
    return parts;
  }

  CircuitIO* findPin(const std::vector<std::string>& parts, IO_TYPE kind) {
    if (parts.size() < 2) return nullptr;
    if (parts[0] == "in") {
      auto it = m_inputs.find(parts[1]);
      return it == m_inputs.end() ? nullptr : it->second;
    }
    if (parts[0] == "out") {
      auto it = m_outputs.find(parts[1]);
      return it == m_outputs.end() ? nullptr : it->second;
    }
    auto it = m_children.find(parts[0]);
    if (it == m_children.end()) return nullptr;
    if (kind == IO_INPUT) return it->second->getInput(parts[1]);
    return it->second->getOutput(parts[1]);
  }

  static std::string joined(const std::vector<std::string>& parts) {
    return parts.size() < 2 ? parts[0] : parts[0] + "." + parts[1];
  }

  void readConnect(xmlNode* e) {
    std::vector<std::string> from = addressParts(attribute(e, "from"));
    std::vector<std::string> to = addressParts(attribute(e, "to"));
    CircuitIO* source = findPin(from, IO_OUTPUT);
    CircuitIO* target = findPin(to, IO_INPUT);
    if (!source || !target) {
      std::cerr << "Eine Komponente oder ein Anschluss ist nicht vorhanden." << std::endl;
      std::cerr << "Verbindung zwischen " << joined(from) << " und " << joined(to)
                << " konnte nicht hergestellt werden." << std::endl;
      return;
    }
    if (source->width != target->width || target->source) return;
    source->targets.push_back(target);
    target->source = source;
  }

  CircuitContainer& m_circuit;
  std::unordered_map<std::string, CircuitChild*> m_children;
  std::unordered_map<std::string, CircuitInput*> m_inputs;
  std::unordered_map<std::string, CircuitOutput*> m_outputs;
  std::unordered_map<std::string, std::string> m_renamed;
};

// How body names the target of a link from source; empty when the link is not body's to write.
// The pins of an inner circuit carry links on both sides: those inside it are written in its
// own body (or file), those outside in body.
std::string targetAddress(const CircuitContainer* body, const CircuitIO* source,
                          const CircuitIO* target) {
  if (target->owner == body) return (target->ioType == IO_INPUT ? "in." : "out.") + target->name;
  if (target->owner->parent != body || target->ioType != IO_INPUT) return "";
  // From an embedded circuit's output back to its own input: its body holds that link.
  if (source->owner == target->owner && target->owner->type == "container") return "";
  return target->owner->name + "." + target->name;
}

void writeConnects(XmlSink& body, const CircuitContainer* circuit, const CircuitIO* source,
                   const std::string& from) {
  for (const CircuitIO* t : source->targets) {
    const std::string to = targetAddress(circuit, source, t);
    if (to.empty()) continue;
    body.start("connect");
    body.attribute("from", from);
    body.attribute("to", to);
    body.end();
  }
}

// A circuit's body (own pins, elements, connections) into the open element of body.
void writeBody(XmlSink& body, const CircuitContainer& circuit) {
  for (const CircuitInput* pin : circuit.inputs) {
    body.start("in");
    body.attribute("name", pin->name);
    body.attribute("value", static_cast<long>(pin->value));
    body.attribute("pinCount", static_cast<long>(pin->width));
    body.end();
  }
  for (const CircuitOutput* pin : circuit.outputs) {
    body.start("out");
    body.attribute("name", pin->name);
    body.attribute("pinCount", static_cast<long>(pin->width));
    body.end();
  }
  for (CircuitChild* child : circuit.children) {
    body.start("component");
    body.attribute("name", child->name);
    body.attribute("cirid", child->type);
    body.attribute("simulate", child->simulate ? "1" : "0");
    body.attribute("x", static_cast<long>(child->posX));
    body.attribute("y", static_cast<long>(child->posY));
    body.start("settings");
    child->properties.write_xml(body);
    body.end();
    if (child->type == "container") {
      if (const CircuitContainer* inner = dynamic_cast<const CircuitContainer*>(child)) {
        body.start("circuit");
        writeBody(body, *inner);
        body.end();
      }
    }
    body.end();
  }
  for (const CircuitInput* pin : circuit.inputs) writeConnects(body, &circuit, pin, "in." + pin->name);
  for (const CircuitChild* child : circuit.children)
    for (const CircuitOutput* pin : child->outputs)
      writeConnects(body, &circuit, pin, child->name + "." + pin->name);
  for (const CircuitOutput* pin : circuit.outputs)
    writeConnects(body, &circuit, pin, "out." + pin->name);
}

}  // namespace

int circuitFileVersion(const xmlpp::Element* root) {
  std::string text = attribute(root, "version");
  if (text.empty()) return 1;
  bool exact = false;
  long v = readNumber(text, INT_MIN, INT_MAX, exact);
  if (!exact)
    std::cerr << "Ungültige Versionsangabe \"" << text << "\" in einer Schaltungsdatei; es gilt "
              << numberText(v) << "." << std::endl;
  return static_cast<int>(v);
}

PropertyFormScope::PropertyFormScope(int version) : m_saved(Complex2::loadNew) {
  Complex2::loadNew = version > 1;
}

PropertyFormScope::~PropertyFormScope() { Complex2::loadNew = m_saved; }

void CircuitContainer::saveXml(xmlpp::Element* body) {
  XmlDomSink sink(body);
  writeBody(sink, *this);
}

// Written as text straight away, piece by piece: a tree of a large circuit, or its whole text,
// costs many times the writing.
bool CircuitContainer::saveFile(const std::string& path) {
  auto produce = [this](const FileWrite& write) {
    XmlTextSink doc(write);
    doc.start("schaltung");
    doc.attribute("name", name);
    doc.attribute("version", "2");
    struct SaveNewScope {
      SaveNewScope() { Complex2::saveNew = true; }
      ~SaveNewScope() { Complex2::saveNew = false; }
    } scope;
    doc.start("settings");
    properties.write_xml(doc);
    doc.end();
    doc.start("circuit");
    writeBody(doc, *this);
    doc.end();
    doc.end();
  };
  std::string reason;
  if (replaceFile(path, produce, reason)) return true;
  std::cerr << "Konnte Schaltung nicht speichern: " << path << ": " << reason << "." << std::endl;
  return false;
}

void CircuitContainer::loadXml(xmlpp::Element* body) {
  if (body) BodyReader(*this).read(body);
}

bool CircuitContainer::loadFromDomDocument(xmlpp::Document* doc) {
  xmlpp::Element* root = doc ? doc->get_root_node() : nullptr;
  if (!root) return false;
  xmlpp::Element* body = getFirstElement(root, "circuit");
  if (!body) return false;
  PropertyFormScope form(circuitFileVersion(root));
  loadXml(body);
  return true;
}

bool CircuitContainer::loadFile(const std::string& path) {
  if (FileNotExists(path)) {
    std::cerr << "Datei " << path << " existiert nicht." << std::endl;
    return false;
  }
  LoadChain chain(canonicalPath(path));
  if (!chain.entered()) {
    std::cerr << "Die Datei " << path
              << " enthält sich selbst (direkt oder über andere Schaltungen) und wird darin nicht"
                 " noch einmal geladen."
              << std::endl;
    return false;
  }
  if (LoadChain::depth() > static_cast<size_t>(kMaxFileNesting)) {
    std::cerr << "Die Datei " << path << " wird nicht geladen: Schaltungsdateien sind hier mehr als "
              << numberText(kMaxFileNesting) << " Ebenen tief ineinander verschachtelt." << std::endl;
    return false;
  }
  std::string bytes;
  if (!readWholeFile(path, bytes)) {
    std::cerr << "Die Datei " << path << " kann nicht gelesen werden." << std::endl;
    return false;
  }
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
    std::cerr << "Die Datei " << path << " ist leer." << std::endl;
    return false;
  }
  xmlpp::DomParser parser;
  makeParserSafe(parser);
  try {
    QuietXmlErrors quiet;
    parser.parse_memory_raw(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  } catch (const std::exception& ex) {
    std::cerr << "Die Datei " << path << " ist keine lesbare Schaltungsdatei: " << oneLine(ex.what())
              << std::endl;
    return false;
  }
  try {
    if (loadFromDomDocument(parser.get_document())) return true;
    std::cerr << "Die Datei " << path
              << " ist keine vollständige Schaltungsdatei (es fehlt \"circuit\" oder \"settings\")."
              << std::endl;
    return false;
  } catch (const std::string& text) {
    std::cerr << "Beim Laden der Datei " << path << ": " << text << std::endl;
  } catch (const std::exception& ex) {
    std::cerr << "Beim Laden der Datei " << path << ": " << oneLine(ex.what()) << std::endl;
  }
  return false;
}

bool CircuitContainer::loadCircuit(const std::string& typeName) {
  type = typeName;
  bool ok = false;
  if (!isPlainName(typeName)) {
    std::cerr << "Der Komponententyp \"" << typeName
              << "\" ist kein einfacher Name und wird nicht als Datei geladen." << std::endl;
  } else {
    std::string path = App::getCirFilename(typeName);
    ok = loadFile(path);
    if (ok) fileName = path;
  }
  if (!ok) App::missingComponents.insert(typeName);
  return ok;
}
