// Reading and writing circuit files and circuit bodies.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxml++/libxml++.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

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

// The reader works on libxml2's nodes themselves: C++ wrappers of every node and text copies of
// every name cost more than the rest of reading a large file.

bool isElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

const xmlNode* firstElement(const xmlNode* parent, const char* name) {
  for (const xmlNode* c = parent->children; c; c = c->next)
    if (isElement(c, name)) return c;
  return nullptr;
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

bool incomplete(const std::string& path) {
  std::cerr << "Die Datei " << path
            << " ist keine vollständige Schaltungsdatei (es fehlt \"circuit\" oder \"settings\")."
            << std::endl;
  return false;
}

// An open file's descriptor, closed at the end.
struct FileHandle {
  explicit FileHandle(int f) : fd(f) {}
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd;
};

// Reads up to the first byte that is no blank, then goes back to the start: 1 when there is
// one, 0 for blanks only, -1 when the file cannot be read.
int hasContent(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    if (std::string_view(buffer, static_cast<size_t>(n)).find_first_not_of(" \t\r\n") !=
        std::string_view::npos)
      return ::lseek(fd, 0, SEEK_SET) == 0 ? 1 : -1;
  }
}

// Elements by name in one flat table: a look-up touches a slot or two next to each other
// instead of a chain of nodes spread over the heap, which costs most of the time of loading a
// large circuit. The names are the elements' own.
class NameIndex {
 public:
  CircuitChild* find(std::string_view name) const {
    if (m_slots.empty()) return nullptr;
    const size_t hash = std::hash<std::string_view>()(name);
    for (size_t i = hash & mask();; i = (i + 1) & mask()) {
      const Slot& slot = m_slots[i];
      if (!slot.child) return nullptr;
      if (slot.hash == hash && slot.child->name == name) return slot.child;
    }
  }

  // Enters child under its name, which must not be taken yet.
  void insert(CircuitChild* child) {
    if (2 * (m_used + 1) > m_slots.size()) {
      std::vector<Slot> old(std::max<size_t>(64, 2 * m_slots.size()));
      old.swap(m_slots);
      for (const Slot& slot : old)
        if (slot.child) place(slot);
    }
    place(Slot{std::hash<std::string_view>()(child->name), child});
    ++m_used;
  }

 private:
  struct Slot {
    size_t hash = 0;
    CircuitChild* child = nullptr;
  };
  size_t mask() const { return m_slots.size() - 1; }
  void place(const Slot& s) {
    size_t i = s.hash & mask();
    while (m_slots[i].child) i = (i + 1) & mask();
    m_slots[i] = s;
  }

  std::vector<Slot> m_slots;  // a power of two, at most half full
  size_t m_used = 0;
};

// Reads one body into a circuit. Names are looked up through indexes, so that a body loads in
// time linear in its size. A reader made undoable can take away again what it added.
class BodyReader {
 public:
  explicit BodyReader(CircuitContainer& circuit, bool undoable = false)
      : m_circuit(circuit),
        m_oldInputs(circuit.inputs.size()),
        m_oldOutputs(circuit.outputs.size()),
        m_oldChildren(circuit.children.size()) {
    if (!undoable) return;
    for (CircuitOutput* p : circuit.outputs) m_oldTargets.insert(p);
    for (CircuitChild* c : circuit.children)
      for (CircuitInput* p : c->inputs) m_oldTargets.insert(p);
  }

  // A whole body, by kind: own inputs, own outputs, elements, connections.
  void read(const xmlNode* body) {
    for (const char* kind : {"in", "out", "component", "connect"})
      for (const xmlNode* e = body->children; e; e = e->next)
        if (isElement(e, kind)) take(e);
    finish();
  }

  // One entry of a body; connections are kept for finish, when every element of the body is
  // there, whatever the order of the entries.
  void take(const xmlNode* e) {
    if (!m_indexed) index();
    if (isElement(e, "in")) readIn(e);
    else if (isElement(e, "out")) readOut(e);
    else if (isElement(e, "component")) readComponent(e);
    else if (isElement(e, "connect")) {
      m_connects += attribute(e, "from");
      m_connects += '\0';
      m_connects += attribute(e, "to");
      m_connects += '\0';
    }
  }

  void finish() {
    std::string_view rest(m_connects);
    while (!rest.empty()) {
      std::string_view from = rest.substr(0, rest.find('\0'));
      rest.remove_prefix(from.size() + 1);
      std::string_view to = rest.substr(0, rest.find('\0'));
      rest.remove_prefix(to.size() + 1);
      readConnect(from, to);
    }
    m_connects.clear();
  }

