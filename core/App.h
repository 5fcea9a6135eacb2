// Program-wide static services: folders, settings, translation, error collection, dialogs.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Complex2.h"

namespace Gtk {
class Window;
class SelectionData;
}  // namespace Gtk

class MainWindow;
class PropertyDialog2;

class App {
 public:
  App() = delete;

  // Folders and names.
  static std::string home_lumox_path;    // work folder
  static std::string cir_path;           // current circuit folder
  static std::string plan_path;          // current background-picture folder
  static std::string etc_lumox_path;     // read-only data folder
  static std::string system_lumox_path;  // per-user folder, holds the settings file
  static std::string version;
  static std::string name;

  static Complex2 settings;
  static std::set<std::string> missingComponents;
  // Everything written to std::cerr is collected here for the whole run.
  static std::ostringstream err_os;
  // German text to translation.
  static std::map<std::string, std::string> texts;
  static std::string m_ClipboardStore;
  static Complex2* m_pInternSettings;
  static MainWindow* pWindow;
  // The main window as the parent of dialogs, set with it by the shell (core cannot see its type).
  static Gtk::Window* pDialogParent;
  static int wiringType;
  static const char target_string[];

  // Folders, settings file, recent projects.
  static void updatePaths();
  static void ensureHomeDir();
  static std::string getCirFilename(const std::string& name);
  static std::set<std::string> getMissingComponents();
  static std::vector<std::string> getRecentProjects();
  static void addToRecentProjects(const std::string& path);
  // Drops every entry equal to path.
  static void removeFromRecentProjects(const std::string& path);
  static bool saveSettings();
  static bool loadSettings();

  // Translation. Returned by value: the text handed in may be a temporary.
  static std::string t(const std::string& text);
  static void loadLang(const std::string& file);
  static void provideUiText(PropertyDialog2& dialog);

  // Error collection and message dialogs; title, text and detail are Pango markup.
  static std::string getErrString(bool clear);
  static void fetchError(const std::string& title);
  static void fetchError(const std::string& title, Gtk::Window& parent);
  static void error(const std::string& title, const std::string& text, const std::string& detail,
                    Gtk::Window* parent);
  static void error(const std::string& title, const std::string& text, const std::string& detail,
                    Gtk::Window& parent);
  static void message(const std::string& title, const std::string& text, const std::string& detail,
                      Gtk::Window& parent);
  static bool question(const std::string& title, const std::string& text,
                       const std::string& detail, Gtk::Window& parent);
  static bool question(const std::string& title, const std::string& text,
                       const std::string& detail);
  // The markup every message dialog shows.
  static std::string dialogMarkup(const std::string& title, const std::string& text,
                                  const std::string& detail);

  // Clipboard callbacks for the stored clipboard text.
  static void on_clipboard_get(Gtk::SelectionData& data, unsigned int info);
  static void on_clipboard_clear();

  // Starts program (split by shell quoting rules, never run by a shell) with argument appended;
  // 0 when started.
  static int startProgramm(std::string& program, std::string& argument);

  // Start-up, shutdown and live settings of the application shell.
  static void init(int argc, char** argv);
  static void end();
  static void declareSettings();
  static void updateLiveSettings();
  static void updateLock();
};

// Copies every file directly inside folder from into folder to; false when from cannot be listed.
bool copyFiles(const std::string& from, const std::string& to);
