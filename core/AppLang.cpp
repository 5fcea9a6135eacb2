// Translation of German texts through the chosen language file.
#include <iostream>

#include <glib.h>

#include <libxml++/nodes/element.h>
#include <libxml++/nodes/node.h>
#include <libxml++/nodes/textnode.h>
#include <libxml++/parsers/domparser.h>

#include "core/App.h"
#include "core/Helpers.h"

namespace {

const char kMissesFile[] = "text-misses.txt";
const char kGerman[] = "de.lang";

// The chosen language; empty while "lang" is not declared (then no misses are recorded).
std::string chosenLanguage() {
  Complex2::const_iterator it = App::settings.find("lang");
  if (it == App::settings.end() || it->second == nullptr ||
      it->second->type != TypedBase::TYPE_SELECTION)
    return std::string();
  const SelectionValue2* sel = static_cast<const PropValue2<SelectionValue2>*>(it->second)->value;
  return sel ? sel->value : std::string();
}

}  // namespace

std::string App::t(const std::string& text) {
  std::map<std::string, std::string>::const_iterator it = texts.find(text);
  if (it != texts.end()) return it->second;
  const std::string lang = chosenLanguage();
  if (!lang.empty() && lang != kGerman) {
    // A note for translators only: where it cannot be kept, it is skipped without a report.
    std::string reason;
    appendToFile(kMissesFile, "<t id=\"" + text + "\">" + text + "</t>\n", reason);
  }
  return text;
}

void App::loadLang(const std::string& file) {
  const std::string path = etc_lumox_path + "/" + file;
  // Only a file of the data folder itself may be loaded; the name comes from the settings file.
  if (file.find('/') != std::string::npos || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    std::cerr << "Lang: " << path << "not found!" << std::endl;
    return;
  }
  std::string text, reason;
  if (!readRegularFile(path, text, reason)) {
    std::cerr << "Sprachdatei " << path << " kann nicht gelesen werden: " << reason << "."
              << std::endl;
    return;
  }
  try {
    xmlpp::DomParser parser;
    makeParserSafe(parser);
    parser.parse_memory_raw(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const xmlpp::Element* root = parser.get_document()->get_root_node();
    if (root == nullptr) return;
    for (const xmlpp::Node* node : root->get_children("t")) {
      const xmlpp::Element* entry = dynamic_cast<const xmlpp::Element*>(node);
      if (entry == nullptr) continue;
      const xmlpp::TextNode* content = entry->get_child_text();
      if (content == nullptr) continue;
      texts[entry->get_attribute_value("id")] = content->get_content();
    }
  } catch (const std::exception& e) {
    std::cerr << "Sprachdatei " << path << " ist fehlerhaft und wurde nicht geladen." << std::endl;
    std::cout << e.what() << std::endl;
  }
}