  // Takes away the pins, elements and links added since construction.
  void undo() {
    for (CircuitIO* target : m_linkedOld) target->disconnect(false, true, false);
    std::list<CircuitChild*>& children = m_circuit.children;
    while (children.size() > m_oldChildren) {
      CircuitChild* c = children.back();
      children.pop_back();
      delete c;
    }
    bool inputsGone = m_circuit.inputs.size() > m_oldInputs;
    for (; m_circuit.inputs.size() > m_oldInputs; m_circuit.inputs.pop_back())
      delete m_circuit.inputs.back();
    for (; m_circuit.outputs.size() > m_oldOutputs; m_circuit.outputs.pop_back())
      delete m_circuit.outputs.back();
    CircuitChild::shapeChanged();
    if (inputsGone) m_circuit.signal_inputs_changed.emit();
  }

 private:
  void index() {
    for (CircuitChild* c : m_circuit.children)
      if (!m_children.find(c->name)) m_children.insert(c);
    for (CircuitInput* p : m_circuit.inputs) m_inputs.emplace(p->name, p);
    for (CircuitOutput* p : m_circuit.outputs) m_outputs.emplace(p->name, p);
    m_indexed = true;
  }

  void readIn(const xmlNode* e) {
    std::string valueText = attribute(e, "value");
    unsigned short value = 0;
    if (valueText == "on") value = 1;
    else if (valueText != "off")
      value = static_cast<unsigned short>(numberAttribute(e, "value", LONG_MIN, LONG_MAX) & 0xffff);
    CircuitInput* pin = m_circuit.addIn(attribute(e, "name"), pinWidthAttribute(e), "", value);
    m_inputs.emplace(pin->name, pin);
  }

  void readOut(const xmlNode* e) {
    CircuitOutput* pin = m_circuit.addOut(attribute(e, "name"), pinWidthAttribute(e), "");
    m_outputs.emplace(pin->name, pin);
  }

  void readComponent(const xmlNode* e) {
    int y = static_cast<int>(numberAttribute(e, "y", INT_MIN, INT_MAX));
    int x = static_cast<int>(numberAttribute(e, "x", INT_MIN, INT_MAX));
    std::string stored = attribute(e, "name");
    std::string type = attribute(e, "cirid");
    std::string name = ComponentFactory::uniqueName(
        [this](const std::string& candidate) { return m_children.find(candidate) != nullptr; },
        type, stored);
    CircuitChild* child = ComponentFactory::make(&m_circuit, type, name);
    if (!child) return;
    child->posX = x;
    child->posY = y;
    m_circuit.addComponent(child);
    if (!m_children.find(child->name)) m_children.insert(child);
    if (child->name != stored) m_renamed[stored] = child->name;

    if (const xmlNode* settings = firstElement(e, "settings")) {
      child->properties.read_xml_node(settings);
      child->on_propertyChanged();
    }
    if (type == "container") {
      CircuitContainer* inner = dynamic_cast<CircuitContainer*>(child);
      const xmlNode* body = firstElement(e, "circuit");
      if (inner && body)
        BodyReader(*inner).read(body);
      else
        std::cerr << "Container enthält keine Schaltung!" << std::endl;
    }
  }

  // A stored address: the element (renamed as this body renamed it) and, after the first dot,
  // the pin up to the next dot.
  struct Address {
    std::string element;
    std::string pin;
    bool hasPin = false;
  };

  Address address(std::string_view text) const {
    Address a;
    size_t dot = text.find('.');
    a.element = text.substr(0, dot);
    if (dot != std::string_view::npos) {
      a.hasPin = true;
      a.pin = text.substr(dot + 1, text.find('.', dot + 1) - dot - 1);
    }
    if (!m_renamed.empty()) {
      auto renamed = m_renamed.find(a.element);
      if (renamed != m_renamed.end()) a.element = renamed->second;
    }
    return a;
  }

  CircuitIO* findPin(const Address& a, IO_TYPE kind) {
    if (!a.hasPin) return nullptr;
    if (a.element == "in") {
      auto it = m_inputs.find(a.pin);
      return it == m_inputs.end() ? nullptr : it->second;
    }
    if (a.element == "out") {
      auto it = m_outputs.find(a.pin);
      return it == m_outputs.end() ? nullptr : it->second;
    }
    CircuitChild* child = findChild(a.element);
    if (!child) return nullptr;
    if (kind == IO_INPUT) return child->getInput(a.pin);
    return child->getOutput(a.pin);
  }

