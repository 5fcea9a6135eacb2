// App's static data, folders, the settings file and the recent projects list.
#include "core/App.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <sstream>
#include <utility>

#include <glib.h>
#include <glib/gstdio.h>
#include <giomm/error.h>
#include <giomm/file.h>
#include <giomm/init.h>
#include <libxml++/document.h>
#include <libxml++/exceptions/parse_error.h>
#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>

#include "core/Helpers.h"

// Defines the storage for App's static members and implements folder setup, the settings file, the
// recent-projects list and template copying. loadSettings parses the XML settings file into
// App::settings and always ends with updatePaths, so the work, circuit and picture folders follow
// whatever the file held or fall back to the per-user folder. ensureHomeDir uses those paths, so
// it must run after updatePaths. Recent projects live in the settings group "recent_projects" as
// string entries "rp_0", "rp_1" and so on, oldest first. getRecentProjects reads that sequence,
// while adding or removing an entry rebuilds and renumbers the whole group.
std::string App::home_lumox_path;
std::string App::cir_path;
std::string App::plan_path;
std::string App::etc_lumox_path = "/etc/lumox";
std::string App::system_lumox_path;
std::string App::version = "4.1";
std::string App::name = "Lumox";
Complex2 App::settings;
std::set<std::string> App::missingComponents;
std::ostringstream App::err_os;
std::map<std::string, std::string> App::texts;
std::string App::m_ClipboardStore;
Complex2* App::m_pInternSettings;
MainWindow* App::pWindow;
Gtk::Window* App::pDialogParent;
int App::wiringType;
const char App::target_string[] = "UTF8_STRING";

namespace {

const char kSettingsFile[] = "/.settings.xml";
const char kRecentGroup[] = "recent_projects";

// Makes one folder (no parents) and says so on standard output; false when it could not be made.
bool makeFolder(const std::string& path) {
  // Mode 0711 gives the owner full access and lets others only pass through the folder; the call
  // fails when the folder already exists or its parent is missing.
  if (g_mkdir(path.c_str(), 0711) != 0) return false;
  std::cout << path << " erstellt." << std::endl;
  return true;
}

void makeTemplateFolder(const std::string& path, const std::string& templ) {
  // An existing folder is left alone, so templates are copied only into a folder made just now and
  // user files are never overwritten.
  if (DirectoryExists(path.c_str())) return;
  if (!makeFolder(path)) return;
  try {
    // copyFiles reports failures for single files itself; this catch only covers exceptions that
    // escape it.
    copyFiles(App::etc_lumox_path + "/" + templ, path);
  } catch (...) {
    std::cout << "Kopieren des Inhalts fehlgeschlagen." << std::endl;
  }
}

// The leading number of a version attribute; 1 when there is none.
long leadingNumber(const std::string& text) {
  // The classic locale keeps digit grouping out of the parse: "2.5" gives 2, "3abc" gives 3, while
  // "" or "abc" gives 1.
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  long n = 0;
  if (!(in >> n)) return 1;
  return n;
}

// The recent-project entries "rp_" + number that hold text, ordered by their number.
std::vector<std::string> collectRecent(const Complex2& group) {
  std::vector<std::pair<unsigned long, std::string>> found;
  for (const auto& entry : group) {
    const std::string& key = entry.first;
    if (key.size() < 4 || key.compare(0, 3, "rp_") != 0) continue;
    if (key.find_first_not_of("0123456789", 3) != std::string::npos) continue;
    // At most nine digits are allowed, so strtoul cannot overflow even a 32-bit unsigned long.
    // "rp_0012" is read as 12.
    if (key.size() > 12 || entry.second == nullptr ||
        entry.second->type != TypedBase::TYPE_STRING)
      continue;
    const PropValue2<std::string>* v = static_cast<const PropValue2<std::string>*>(entry.second);
    // An entry whose value is null still counts, as an empty path.
    found.emplace_back(std::strtoul(key.c_str() + 3, nullptr, 10), v->value ? *v->value : "");
  }
  // Entries with the same number, such as "rp_1" and "rp_01", keep the order the group yielded
  // them in.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> list;
  for (auto& f : found) list.push_back(std::move(f.second));
  return list;
}

// The recent-projects group of the settings; null when it is missing or not a group.
Complex2* recentGroup(Complex2& settings) {
  Complex2::iterator it = settings.find(kRecentGroup);
  if (it == settings.end() || it->second == nullptr || it->second->type != TypedBase::TYPE_COMPLEX)
    return nullptr;
  // The group is owned by the setting and is edited in place by the callers.
  return static_cast<PropValue2<Complex2>*>(it->second)->value;
}

// Rewrites the group as "rp_0" onwards, oldest first.
void storeRecent(Complex2& group, const std::vector<std::string>& list) {
  group.clear();
  // Renumbering closes gaps: entries "rp_2" and "rp_7" become "rp_0" and "rp_1".
  for (size_t i = 0; i < list.size(); ++i) group.set_string("rp_" + std::to_string(i), list[i]);
}

}  // namespace

