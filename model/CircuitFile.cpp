// Reading and writing circuit files and circuit bodies.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glib.h>
#include <libxml++/document.h>
#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "core/App.h"
#include "core/Complex2.h"
#include "core/Helpers.h"
#include "core/NameCheck.h"
#include "core/PropReadEvents.h"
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

// A start tag as the parser reports it: the element's local name and its attributes, five
// pointers each (local name, prefix, namespace, value, end of the value).
struct StartTag {
  const char* name;
  int count;
  const xmlChar** attributes;
};

// The parser passes each '&' of an attribute value on as "&#38;", for the tree builder to take
// apart again. Nothing else of the kind comes without a document type.
const std::string_view kAmpersand = "&#38;";

// True when every '&' in the tag's attribute values is such a passed-on one.
bool plainValues(const StartTag& tag) {
  for (int i = 0; i < tag.count; ++i) {
    const xmlChar* const* a = tag.attributes + 5 * i;
    std::string_view value(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
    for (size_t at = value.find('&'); at != std::string_view::npos; at = value.find('&', at + 1))
      if (value.compare(at, kAmpersand.size(), kAmpersand) != 0) return false;
  }
  return true;
}

// An attribute without a namespace, as attribute() reads it from the tree; the tag's values
// must be plain.
std::string attribute(const StartTag& tag, const char* name, bool* found = nullptr) {
  for (int i = 0; i < tag.count; ++i) {
    const xmlChar* const* a = tag.attributes + 5 * i;
    if (a[2] || std::strcmp(reinterpret_cast<const char*>(a[0]), name) != 0) continue;
    if (found) *found = true;
    std::string_view value(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
    std::string result;
    result.reserve(value.size());
    for (size_t at; (at = value.find('&')) != std::string_view::npos;) {
      result.append(value.substr(0, at)) += '&';
      value.remove_prefix(at + (value.compare(at, kAmpersand.size(), kAmpersand) == 0
                                    ? kAmpersand.size()
                                    : 1));
    }
    return result.append(value);
  }
  if (found) *found = false;
  return std::string();
}

const char* elementName(const xmlNode* e) { return reinterpret_cast<const char*>(e->name); }
const char* elementName(const StartTag& tag) { return tag.name; }

// A number attribute; a missing one is 0, a malformed one is reported and read as far as it goes.
template <class Entry>
long numberAttribute(const Entry& e, const char* name, long lo, long hi) {
  bool found = false;
  std::string text = attribute(e, name, &found);
  if (!found) return 0;
  bool exact = false;
  long v = readNumber(text, lo, hi, exact);
  if (!exact) {
    std::cerr << "Ungültige Zahl \"" << text << "\" im Attribut " << name << " von <"
              << elementName(e) << " name=\"" << attribute(e, "name") << "\">; es gilt "
              << numberText(v) << "." << std::endl;
  }
  return v;
}

// The width of an own pin: 0 and missing give 1 (by addIn), too wide is cut with a line.
template <class Entry>
unsigned short pinWidthAttribute(const Entry& e) {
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
  static size_t hashOf(std::string_view name) { return std::hash<std::string_view>()(name); }

  CircuitChild* find(std::string_view name) const {
    if (m_slots.empty()) return nullptr;
    const size_t hash = hashOf(name);
    for (size_t i = hash & mask();; i = (i + 1) & mask()) {
      const Slot& slot = m_slots[i];
      if (!slot.child) return nullptr;
      if (slot.hash == hash && slot.child->name == name) return slot.child;
    }
  }

  // Asks for the slot a look-up of hash reads first, while other work goes on: a table of a
  // million names is far larger than the cache.
  void prefetch(size_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & mask()]);
  }

  // Enters child under its name, which must not be taken yet.
  void insert(CircuitChild* child) {
    if (2 * (m_used + 1) > m_slots.size()) {
      std::vector<Slot> old(std::max<size_t>(64, 2 * m_slots.size()));
      old.swap(m_slots);
      for (const Slot& slot : old)
        if (slot.child) place(slot);
    }
    place(Slot{hashOf(child->name), child});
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
    std::string type;
    if (CircuitChild* child = takeStart(e, type)) readContent(child, e, type);
  }

  // What an entry's start tag tells: own pins and connections whole; for a component the
  // element made (and its type), whose settings and body the entry's content gives.
  template <class Entry>
  CircuitChild* takeStart(const Entry& e, std::string& type) {
    if (!m_indexed) index();
    const char* name = elementName(e);
    if (std::strcmp(name, "in") == 0) {
      readIn(e);
    } else if (std::strcmp(name, "out") == 0) {
      readOut(e);
    } else if (std::strcmp(name, "component") == 0) {
      return readComponent(e, type);
    } else if (std::strcmp(name, "connect") == 0) {
      m_connects += attribute(e, "from");
      m_connects += '\0';
      m_connects += attribute(e, "to");
      m_connects += '\0';
    }
    return nullptr;
  }

  // Connections are made a few behind their reading, so that the slots of the elements they
  // name are on their way meanwhile.
  void finish() {
    static const size_t kAhead = 8;
    std::string_view from[kAhead], to[kAhead];
    std::string_view rest(m_connects);
    for (size_t read = 0, done = 0;; ++done) {
      for (; read < done + kAhead && !rest.empty(); ++read) {
        from[read % kAhead] = nextText(rest);
        to[read % kAhead] = nextText(rest);
        prefetchElement(from[read % kAhead]);
        prefetchElement(to[read % kAhead]);
      }
      if (done == read) break;
      readConnect(from[done % kAhead], to[done % kAhead]);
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

  template <class Entry>
  void readIn(const Entry& e) {
    std::string valueText = attribute(e, "value");
    unsigned short value = 0;
    if (valueText == "on") value = 1;
    else if (valueText != "off")
      value = static_cast<unsigned short>(numberAttribute(e, "value", LONG_MIN, LONG_MAX) & 0xffff);
    CircuitInput* pin = m_circuit.addIn(attribute(e, "name"), pinWidthAttribute(e), "", value);
    m_inputs.emplace(pin->name, pin);
  }

  template <class Entry>
  void readOut(const Entry& e) {
    CircuitOutput* pin = m_circuit.addOut(attribute(e, "name"), pinWidthAttribute(e), "");
    m_outputs.emplace(pin->name, pin);
  }

  template <class Entry>
  CircuitChild* readComponent(const Entry& e, std::string& type) {
    std::string stored = attribute(e, "name");
    m_children.prefetch(NameIndex::hashOf(stored));
    int y = static_cast<int>(numberAttribute(e, "y", INT_MIN, INT_MAX));
    int x = static_cast<int>(numberAttribute(e, "x", INT_MIN, INT_MAX));
    type = attribute(e, "cirid");
    std::string name = ComponentFactory::uniqueName(
        [this](const std::string& candidate) { return m_children.find(candidate) != nullptr; },
        type, stored);
    CircuitChild* child = ComponentFactory::make(&m_circuit, type, name);
    if (!child) return nullptr;
    child->posX = x;
    child->posY = y;
    m_circuit.addComponent(child);
    if (!m_children.find(child->name)) m_children.insert(child);
    if (child->name != stored) m_renamed[stored] = child->name;
    return child;
  }

  void readContent(CircuitChild* child, const xmlNode* e, const std::string& type) {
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

  // The text up to the next zero byte, taken from rest.
  static std::string_view nextText(std::string_view& rest) {
    std::string_view text = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(text.size() + 1);
    return text;
  }

  void prefetchElement(std::string_view address) const {
    m_children.prefetch(NameIndex::hashOf(address.substr(0, address.find('.'))));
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

// Reads a circuit file piece by piece from the events of libxml2's parser: each entry of the
// body is built as soon as the parser has its start tag and its settings are read from the
// events that follow, so that no tree of the body is ever made. An embedded circuit's entry,
// whose body is read by kind, is built by libxml2's tree builder as a small tree of its own and
// dropped once read. The rest (the root with its attributes and settings, an empty body) goes
// into a small document for loadFromDomDocument, which keeps the rules for a file's root in one
// place.
class FileStream {
 public:
  enum Result { LOADED, INCOMPLETE, UNREADABLE };

  explicit FileStream(int fd) : m_fd(fd) {}
  ~FileStream() {
    if (!m_ctxt) return;
    if (m_ctxt->myDoc) xmlFreeDoc(m_ctxt->myDoc);
    xmlFreeParserCtxt(m_ctxt);
  }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Anything the parser reports, even a warning, makes the file UNREADABLE, as the document
  // parser refuses it then; so does a document type, whose declarations can change what the
  // entries say, to leave such a file to the document parser. What was built of the file is
  // taken away again, as it is for INCOMPLETE.
  Result load(CircuitContainer& circuit) {
    m_circuit = &circuit;
    bool read = parse();
    if (m_exception) std::rethrow_exception(m_exception);
    if (read) {
      xmlpp::Document doc(m_ctxt->myDoc);
      m_ctxt->myDoc = nullptr;
      if (circuit.loadFromDomDocument(&doc)) return LOADED;
    }
    if (m_body) m_body->undo();
    return read ? INCOMPLETE : UNREADABLE;
  }

 private:
  // What an open element is to the reading.
  enum Role {
    ROOT,
    BODY,
    BUILT,        // built into the document: the root's settings, an embedded circuit's entry
    BUILT_ENTRY,  // the entry of an embedded circuit itself
    ENTRY,        // an entry of the body read from its start tag
    SETTINGS,     // the settings of a component read from the events
    PROPERTY,     // an element inside them
    SKIPPED
  };

  // A run of text or CDATA pieces that the tree builder joins into one node.
  enum Run { NO_RUN, TEXT_RUN, CDATA_RUN };

  // Large pieces: the parser's cost per piece is then nothing.
  static const size_t kPiece = 256 * 1024;

  // The parser's options are those of makeParserSafe: never the network, no DTD loading, no
  // entity expansion, no XInclude.
  bool parse() {
    char head[4];
    ssize_t n = readFile(head, sizeof head);
    if (n < 0) return false;
    xmlSAXHandler sax;
    handlers(sax);
    // The first four bytes tell the encoding, as the parser expects them.
    bool whole = n == static_cast<ssize_t>(sizeof head);
    m_ctxt = xmlCreatePushParserCtxt(&sax, nullptr, whole ? head : nullptr, whole ? 4 : 0, nullptr);
    if (!m_ctxt) return false;
    m_ctxt->_private = this;
    xmlCtxtUseOptions(m_ctxt, XML_PARSE_NONET);
    if (!whole && n > 0) xmlParseChunk(m_ctxt, head, static_cast<int>(n), 0);
    std::unique_ptr<char[]> piece(new char[kPiece]);
    while (!stopped() && whole) {
      n = readFile(piece.get(), kPiece);
      if (n < 0) return false;
      if (n == 0) break;
      xmlParseChunk(m_ctxt, piece.get(), static_cast<int>(n), 0);
    }
    if (!stopped()) xmlParseChunk(m_ctxt, nullptr, 0, 1);
    return !stopped() && m_ctxt->wellFormed && m_rootDone;
  }

  ssize_t readFile(char* to, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::read(m_fd, to + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  bool stopped() const { return m_failed || m_exception; }

  static void handlers(xmlSAXHandler& sax) {
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = &FileStream::onStart;
    sax.endElementNs = &FileStream::onEnd;
    sax.characters = &FileStream::onText;
    sax.ignorableWhitespace = &FileStream::onText;
    sax.cdataBlock = &FileStream::onCData;
    sax.comment = &FileStream::onComment;
    sax.processingInstruction = &FileStream::onInstruction;
    sax.reference = &FileStream::onReference;
    sax.internalSubset = &FileStream::onDocumentType;
    sax.serror = &FileStream::onError;
    sax.warning = &FileStream::onMessage;
    sax.error = &FileStream::onMessage;
    sax.fatalError = &FileStream::onMessage;
  }

  // The parser's user data is its own context, which libxml2's tree builder needs.
  static FileStream& self(void* ctx) {
    return *static_cast<FileStream*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  }

  // Exceptions go through the parser's C code no further: the parser stops, load throws them.
  template <typename Step>
  void guarded(Step step) {
    if (stopped()) return;
    try {
      step();
    } catch (...) {
      m_exception = std::current_exception();
      xmlStopParser(m_ctxt);
    }
  }

  static void onStart(void* ctx, const xmlChar* localName, const xmlChar* prefix,
                      const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                      int count, int defaulted, const xmlChar** attributes) {
    FileStream& s = self(ctx);
    s.guarded([&] {
      s.m_run = NO_RUN;
      StartTag tag{reinterpret_cast<const char*>(localName), count, attributes};
      if (s.start(tag))
        xmlSAX2StartElementNs(ctx, localName, prefix, uri, namespaceCount, namespaces, count,
                              defaulted, attributes);
    });
  }

  static void onEnd(void* ctx, const xmlChar* localName, const xmlChar* prefix,
                    const xmlChar* uri) {
    FileStream& s = self(ctx);
    s.guarded([&] {
      s.m_run = NO_RUN;
      s.end([&] { xmlSAX2EndElementNs(ctx, localName, prefix, uri); });
    });
  }

  static void onText(void* ctx, const xmlChar* chars, int length) {
    FileStream& s = self(ctx);
    s.guarded([&] {
      if (!s.grow(TEXT_RUN, length)) return;
      if (s.built()) xmlSAX2Characters(ctx, chars, length);
      else if (s.inSettings())
        s.m_properties.text(reinterpret_cast<const char*>(chars), static_cast<size_t>(length));
    });
  }

  static void onCData(void* ctx, const xmlChar* chars, int length) {
    FileStream& s = self(ctx);
    s.guarded([&] {
      if (!s.grow(CDATA_RUN, length)) return;
      if (s.built()) xmlSAX2CDataBlock(ctx, chars, length);
      else if (s.inSettings()) s.m_properties.otherNode();
    });
  }

  static void onComment(void* ctx, const xmlChar* text) {
    FileStream& s = self(ctx);
    s.guarded([&] {
      s.m_run = NO_RUN;
      if (s.built()) xmlSAX2Comment(ctx, text);
      else if (s.inSettings()) s.m_properties.otherNode();
    });
  }

  static void onInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    FileStream& s = self(ctx);
    s.guarded([&] {
      s.m_run = NO_RUN;
      if (s.built()) xmlSAX2ProcessingInstruction(ctx, target, data);
      else if (s.inSettings()) s.m_properties.otherNode();
    });
  }

  // Entity references come only with a document type.
  static void onReference(void* ctx, const xmlChar*) { self(ctx).m_failed = true; }

  static void onDocumentType(void* ctx, const xmlChar* name, const xmlChar* externalId,
                             const xmlChar* systemId) {
    self(ctx).m_failed = true;
    xmlSAX2InternalSubset(ctx, name, externalId, systemId);
  }

  // A report before the context knows its reader still shows in the context's wellFormed.
  static void onError(void* ctx, xmlErrorPtr) { fail(ctx); }
  static void onMessage(void* ctx, const char*, ...) { fail(ctx); }
  static void fail(void* ctx) {
    if (void* s = static_cast<xmlParserCtxtPtr>(ctx)->_private)
      static_cast<FileStream*>(s)->m_failed = true;
  }

  bool inSettings() const {
    return !m_open.empty() && (m_open.back() == SETTINGS || m_open.back() == PROPERTY);
  }

  // Whether the element open now is built into the document with its content.
  bool built() const {
    return !m_open.empty() && (m_open.back() == BUILT || m_open.back() == BUILT_ENTRY);
  }

  // The text reader built every node with libxml2's tree builder, which refuses some files the
  // parser takes: text of one node (consecutive pieces, the same for CDATA) longer than
  // XML_MAX_TEXT_LENGTH, elements deeper than xmlParserMaxDepth. Reading from the events refuses
  // them as well, and IDs (xml:id), which the builder checks and files never hold, are left to
  // the document parser.
  bool grow(Run kind, int length) {
    if (m_run != kind) m_runLength = 0;
    m_run = kind;
    m_runLength += static_cast<size_t>(length);
    return m_runLength <= XML_MAX_TEXT_LENGTH || refuse();
  }

  static bool hasId(const StartTag& tag) {
    for (int i = 0; i < tag.count; ++i) {
      const char* const* a = reinterpret_cast<const char* const*>(tag.attributes + 5 * i);
      if (a[1] && std::strcmp(a[1], "xml") == 0 && std::strcmp(a[0], "id") == 0) return true;
    }
    return false;
  }

  // Takes a start tag; true when it goes to the tree builder.
  bool start(const StartTag& tag) {
    if (m_open.size() > xmlParserMaxDepth || hasId(tag)) return refuse();
    Role role = SKIPPED;
    const Role parent = m_open.empty() ? SKIPPED : m_open.back();
    if (m_open.empty()) {
      role = ROOT;
    } else if (parent == ROOT) {
      if (!m_settings && std::strcmp(tag.name, "settings") == 0) {
        m_settings = true;
        role = BUILT;
      } else if (!m_bodyStarted && std::strcmp(tag.name, "circuit") == 0) {
        role = BODY;
      }
    } else if (parent == BODY) {
      if (!plainValues(tag)) return refuse();
      if (std::strcmp(tag.name, "component") == 0 && attribute(tag, "cirid") == "container") {
        role = BUILT_ENTRY;
      } else {
        role = ENTRY;
        std::string type;
        m_entry = m_body->takeStart(tag, type);
        m_entrySettings = false;
      }
    } else if (parent == BUILT || parent == BUILT_ENTRY) {
      role = BUILT;
    } else if (parent == ENTRY) {
      if (m_entry && !m_entrySettings && std::strcmp(tag.name, "settings") == 0) {
        m_entrySettings = true;
        m_properties.begin(m_entry->properties);
        role = SETTINGS;
      }
    } else if (parent == SETTINGS || parent == PROPERTY) {
      if (!plainValues(tag)) return refuse();
      m_properties.startElement(tag.name, attribute(tag, "type"), attribute(tag, "name"));
      role = PROPERTY;
    }
    m_open.push_back(role);
    if (role == BODY) {
      m_bodyStarted = true;
      startBody();
    }
    return role == ROOT || role == BODY || role == BUILT || role == BUILT_ENTRY;
  }

  bool refuse() {
    m_failed = true;
    return false;
  }

  void startBody() {
    xmlNode* root = xmlDocGetRootElement(m_ctxt->myDoc);
    int version = fileVersion(root);
    xmlSetProp(root, reinterpret_cast<const xmlChar*>("version"),
               reinterpret_cast<const xmlChar*>(numberText(version).c_str()));
    m_form.reset(new PropertyFormScope(version));
    m_body.reset(new BodyReader(*m_circuit, true));
  }

  // Takes an end tag; build ends it in the tree builder.
  template <typename Build>
  void end(Build build) {
    const Role role = m_open.back();
    m_open.pop_back();
    switch (role) {
      case ROOT:
        build();
        m_rootDone = true;
        break;
      case BODY:
        m_body->finish();
        m_form.reset();
        build();
        break;
      case BUILT:
        build();
        break;
      case BUILT_ENTRY: {
        xmlNode* e = m_ctxt->node;
        build();
        m_body->take(e);
        xmlUnlinkNode(e);
        xmlFreeNode(e);
        break;
      }
      case ENTRY:
        m_entry = nullptr;
        break;
      case SETTINGS:
        m_entry->on_propertyChanged();
        break;
      case PROPERTY:
        m_properties.endElement();
        break;
      case SKIPPED:
        break;
    }
  }

  const int m_fd;
  CircuitContainer* m_circuit = nullptr;
  xmlParserCtxtPtr m_ctxt = nullptr;
  bool m_failed = false;
  std::exception_ptr m_exception;
  std::vector<Role> m_open;  // the elements open now, the root first
  bool m_settings = false, m_bodyStarted = false, m_rootDone = false;
  std::unique_ptr<PropertyFormScope> m_form;
  std::unique_ptr<BodyReader> m_body;
  CircuitChild* m_entry = nullptr;  // the component of the entry open now
  bool m_entrySettings = false;
  PropReadEvents m_properties;  // reads the settings of a component open now
  Run m_run = NO_RUN;
  size_t m_runLength = 0;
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
bool loadDocument(CircuitContainer& circuit, const std::string& path, int fd) {
  std::string bytes, reason;
  if (!readWholeFile(fd, bytes, reason)) {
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
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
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
  std::string reason;
  FileHandle file(openRegularFile(path, O_RDONLY, reason));
  if (file.fd < 0) {
    std::cerr << "Die Datei " << path << " kann nicht gelesen werden: " << reason << "." << std::endl;
    return false;
  }
  int content = hasContent(file.fd);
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
    return loadDocument(*this, path, file.fd);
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