  // Connections mostly name the element of the one before (a fan-out, the next in a chain):
  // the last two found are tried before the index.
  CircuitChild* findChild(const std::string& name) {
    for (CircuitChild* c : m_found)
      if (c && c->name == name) return c;
    CircuitChild* c = m_children.find(name);
    if (c) m_found[m_nextFound ^= 1] = c;
    return c;
  }

  static std::string joined(const Address& a) {
    return a.hasPin ? a.element + "." + a.pin : a.element;
  }

  void readConnect(std::string_view fromText, std::string_view toText) {
    Address from = address(fromText);
    Address to = address(toText);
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
    if (m_oldTargets.count(target)) m_linkedOld.push_back(target);
  }

  CircuitContainer& m_circuit;
  bool m_indexed = false;
  NameIndex m_children;
  std::unordered_map<std::string, CircuitInput*> m_inputs;
  std::unordered_map<std::string, CircuitOutput*> m_outputs;
  CircuitChild* m_found[2] = {nullptr, nullptr};
  int m_nextFound = 0;
  std::unordered_map<std::string, std::string> m_renamed;
  std::string m_connects;  // from and to of each connection, each ended by a zero byte
  // What was there before, for undo.
  size_t m_oldInputs, m_oldOutputs, m_oldChildren;
  std::unordered_set<const CircuitIO*> m_oldTargets;
  std::vector<CircuitIO*> m_linkedOld;  // pins of m_oldTargets linked by this reader
};

// The root's "version": missing or empty counts as 1, text that is no number as 0.
int fileVersion(const xmlNode* root) {
  std::string text = attribute(root, "version");
  if (text.empty()) return 1;
  bool exact = false;
  long v = readNumber(text, INT_MIN, INT_MAX, exact);
  if (!exact)
    std::cerr << "Ungültige Versionsangabe \"" << text << "\" in einer Schaltungsdatei; es gilt "
              << numberText(v) << "." << std::endl;
  return static_cast<int>(v);
}

// Reads a circuit file piece by piece with libxml2's text reader: each entry of the body is
// built as soon as the parser has it, so that no document of the whole file is ever held. The
// rest (the root with its attributes and settings, an empty body) is gathered into a small
// document for loadFromDomDocument, which keeps the rules for a file's root in one place.
class FileStream {
 public:
  enum Result { LOADED, INCOMPLETE, UNREADABLE };

  // The reader takes the parser options of makeParserSafe: never the network, no DTD loading,
  // no entity expansion, no XInclude.
  explicit FileStream(int fd) : m_reader(xmlReaderForFd(fd, nullptr, nullptr, XML_PARSE_NONET)) {
    if (m_reader) xmlTextReaderSetStructuredErrorHandler(m_reader, &FileStream::onError, this);
  }
  ~FileStream() {
    if (m_reader) xmlFreeTextReader(m_reader);
  }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Anything the parser reports, even a warning, makes the file UNREADABLE, as the document
  // parser refuses it then; what was built of it is taken away again, as it is for INCOMPLETE.
  Result load(CircuitContainer& circuit) {
    bool read = m_reader && readDocument(circuit) && !m_failed;
    if (read && circuit.loadFromDomDocument(&m_doc)) return LOADED;
    if (m_body) m_body->undo();
    return read ? INCOMPLETE : UNREADABLE;
  }

 private:
  static void onError(void* self, xmlErrorPtr) { static_cast<FileStream*>(self)->m_failed = true; }