void App::updatePaths() {
  std::string work;
  try {
    // A thrown string is printed; work then stays empty and the per-user folder is used.
    work = settings.get_string("home_lumox_path");
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
  home_lumox_path = work.empty() ? system_lumox_path : work;
  cir_path = home_lumox_path + "/cir";
  plan_path = home_lumox_path + "/plan";
}

void App::ensureHomeDir() {
  // makeFolder makes no parents, so the work folder must exist before its subfolders are made.
  if (!DirectoryExists(home_lumox_path.c_str())) makeFolder(home_lumox_path);
  makeTemplateFolder(plan_path, "plan");
  makeTemplateFolder(cir_path, "cir");
  makeTemplateFolder(home_lumox_path + "/tutorials", "tutorials");
  const std::string projects = home_lumox_path + "/projekte";
  if (!DirectoryExists(projects.c_str())) makeFolder(projects);
}

std::string App::getCirFilename(const std::string& name) { return cir_path + "/" + name + ".cir"; }

std::set<std::string> App::getMissingComponents() {
  std::set<std::string> result;
  // Swapping hands the collected names to the caller and empties the set, so each name is reported
  // once.
  result.swap(missingComponents);
  return result;
}

std::vector<std::string> App::getRecentProjects() {
  std::vector<std::string> list;
  const Complex2* group = recentGroup(settings);
  if (group == nullptr) return list;
  const size_t n = group->size();
  // Only an unbroken run from "rp_0" is read, and reading stops at the first missing or non-string
  // entry. With "rp_0" and "rp_2" present, only "rp_0" is returned.
  for (size_t i = 0; i < n; ++i) {
    Complex2::const_iterator e = group->find("rp_" + std::to_string(i));
    if (e == group->end() || e->second == nullptr || e->second->type != TypedBase::TYPE_STRING)
      break;
    const PropValue2<std::string>* v = static_cast<const PropValue2<std::string>*>(e->second);
    list.push_back(v->value ? *v->value : std::string());
  }
  return list;
}

void App::addToRecentProjects(const std::string& path) {
  Complex2* group = recentGroup(settings);
  if (group == nullptr) return;

  // A hand-edited group (gaps, other types, stray names) is rebuilt from the entries it holds.
  std::vector<std::string> list = collectRecent(*group);
  // tidy means every entry qualified and they are numbered contiguously from 0. Only then can a
  // path that is already newest leave the group untouched.
  const bool tidy = list.size() == group->size() && getRecentProjects().size() == list.size();
  if (tidy && !list.empty() && list.back() == path) return;

  if (list.empty() || list.back() != path) {
    while (list.size() >= 5) list.erase(list.begin());
    list.push_back(path);
  }
  storeRecent(*group, list);
}

void App::removeFromRecentProjects(const std::string& path) {
  Complex2* group = recentGroup(settings);
  if (group == nullptr) return;
  std::vector<std::string> list = collectRecent(*group);
  // Every equal entry is removed. The group is rewritten even when nothing matched, which
  // renumbers it.
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  storeRecent(*group, list);
}

bool App::saveSettings() {
  const std::string path = system_lumox_path + kSettingsFile;
  std::cout << "Speichere Einstellungen (" << path << ")..." << std::endl;

  xmlpp::Document doc;
  xmlpp::Element* root = doc.create_root_node("lumox");
  root->set_attribute("version", "2");
  const bool oldSaveNew = Complex2::saveNew;
  // The flag is forced for this write only and restored afterwards, also when write_xml throws a
  // string.
  Complex2::saveNew = true;
  try {
    settings.write_xml(root);
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
    std::cout << s << std::endl;
  }
  Complex2::saveNew = oldSaveNew;

  // The old file is replaced whole or not at all, and a missing one is never made empty first:
  // a start killed at any moment leaves either no settings file or a complete one.
  std::string reason;
  try {
    // Exceptions from formatting or writing become the reason and go into the same message as a
    // failed replace.
    if (replaceFile(path, doc.write_to_string_formatted("UTF-8").raw(), reason)) return true;
  } catch (const std::exception& e) {
    reason = e.what();
  }
  std::cerr << "Konnte Einstellungen nicht schreiben: " << path << ": " << reason << "."
            << std::endl;
  return false;
}

bool App::loadSettings() {
  const std::string path = system_lumox_path + kSettingsFile;
  std::cout << "Lade Einstellungen (" << path << ")..." << std::endl;
  std::string text, reason;
  // A missing file is not an error; the defaults stay and the paths are still derived.
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    std::cout << "Konnte Einstellungen nicht lesen. Das ist beim ersten Programmstart i.O."
              << std::endl;
  } else if (!readRegularFile(path, text, reason)) {
    std::cerr << "Einstellungsdatei " << path << " kann nicht gelesen werden: " << reason << "."
              << std::endl;
  } else {
    try {
      xmlpp::DomParser parser;
      makeParserSafe(parser);
      parser.parse_memory_raw(reinterpret_cast<const unsigned char*>(text.data()), text.size());
      const xmlpp::Element* root = parser.get_document()->get_root_node();
      // A document without a root is turned into a parse error, so it takes the same catch as a
      // broken file.
      if (root == nullptr) throw xmlpp::parse_error("no root element");
      Complex2::loadNew = leadingNumber(root->get_attribute_value("version")) > 1;
      settings.read_xml(root);
    } catch (const std::string& s) {
      std::cerr << s << std::endl;
      std::cout << s << std::endl;
    } catch (const std::exception& e) {
      std::cerr << "Einstellungsdatei " << path << " ist fehlerhaft und wurde nicht gelesen."
                << std::endl;
      std::cout << e.what() << std::endl;
    }
    // The load flag is reset on every path through the parse, so later reads are not affected.
    Complex2::loadNew = false;
  }
  // Paths are derived even after a failed read, which is why the result is always true.
  updatePaths();
  return true;
}

