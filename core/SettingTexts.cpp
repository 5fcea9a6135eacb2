// Labels and help texts of the program settings.
#include <string>

#include "core/App.h"
#include "core/PropertyDialog2.h"

namespace {

// One settings entry: the key path that the property dialog knows it by, with the label and help
// text still untranslated.
struct SettingText {
  const char* key;
  const char* label;
  const char* help;
};

// "/step_sim" belongs to no setting; its texts are offered all the same.
const SettingText settingTexts[] = {
    {"/home_lumox_path", "Lumox-Pfad", "Pfad für Schaltungen und Projekte."},
    {"/lang", "Sprache", "Sprachdatei wählen."},
    {"/ask_path", "Pfad erfragen", "Beim Start nach dem Lumox-Pfad fragen."},
    {"/editor", "Texteditor", "Programm, das als externer Texteditor verwendet wird."},
    {"/step_sim", "Schritt-Sim.", "Schrittweise Simulation verwenden."},
    {"/update_msg", "Online-Benachrichtigungen",
     "Benachrichtigungen über Neuigkeiten aus dem Internet laden."},
    {"/simulation", "Simulation", ""},
    {"/simulation/sim_timeout", "Timeout (ms)", "Timeout in ms für die Normal-Simluation."},
    {"/simulation/typ", "Simulation", "Art der Schaltungs-Simulation."},
    {"/simulation/step_sim_steptime", "Step-Zeit (ms)", "Zeitintervalle für Step-Simulation."},
    {"/palette", "Komponentenpalette", ""},
    {"/palette/function_component", "Funktionskomponente", "Funktionskomponente anzeigen"},
    {"/palette/ram_component", "RAM-Komponente", "RAM-Komponente anzeigen"},
    {"/palette/iow_component", "IOW-Komponente", "IO-Warrior-Komponente anzeigen"},
    {"/anzeige", "Anzeige", ""},
    {"/anzeige/wiring", "Verdrahtung", "Aussehen der Verbindungen."},
};

}  // namespace

// Registers a translated label and help pair on the dialog for each entry, in table order; keys
// nest by slash, so "/simulation/typ" sits under the group key "/simulation".
void App::provideUiText(PropertyDialog2& dialog) {
  for (const SettingText& entry : settingTexts) {
    // An empty help text stays empty instead of going through App::t, so group keys such as
    // "/palette" or "/anzeige" get a label but no help.
    const std::string help = entry.help[0] == '\0' ? std::string() : App::t(entry.help);
    const std::string label = App::t(entry.label);
    dialog.setUiText(entry.key, std::make_pair(label, help));
  }
}
