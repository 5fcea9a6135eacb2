// Setting declarations and the live settings that steer the simulation and the wire drawing.
#include <cstdint>
#include <iostream>

#include <glibmm/fileutils.h>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "shell/MainWindow.h"

namespace {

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
  lang.value = "de.lang";
}

void setChoice(SelectionValue2& sel, std::vector<std::string> options, const std::string& value) {
  sel.options = std::move(options);
  sel.value = value;
}

}  // namespace

void App::declareSettings() {
  settings.clear();
  m_pInternSettings = nullptr;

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
    CircuitChild::timeoutDelta = static_cast<long>(static_cast<std::int64_t>(timeout) * 1000);
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }

  try {
    int steptime = settings.get_complex("simulation")->get_int("step_sim_steptime");
    // A timer without interval would keep the main loop busy.
    if (steptime < 1) steptime = 1;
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
