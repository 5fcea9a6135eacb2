/*
 * Turns a clipboard container into one formatted XML string whose root element is rootName, and
 * reads such a string back into a container. Reading rejects empty or malformed text and parses
 * with the settings applied by makeParserSafe. It then loads from whatever root element the
 * document has, without checking that element's name.
 */
#include "editor/ClipboardText.h"

#include <exception>
#include <iostream>

#include <libxml++/document.h>
#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>
#include <libxml/parser.h>

#include "core/Helpers.h"
#include "model/CircuitContainer.h"
#include "model/CircuitFileFormat.h"

namespace {

// Parser messages can span several lines; the error collection works in lines.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  // Line breaks become spaces first, so trimming afterwards also strips the spaces that came from
  // breaks at either end.
  trim_inplace(text);
  return text;
}

}  // namespace

const char ClipboardText::rootName[] = "lumoxClipboard";

std::string ClipboardText::write(CircuitContainer& clip) {
  xmlpp::Document doc;
  xmlpp::Element* root = doc.create_root_node(rootName);
  clip.saveXml(root);
  return doc.write_to_string_formatted();
}

ClipboardText::ReadResult ClipboardText::read(const std::string& text, CircuitContainer& target) {
  if (text.empty() || !xmlParseTestMemory(Glib::ustring(text))) return READ_NOT_XML;

  xmlpp::DomParser parser;
  makeParserSafe(parser);
  try {
    parser.parse_memory_raw(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  } catch (const std::exception&) {
    return READ_NOT_XML;
  }
  xmlpp::Document* doc = parser.get_document();
  xmlpp::Element* root = doc ? doc->get_root_node() : nullptr;
  if (!root) return READ_NO_ROOT;

  PropertyFormScope form(1);
  try {
    // A failing load is only written to the error stream; read still returns READ_OK.
    target.loadXml(root);
  } catch (const std::string& what) {
    std::cerr << "Beim Einfügen aus dem Clipboard: " << what << std::endl;
  } catch (const std::exception& ex) {
    std::cerr << "Beim Einfügen aus dem Clipboard: " << oneLine(ex.what()) << std::endl;
  }
  return READ_OK;
}
