#include "core/Helpers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>

#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>
#include <libxml/parser.h>

void trim_inplace(std::string& s) {
  static const char* const blanks = "\t\n\r ";
  std::string::size_type first = s.find_first_not_of(blanks);
  if (first == std::string::npos) {
    s.clear();
    return;
  }
  std::string::size_type last = s.find_last_not_of(blanks);
  s = s.substr(first, last - first + 1);
}

bool DirectoryExists(const char* path) {
  if (path == nullptr) return false;
  DIR* dir = opendir(path);
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileNotExists(const std::string& path) { return !FileExists(path); }

bool isFileWritable(const std::string& path) {
  std::ofstream f(path.c_str(), std::ios::out | std::ios::app);
  bool ok = f.is_open();
  f.close();
  return ok;
}

xmlpp::Element* getFirstElement(xmlpp::Element* element, const std::string& name) {
  if (element == nullptr) return nullptr;
  for (xmlpp::Node* node : element->get_children()) {
    xmlpp::Element* e = dynamic_cast<xmlpp::Element*>(node);
    if (e != nullptr && e->get_name() == name) return e;
  }
  return nullptr;
}

bool xmlParseTestMemory(const Glib::ustring& text) {
  // Default options: no entity substitution, no DTD loading, and never the network.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.bytes()), "noname.xml", nullptr,
                                XML_PARSE_NONET);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

void makeParserSafe(xmlpp::DomParser& parser) {
  parser.set_validate(false);
  parser.set_substitute_entities(false);
  parser.set_parser_options(XML_PARSE_NONET, XML_PARSE_NOENT | XML_PARSE_DTDLOAD |
                                                 XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
                                                 XML_PARSE_XINCLUDE | XML_PARSE_HUGE);
}

QuietXmlErrors::QuietXmlErrors() : m_func(xmlGenericError), m_context(xmlGenericErrorContext) {
  xmlSetGenericErrorFunc(nullptr, &QuietXmlErrors::ignore);
}

QuietXmlErrors::~QuietXmlErrors() { xmlSetGenericErrorFunc(m_context, m_func); }

int splitString(std::vector<std::string>& out, const std::string& text, char separator) {
  out.clear();
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type pos = text.find(separator, start);
    if (pos == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  return static_cast<int>(out.size());
}