bool copyFiles(const std::string& from, const std::string& to) {
  // Gio must be initialised before any Gio::File call, since this may run before the application
  // has done so.
  Gio::init();
  Glib::RefPtr<Gio::FileEnumerator> entries;
  try {
    entries = Gio::File::create_for_path(from)->enumerate_children("standard::name");
  } catch (const Glib::Error& e) {
    std::cout << "FileEnumerator: " << from << "-->" << to << std::endl
              << e.what().raw() << std::endl;
    return false;
  }
  try {
    for (;;) {
      // next_file returns an empty pointer at the end of the listing.
      Glib::RefPtr<Gio::FileInfo> info = entries->next_file();
      if (!info) break;
      const std::string name = info->get_name();
      const std::string src = from + "/" + name;
      const std::string dst = to + "/" + name;
      std::cout << " copy " << name;
      try {
        // Existing targets are overwritten. A subfolder fails with WOULD_RECURSE, is reported and
        // skipped, and the loop goes on with the next entry.
        Gio::File::create_for_path(src)->copy(
            Gio::File::create_for_path(dst),
            Gio::FILE_COPY_OVERWRITE | Gio::FILE_COPY_TARGET_DEFAULT_PERMS);
        std::cout << " OK" << std::endl;
      } catch (const Glib::Error& e) {
        std::cout << " fail." << std::endl;
        if (e.domain() == G_IO_ERROR && e.code() == G_IO_ERROR_WOULD_RECURSE)
          std::cout << src << "-->" << dst << " muss rekursiv kopiert werden. NYI." << std::endl;
        else
          std::cout << "2 " << src << "-->" << dst << std::endl
                    << e.what().raw() << std::endl;
      } catch (...) {
        std::cout << "Exception in g_file_copy" << std::endl;
      }
    }
  } catch (const Glib::Error& e) {
    // An error while listing ends the loop, but the function still returns true.
    std::cout << "FileEnumerator: " << from << "-->" << to << std::endl
              << e.what().raw() << std::endl;
  }
  try {
    // An error while closing the listing is ignored, since the copies are already done.
    entries->close();
  } catch (const Glib::Error&) {
  }
  return true;
}
