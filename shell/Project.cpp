/*
 * Keeps a project's folder, file name and name, and reads and writes its XML project file: a root
 * with a "name" element, a "tabs" list of "tab" elements (id attribute, circuit file name as
 * text), and optionally a "process" attribute and a "kept" list. loadProjectFile parses the file
 * into m_Parser, and the tab, process and kept getters all read that parsed document. A successful
 * save parses the written text back into it, so the getters reflect the last load or save. A
 * failed load sets m_LoadFailed, which refuses every save until a later load succeeds.
 * importToProject copies a circuit and the sub-circuit files its loading reports missing.
 */
#include "shell/Project.h"

#include <cctype>
#include <iostream>
#include <set>

#include <glib/gstdio.h>
#include <giomm/error.h>
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/markup.h>
#include <glibmm/miscutils.h>
#include <libxml++/document.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/node.h>
#include <libxml++/nodes/textnode.h>
#include <libxml++/parsers/domparser.h>
#include <libxml/tree.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "core/NameCheck.h"
#include "editor/CircuitTab.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"

namespace {

// Leading blanks skipped, then digits up to the first other character; no digits give 0.
std::uint64_t readId(const std::string& text) {
  // Example: "  42x" gives 42.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  std::uint64_t id = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // Stops before id * 10 + digit would pass UINT64_MAX, keeping the value of the digits read so
    // far.
    if (id > (UINT64_MAX - digit) / 10) break;
    id = id * 10 + digit;
  }
  return id;
}

std::string textOf(const xmlpp::Element* element) {
  // A missing element or one without a text child gives an empty string.
  const xmlpp::TextNode* text = element ? element->get_child_text() : nullptr;
  return text ? std::string(text->get_content()) : std::string();
}

void makeFolder(const std::string& path) {
  // 0711 gives the owner full access and others only passage through the folder. A failing mkdir
  // is not reported here.
  if (!DirectoryExists(path.c_str())) g_mkdir(path.c_str(), 0711);
}

}  // namespace

Project::Project(const std::string& path, bool load)
    : m_Filename(Glib::path_get_basename(path)),
      m_Dir(Glib::path_get_dirname(path)),
      m_LoadFailed(false) {
  // The result is not returned. A failure stays in m_LoadFailed and blocks saving over the file.
  if (load && !path.empty()) loadProjectFile();
}

Project::~Project() = default;

void Project::setName(const std::string& name) { m_Name = name; }
const std::string& Project::getName() { return m_Name; }
void Project::setFilename(const std::string& name) { m_Filename = name; }
const std::string& Project::getFilename() { return m_Filename; }
void Project::setDir(const std::string& dir) { m_Dir = dir; }
const std::string& Project::getDir() { return m_Dir; }
std::string Project::getProjectFolderPath() { return m_Dir; }
std::string Project::getProjectFilePath() { return m_Dir + "/" + m_Filename; }
void Project::setProcess(const std::string& process) { m_Process = process; }

