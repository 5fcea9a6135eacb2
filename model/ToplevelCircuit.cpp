/*
 * Sets up a top-level circuit's own settings and loads a whole circuit file. The constructor
 * replaces the inherited properties with a description, a background-image group "plan" and a
 * group "extra" for clock and zoom, and keeps a pointer to "extra". provideUiText labels the
 * description and plan entries. loadFromDomDocument reads the circuit body first and then the
 * stored settings over these defaults.
 */
#include "model/ToplevelCircuit.h"

#include <iostream>

#include <libxml++/document.h>
#include <libxml++/nodes/element.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "model/CircuitFileFormat.h"

ToplevelCircuit::ToplevelCircuit() : EditableCircuit("- unbenannt -", nullptr) {
  // Clearing first drops any properties set by the base constructor, so only the entries below
  // exist.
  properties.clear();
  properties.set_string("description", "");
  Complex2* plan = properties.set_complex("plan");
  plan->set_bool("show", false);
  plan->set_bool("over", false);
  plan->set_double("alpha", 0.2);
  plan->set_double("scale", 1.0);
  plan->set_string("file", "");
  plan->set_int("x", 0);
  plan->set_int("y", 0);
  extra = properties.set_complex("extra");
  // Marked not visible; provideUiText gives it and its entries no texts.
  extra->visible = false;
  extra->set_int("clock_intervall", 1000);
  extra->set_string("clock_input", "");
  extra->set_bool("clock_active", false);
  extra->set_double("zoom", 1.0);
}

ToplevelCircuit::~ToplevelCircuit() = default;

// The base provideUiText is not called, so only these keys get texts.
void ToplevelCircuit::provideUiText(UiTextMap& map) {
  auto put = [&map](const char* key, const std::string& label, const std::string& help) {
    map[key] = std::make_pair(label, help);
  };
  put("/description", App::t("Beschreibung"), App::t("Eine Beschreibung dieser Schaltung."));
  put("/plan", App::t("Hintergrund"), App::t("Ein Hintergrundbild einstellen."));
  put("/plan/show", App::t("Anzeigen"), App::t("Soll das Hintergrundbild angezeigt werden?"));
  put("/plan/over", App::t("Drüberliegend"),
      App::t("Soll das Hintergrundbild über der Schaltung angezeigt werden?"));
  put("/plan/alpha", App::t("Tranzparenz"),
      App::t("Tranzparenz des Hintergrundbildes:") + " 0.0 .. 1.0.");
  put("/plan/scale", App::t("Skalierung"),
      App::t("Skalierungsfaktor des Bildes: Zum Vergrößern oder Verkleinern."));
  put("/plan/file", App::t("Dateiname"),
      App::t("Der Pfad zur Bild-Datei (relativ zu ") + App::plan_path + ").");
  put("/plan/x", App::t("Position (x)"), App::t("Position der linken oberen Ecke des Bildes."));
  put("/plan/y", App::t("Position (y)"), App::t("Position der linken oberen Ecke des Bildes."));
}

void ToplevelCircuit::on_propertyChanged() {}

bool ToplevelCircuit::loadFromDomDocument(xmlpp::Document* doc) {
  xmlpp::Element* root = doc ? doc->get_root_node() : nullptr;
  // Loading fails and nothing is read when the document, its root, the "circuit" element or the
  // "settings" element is missing. All of them are checked before anything is loaded.
  if (!root) return false;
  xmlpp::Element* body = getFirstElement(root, "circuit");
  if (!body) return false;
  xmlpp::Element* settings = getFirstElement(root, "settings");
  if (!settings) return false;
  // The scope is built from the file's version before the body and settings are read, and ends
  // when the function returns.
  PropertyFormScope form(circuitFileVersion(root));
  loadXml(body);
  // A settings error thrown as a string is printed to stderr, and loading still reports success
  // with the body already loaded.
  try {
    properties.read_xml(settings);
  } catch (const std::string& text) {
    std::cerr << "Beim Laden der Einstellungen für " << name << ": " << text << std::endl;
  }
  return true;
}