  bool readDocument(CircuitContainer& circuit) {
    int ret;
    while ((ret = xmlTextReaderRead(m_reader)) == 1 &&
           xmlTextReaderNodeType(m_reader) != XML_READER_TYPE_ELEMENT) {
    }
    if (ret != 1) return false;
    xmlNode* root = xmlTextReaderCurrentNode(m_reader);
    xmlDoc* doc = m_doc.cobj();
    if (root->doc && root->doc->intSubset) {
      // Defaults of the document type apply to the settings as in the file.
      xmlDtd* dtd = xmlCopyDtd(root->doc->intSubset);
      if (dtd) {
        xmlSetTreeDoc(reinterpret_cast<xmlNode*>(dtd), doc);
        dtd->parent = doc;
        doc->intSubset = dtd;
        xmlAddChild(reinterpret_cast<xmlNode*>(doc), reinterpret_cast<xmlNode*>(dtd));
      }
    }
    xmlNode* top = xmlDocCopyNode(root, doc, 2);
    if (!top) return false;
    xmlDocSetRootElement(doc, top);
    bool settings = false;
    bool body = false;
    ret = xmlTextReaderIsEmptyElement(m_reader) ? xmlTextReaderNext(m_reader)
                                                : xmlTextReaderRead(m_reader);
    while (ret == 1 && xmlTextReaderDepth(m_reader) >= 1) {
      if (xmlTextReaderDepth(m_reader) == 1 &&
          xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ELEMENT) {
        const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(m_reader));
        if (!settings && std::strcmp(name, "settings") == 0) {
          settings = true;
          xmlNode* e = xmlTextReaderExpand(m_reader);
          if (!e || !xmlAddChild(top, xmlDocCopyNode(e, doc, 1))) return false;
        } else if (!body && std::strcmp(name, "circuit") == 0) {
          body = true;
          xmlNode* e = xmlTextReaderCurrentNode(m_reader);
          if (!xmlAddChild(top, xmlDocCopyNode(e, doc, 2))) return false;
          int version = fileVersion(root);
          xmlSetProp(top, reinterpret_cast<const xmlChar*>("version"),
                     reinterpret_cast<const xmlChar*>(numberText(version).c_str()));
          ret = readBody(circuit, version);
          continue;
        }
      }
      ret = xmlTextReaderNext(m_reader);
    }
    while (ret == 1) ret = xmlTextReaderRead(m_reader);
    return ret == 0;
  }

  // From the body's start tag to the node after it; the entries are built on their way.
  int readBody(CircuitContainer& circuit, int version) {
    PropertyFormScope form(version);
    m_body.reset(new BodyReader(circuit, true));
    if (xmlTextReaderIsEmptyElement(m_reader)) return xmlTextReaderNext(m_reader);
    int ret = xmlTextReaderRead(m_reader);
    while (ret == 1 && xmlTextReaderDepth(m_reader) >= 2) {
      if (xmlTextReaderDepth(m_reader) == 2 &&
          xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ELEMENT) {
        const xmlNode* e = xmlTextReaderExpand(m_reader);
        if (!e) return -1;
        m_body->take(e);
      }
      ret = xmlTextReaderNext(m_reader);
    }
    if (ret == 1) m_body->finish();
    return ret == 1 ? xmlTextReaderNext(m_reader) : ret;
  }

  xmlTextReaderPtr m_reader;
  bool m_failed = false;
  xmlpp::Document m_doc;
  std::unique_ptr<BodyReader> m_body;
};

// Holds what is written to a stream while it lives and passes it on at the end unless dropped:
// what the reading of a file reports on the way stands only once the file proved whole.
class HeldOutput {
 public:
  explicit HeldOutput(std::ostream& os) : m_os(os), m_old(os.rdbuf(m_text.rdbuf())) {}
  ~HeldOutput() {
    m_os.rdbuf(m_old);
    if (!m_dropped) m_os << m_text.str() << std::flush;
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  void drop() { m_dropped = true; }

 private:
  std::ostream& m_os;
  std::ostringstream m_text;
  std::streambuf* m_old;
  bool m_dropped = false;
};

// The whole file parsed into one document: for a file the streamed reading refused, so that it
// loads, or fails in the parser's own words, as it does as a document.
bool loadDocument(CircuitContainer& circuit, const std::string& path) {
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
  return circuit.loadFromDomDocument(parser.get_document()) || incomplete(path);
}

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

int circuitFileVersion(const xmlpp::Element* root) { return fileVersion(root->cobj()); }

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
  if (body) BodyReader(*this).read(body->cobj());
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
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  int content = file.fd < 0 ? -1 : hasContent(file.fd);
  if (content < 0) {
    std::cerr << "Die Datei " << path << " kann nicht gelesen werden." << std::endl;
    return false;
  }
  if (content == 0) {
    std::cerr << "Die Datei " << path << " ist leer." << std::endl;
    return false;
  }
  try {
    std::set<std::string> missing = App::missingComponents;
    FileStream::Result result;
    {
      QuietXmlErrors quiet;
      HeldOutput errors(std::cerr), traces(std::cout);
      result = FileStream(file.fd).load(*this);
      if (result != FileStream::LOADED) {
        errors.drop();
        traces.drop();
      }
    }
    if (result == FileStream::LOADED) return true;
    App::missingComponents.swap(missing);
    if (result == FileStream::INCOMPLETE) return incomplete(path);
    return loadDocument(*this, path);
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