bool Project::loadProjectFile() {
  const std::string path = getProjectFilePath();
  // Set before any check, so every early return below leaves the file protected from being
  // overwritten.
  m_LoadFailed = true;
  std::string text, why;
  if (!readRegularFile(path, text, why)) {
    std::cerr << "Die Projektdatei " << path << " kann nicht gelesen werden: " << why << "."
              << std::endl;
    return false;
  }
  try {
    makeParserSafe(m_Parser);
    QuietXmlErrors quiet;
    // Parses the bytes readRegularFile accepted rather than reopening the path, so the checked
    // content is what gets parsed.
    m_Parser.parse_memory_raw(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  } catch (const std::exception& e) {
    std::string reason = e.what();
    // Line breaks in the parser's message become spaces, so the report stays on one line.
    for (char& c : reason)
      if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "Die Projektdatei " << path << " kann nicht gelesen werden: " << reason
              << std::endl;
    return false;
  }
  xmlpp::Document* doc = m_Parser.get_document();
  xmlpp::Element* root = doc ? doc->get_root_node() : nullptr;
  xmlpp::Element* name = root ? getFirstElement(root, "name") : nullptr;
  // A document without a "name" element that getFirstElement finds under the root is not taken as
  // a project, whatever its root is called.
  if (name == nullptr) {
    std::cerr << "Die Datei " << path
              << " ist keine Projektdatei (es fehlt \"name\"); sie wird nicht überschrieben."
              << std::endl;
    return false;
  }
  m_LoadFailed = false;
  // An empty "name" element keeps whatever name was set before.
  if (name->get_child_text()) m_Name = textOf(name);
  return true;
}

namespace {

// The "tab" elements of the document in document order.
std::vector<xmlpp::Element*> tabElements(xmlpp::DomParser& parser) {
  std::vector<xmlpp::Element*> tabs;
  xmlpp::Document* doc = parser.get_document();
  xmlpp::Element* root = doc ? doc->get_root_node() : nullptr;
  xmlpp::Element* list = root ? getFirstElement(root, "tabs") : nullptr;
  if (list == nullptr) return tabs;
  for (xmlpp::Node* node : list->get_children("tab"))
    if (xmlpp::Element* e = dynamic_cast<xmlpp::Element*>(node)) tabs.push_back(e);
  return tabs;
}

}  // namespace

std::vector<std::uint64_t> Project::getOpenTabIds() {
  std::vector<std::uint64_t> ids;
  for (xmlpp::Element* tab : tabElements(m_Parser)) {
    // An id attribute that is absent or has no leading digits gives 0. Each id is also printed to
    // standard output.
    ids.push_back(readId(tab->get_attribute_value("id")));
    std::cout << ids.back() << std::endl;
  }
  return ids;
}

std::vector<std::string> Project::getOpenTabs() {
  std::vector<std::string> names;
  // Walks the same elements in the same order as getOpenTabIds, so Recovery::collect can pair the
  // two lists by index.
  for (xmlpp::Element* tab : tabElements(m_Parser)) names.push_back(textOf(tab));
  return names;
}

std::string Project::getProcess() {
  xmlpp::Document* doc = m_Parser.get_document();
  xmlpp::Element* root = doc ? doc->get_root_node() : nullptr;
  // Empty when nothing is parsed or the root has no "process" attribute.
  return root ? std::string(root->get_attribute_value("process")) : std::string();
}

void Project::setKept(const std::vector<KeptTab>& kept) { m_Kept = kept; }

std::vector<Project::KeptTab> Project::getKept() {
  xmlpp::Document* doc = m_Parser.get_document();
  return keptOf(doc ? doc->get_root_node() : nullptr);
}

std::vector<Project::KeptTab> Project::keptOf(const xmlpp::Element* root) {
  std::vector<KeptTab> kept;
  const xmlpp::Element* list =
      root ? getFirstElement(const_cast<xmlpp::Element*>(root), "kept") : nullptr;
  if (list == nullptr) return kept;
  // Children that are not elements are skipped. A missing id gives 0 and a missing project gives
  // an empty string.
  for (const xmlpp::Node* node : list->get_children("tab"))
    if (const xmlpp::Element* e = dynamic_cast<const xmlpp::Element*>(node))
      kept.push_back(
          KeptTab{readId(e->get_attribute_value("id")), e->get_attribute_value("project"), textOf(e)});
  return kept;
}

bool Project::saveProjectFile() {
  std::vector<Tab> tabs;
  if (App::pWindow) {
    for (CircuitTab* tab : App::pWindow->getOpenTabs()) {
      const std::string& file = tab->circuit ? tab->circuit->fileName : std::string();
      // A tab with no circuit, or with a circuit that has no file name yet, is recorded as ".".
      // Recovery reads this as a circuit that was never saved. Only the file's last component is
      // kept.
      tabs.push_back(Tab{tab->getTabId(), file.empty() ? "." : Glib::path_get_basename(file)});
    }
  }
  return saveProjectFile(tabs);
}

bool Project::saveProjectFile(const std::vector<Tab>& tabs) {
  // The "cir" and "plan" subfolders are made only when this call creates the project folder
  // itself. A failure is reported, and the save ends at the folder check further down.
  if (!DirectoryExists(m_Dir.c_str())) {
    if (g_mkdir(m_Dir.c_str(), 0711) != 0) {
      std::cerr << "Projekt-Ordner konnte nicht erstellt werden!" << std::endl;
    } else {
      makeFolder(m_Dir + "/cir");
      makeFolder(m_Dir + "/plan");
    }
  }
  const std::string path = getProjectFilePath();
  // Checked after the folder step, so a project whose file failed to load may still create its
  // folder, but never replaces the file.
  if (m_LoadFailed) {
    std::cerr << "Die Datei " << path << " wurde nicht als Projekt gelesen und wird nicht"
              << " überschrieben." << std::endl;
    return false;
  }

  std::string text;
  try {
    xmlpp::Document doc;
    xmlpp::Element* root = doc.create_root_node("LumoxProject");
    if (root == nullptr) return false;
    if (!m_Process.empty()) root->set_attribute("process", m_Process);
    xmlpp::Element* name = root->add_child("name");
    // The "name" element is written even when empty, because loadProjectFile needs it to accept
    // the file again.
    if (!m_Name.empty()) name->add_child_text(m_Name);
    // The text is the full path: folder, slash and file name.
    root->add_child("file")->add_child_text(path);
    xmlpp::Element* list = root->add_child("tabs");
    for (const Tab& tab : tabs) {
      xmlpp::Element* e = list->add_child("tab");
      e->set_attribute("id", std::to_string(tab.id));
      e->add_child_text(tab.name);
    }
    // The "kept" list is written only when setKept gave it entries.
    if (!m_Kept.empty()) {
      xmlpp::Element* kept = root->add_child("kept");
      for (const KeptTab& tab : m_Kept) {
        xmlpp::Element* e = kept->add_child("tab");
        e->set_attribute("id", std::to_string(tab.id));
        e->set_attribute("project", tab.project);
        e->add_child_text(tab.name);
      }
    }
    // No encoding named: the library then writes every character outside ASCII as a
    // character reference.
    xmlChar* buffer = nullptr;
    int length = 0;
    // The last argument asks the library to indent the output.
    xmlDocDumpFormatMemoryEnc(doc.cobj(), &buffer, &length, nullptr, 1);
    if (buffer == nullptr) return false;
    text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    xmlFree(buffer);
  } catch (const std::exception& e) {
    std::cerr << "Die Projektdatei " << path << " konnte nicht erzeugt werden: " << e.what()
              << std::endl;
    return false;
  }

  // A folder that could not be made has been reported already.
  if (!DirectoryExists(m_Dir.c_str())) return false;
  // Written beside the old file and renamed over it: a failed write leaves the old file whole.
  std::string reason;
  // Nothing is written when serialisation failed, because the catch above has already returned.
  if (!replaceFile(path, text, reason)) {
    std::cerr << "Die Projektdatei " << path << " konnte nicht geschrieben werden: " << reason
              << std::endl;
    return false;
  }
  try {
    // Reparsing makes getOpenTabs, getProcess and getKept read what was just written. A parse
    // error here is ignored, since the file on disk is already complete.
    m_Parser.parse_memory(text);
  } catch (const std::exception&) {
  }
  return true;
}

bool Project::save() {
  const bool ok = saveProjectFile();
  // Adds a general line to the specific report already printed by saveProjectFile.
  if (!ok) std::cerr << "Projekt konnte nicht gespeichert werden." << std::endl;
  return ok;
}

std::string Project::importCopy(const std::string& source) {
  // Gio must be initialised before Gio::File is used.
  Gio::init();
  // The copy keeps the source's last component and goes into App::cir_path. Without the overwrite
  // flag, an existing target makes the copy fail, and the old file stays.
  const std::string target = App::cir_path + "/" + Glib::path_get_basename(source);
  try {
    Gio::File::create_for_path(source)->copy(Gio::File::create_for_path(target),
                                             Gio::FILE_COPY_TARGET_DEFAULT_PERMS);
  } catch (const Glib::Error& e) {
    // The error's text goes back to the caller, which shows or collects it.
    return e.what().raw();
  }
  return std::string();
}

void Project::importToProject(const std::string& path) {
  const std::string folder = Glib::path_get_dirname(path);
  // Types missing from loads before the import are none of its business; they are put back.
  const std::set<std::string> earlier = App::getMissingComponents();

  // The starting file's type name, with ".cir" removed. For example, "/a/top.cir" gives "top", so
  // a sub-circuit that refers back to "top" is not queued again.
  std::string first = Glib::path_get_basename(path);
  if (first.size() > 4 && first.compare(first.size() - 4, 4, ".cir") == 0)
    first.resize(first.size() - 4);
  // Every type is tried once, so circuits that use one another and copies that fail end.
  std::set<std::string> tried{first};
  std::vector<std::string> refused;
  std::vector<std::string> failed;  // copies that failed without a window to show them
  std::vector<std::string> pending{path};
  // The pending list works as a stack. Each file is copied, then loaded into a throwaway circuit,
  // so that App's missing-component set names the sub-circuit types it needs.
  while (!pending.empty()) {
    const std::string file = pending.back();
    pending.pop_back();
    std::cout << "[" << m_Name << "] Import: " << file << std::endl;
    const std::string failure = importCopy(file);
    // With a window, each failure is shown at once. Without one, failures are printed after the
    // loop.
    if (!failure.empty()) {
      if (App::pWindow)
        App::message("Fehler", Glib::Markup::escape_text(failure), "", *App::pWindow);
      else
        failed.push_back(failure);
    }
    std::set<std::string> missing;
    {
      // The circuit exists only inside this scope and is destroyed before the next file is
      // handled.
      ToplevelCircuit circuit;
      circuit.loadFile(file);
      App::getErrString(true);
      missing = App::getMissingComponents();
    }
    // Depth first, each level in byte order.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      // A type name becomes part of a file path, so names that isPlainName rejects are never
      // turned into one. They are reported after the loop.
      if (!isPlainName(*it)) {
        refused.push_back(*it);
        continue;
      }
      if (tried.insert(*it).second) pending.push_back(folder + "/" + *it + ".cir");
    }
  }
  for (const std::string& text : failed) std::cerr << text << std::endl;
  for (const std::string& type : refused)
    std::cerr << "Der Komponententyp \"" << type
              << "\" ist kein einfacher Name; dazu wird keine Datei importiert." << std::endl;
  // Inserted back, so the set holds at least the types it held before the import.
  App::missingComponents.insert(earlier.begin(), earlier.end());
}
