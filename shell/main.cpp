// Start-up and shutdown of the program, the setting declarations and the live settings that
// steer the simulation and the wire drawing.
#include <cstdint>
#include <iostream>
#include <limits>

#include <glib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "iow/IOWComponent.h"
#include "model/CircuitChild.h"
#include "shell/ExceptionReport.h"
#include "shell/LockFile.h"
#include "shell/MainWindow.h"
#include "shell/Recovery.h"
#include "shell/XErrorGuard.h"

namespace {

// Accepts names of six or more characters that do not start with a dot and end in ".lang":
// "de.lang" passes, but ".lang" and "de.lan" do not. The length check keeps the start offset of
// compare inside the name.
bool isLanguageFile(const std::string& name) {
  static const std::string ending = ".lang";
  return name.size() >= 6 && name[0] != '.' &&
         name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// Offers the data folder's language files, in the order the folder lists them.
void scanLanguages(SelectionValue2& lang) {
  std::cout << "Verfügbare Sprachen einlesen:" << std::endl;
  try {
    Glib::Dir dir(App::etc_lumox_path);
    for (Glib::DirIterator it = dir.begin(); it != dir.end(); ++it) {
      const std::string name = *it;
      if (!isLanguageFile(name)) continue;
      std::cout << name << std::endl;
      lang.options.push_back(name);
    }
  } catch (const Glib::Error&) {
    std::cerr << "Kann Sprachdateien nicht einlesen." << std::endl;
  }
  // The default is "de.lang" even when that file was not found or the folder could not be read.
  lang.value = "de.lang";
}

void setChoice(SelectionValue2& sel, std::vector<std::string> options, const std::string& value) {
  sel.options = std::move(options);
  sel.value = value;
}

// Lets the user confirm or change the work folder before anything is created in it.
void askWorkFolder() {
  Gtk::Dialog dialog("Lumox - Arbeitspfad", false, false);
  Gtk::VBox* box = dialog.get_vbox();
  box->set_spacing(5);
  Gtk::Label label("Kontrollieren Sie den Arbeitspfad:");
  Gtk::Entry entry;
  std::string current;
  bool ask = true;
  // Missing settings are thrown as strings; the dialog then opens with an empty path and the box
  // ticked.
  try {
    current = App::settings.get_string("home_lumox_path");
    ask = App::settings.get_bool("ask_path");
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
  entry.set_text(current);
  entry.set_activates_default(true);
  Gtk::CheckButton check("Beim Start nach Arbeitspfad fragen");
  check.set_active(ask);
  box->pack_start(label, Gtk::PACK_EXPAND_WIDGET, 0);
  box->pack_start(entry, Gtk::PACK_EXPAND_WIDGET, 0);
  box->pack_start(check, Gtk::PACK_EXPAND_WIDGET, 0);
  dialog.add_button("Weiter", Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  dialog.show_all_children();
  dialog.set_default_size(500, 100);
  const int response = dialog.run();
  dialog.hide();
  // Closing the dialog any other way leaves both settings as they were.
  if (response != Gtk::RESPONSE_OK) return;
  try {
    const std::string typed = entry.get_text();
    // The paths are worked out again only when the text changed, so pressing Weiter without
    // editing changes nothing but the ask flag.
    if (typed != current) {
      App::settings.set_string("home_lumox_path", typed);
      App::updatePaths();
    }
    App::settings.set_bool("ask_path", check.get_active());
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
}

void countStart() {
  // Null until declareSettings has made the intern group.
  if (App::m_pInternSettings == nullptr) return;
  try {
    const int n = App::m_pInternSettings->get_int("start_times");
    // The count may come from a hand-edited file.
    if (n < std::numeric_limits<int>::max())
      App::m_pInternSettings->set_int("start_times", n + 1);
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
}

// The folder that holds the program's files: the installed one unless it is missing or asks,
// through a file "no", to be passed over for the one beside the program. "../etc/lumox" is taken
// from the program's own folder, so that the program may be started from any folder.
std::string chooseDataFolder(const char* argv0) {
  if (DirectoryExists("/etc/lumox") && !FileExists("/etc/lumox/no")) return "/etc/lumox";
  std::string program;
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    program = exe;
    g_free(exe);
  } else if (argv0 != nullptr) {
    // Without /proc the name the program was started by serves.
    program = argv0;
  }
  // Neither source named the program, so the folder is taken relative to the current folder.
  if (program.empty()) return "../etc/lumox";
  // A relative name such as "bin/lumox" started from /home/u becomes /home/u/bin/lumox before the
  // folders are stripped.
  if (!Glib::path_is_absolute(program)) program = Glib::build_filename(Glib::get_current_dir(), program);
  // Two dirname steps go from the program file to the parent of its folder: /opt/lumox/bin/lumox
  // gives /opt/lumox/etc/lumox.
  return Glib::path_get_dirname(Glib::path_get_dirname(program)) + "/etc/lumox";
}

}  // namespace

void App::init(int argc, char** argv) {
#if !GLIB_CHECK_VERSION(2, 32, 0)
  if (!g_thread_supported()) g_thread_init(nullptr);
#endif
  // Lives on the stack for the whole of init, so the main loop run at its end happens inside this
  // toolkit instance.
  Gtk::Main kit(argc, argv, true);
  ExceptionReport::install();
  // Must come after Gtk::Main, because the guard needs the display the toolkit opened and passes
  // errors on to the toolkit's own handler.
  XErrorGuard::install();
  Glib::set_prgname("Lumox Schaltungssimulation");
  // The factory makes the I/O board component only once its library has registered it.
  IOWComponent::registerType();

  std::cout << "g_get_home_dir: " << Glib::get_home_dir() << std::endl;
  std::cout << "g_get_user_config_dir: " << Glib::get_user_config_dir() << std::endl;
  std::cout << "g_get_user_data_dir: " << Glib::get_user_data_dir() << std::endl;
  std::cout << "Linux Version" << std::endl;

  const std::string home = Glib::get_home_dir();
  // Set before declareSettings, because scanLanguages reads the language files from this folder.
  etc_lumox_path = chooseDataFolder(argc > 0 ? argv[0] : nullptr);
  system_lumox_path = home + "/" + "lumox";

  // The order matters: the declarations give every setting its type and default, loadSettings lays
  // the stored values over them, and only then are the live values and the language taken from
  // them.
  declareSettings();
  loadSettings();
  updateLiveSettings();
  try {
    loadLang(settings.get_selection("lang")->value);
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }

  bool ask = false;
  try {
    ask = settings.get_bool("ask_path");
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
  if (ask) askWorkFolder();
  countStart();

  std::cout << "etc_lumox_path: " << etc_lumox_path << std::endl;
  // Comes after the work-folder question, so the folder that is made is the one confirmed. A lock
  // file still there starts recovery, which does nothing more when another running program holds
  // the lock.
  ensureHomeDir();
  if (FileExists(LockFile::path())) Recovery::run();

  // GTK has taken its own options out of the command line by now.
  const std::string startCircuit = argc > 1 && argv[1] != nullptr ? argv[1] : "";
  fetchError("Beim Programmstart");

  try {
    // The window lives only inside this try. pWindow points at it while the loop runs and is
    // cleared afterwards, so updateLiveSettings never reaches a destroyed window.
    MainWindow window;
    pWindow = &window;
    window.show();
    window.openCircuit(startCircuit, "");
    updateLock();
    Gtk::Main::run(window);
  } catch (...) {
    ExceptionReport::reportCurrent();
  }
  pWindow = nullptr;
}

void App::end() {
  saveSettings();
  LockFile::removeOwn();
}

void App::declareSettings() {
  // m_pInternSettings is cleared together with the settings, so countStart cannot reach a group
  // from before the clear until intern is made again below.
  settings.clear();
  m_pInternSettings = nullptr;

  // The default work folder is system_lumox_path, so init must set that before calling this.
  settings.set_string("home_lumox_path", system_lumox_path);
  settings.set_bool("ask_path", true);
  settings.set_string("editor", "");
  settings.set_bool("update_msg", false);
  scanLanguages(*settings.set_selection("lang"));

  Complex2* palette = settings.set_complex("palette");
  palette->set_bool("function_component", false);
  palette->set_bool("ram_component", false);
  palette->set_bool("iow_component", false);

  Complex2* display = settings.set_complex("anzeige");
  // The order of the options matters: updateLiveSettings turns the chosen one into its index, 0
  // for "lumox" and 1 for "4590".
  setChoice(*display->set_selection("wiring"), {"lumox", "4590"}, "lumox");

  Complex2* simulation = settings.set_complex("simulation");
  setChoice(*simulation->set_selection("typ"), {"normal", "step"}, "normal");
  simulation->set_int("sim_timeout", 200);
  simulation->set_int("step_sim_steptime", 200);

  Complex2* recent = settings.set_complex("recent_projects");
  recent->visible = false;
  recent->acceptUnknown = true;

  Complex2* intern = settings.set_complex("intern");
  intern->visible = false;
  m_pInternSettings = intern;
  intern->set_int("start_times", 0);
  intern->set_string("current_version", "--");
  intern->set_bool("maximized", false);
}

void App::updateLiveSettings() {
  try {
    const SelectionValue2* wiring = settings.get_complex("anzeige")->get_selection("wiring");
    // A value that matches no option leaves wiringType at -1.
    int index = -1;
    for (size_t i = 0; i < wiring->options.size(); ++i) {
      if (wiring->options[i] == wiring->value) {
        index = static_cast<int>(i);
        break;
      }
    }
    wiringType = index;
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }

  try {
    const int timeout = settings.get_complex("simulation")->get_int("sim_timeout");
    // A sim_timeout of 200 becomes 200000. The product is formed in 64 bits, so a large stored
    // value does not overflow int first.
    CircuitChild::timeoutDelta = static_cast<long>(static_cast<std::int64_t>(timeout) * 1000);
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }

  try {
    Complex2* simulation = settings.get_complex("simulation");
    // The value is passed through saneStepTime and written back, so the setting shows the step
    // time actually used.
    const int steptime = MainWindow::saneStepTime(simulation->get_int("step_sim_steptime"));
    simulation->set_int("step_sim_steptime", steptime);
    // The timer restarts only on a change. During start-up pWindow is null, so only the static
    // value is set.
    if (steptime != CircuitChild::steptime) {
      CircuitChild::steptime = steptime;
      if (pWindow) {
        pWindow->stopStepTimer();
        pWindow->startStepTimer();
      }
    }
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }

  try {
    const std::string typ = settings.get_complex("simulation")->get_selection("typ")->value;
    if (typ == "step") {
      // simtyp 1 is step mode, which has its timer, and 0 is normal mode. The timer is started or
      // stopped only when the mode changes, so calling this again with the same setting does
      // nothing more.
      if (CircuitChild::simtyp != 1) {
        CircuitChild::simtyp = 1;
        if (pWindow) pWindow->startStepTimer();
      }
    } else if (CircuitChild::simtyp != 0) {
      CircuitChild::simtyp = 0;
      if (pWindow) pWindow->stopStepTimer();
    }
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
}
