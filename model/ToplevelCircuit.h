// The circuit of one circuit file as a tab shows it, with the circuit's own settings.
#pragma once

#include "model/EditableCircuit.h"

class ToplevelCircuit : public EditableCircuit {
 public:
  ToplevelCircuit();
  ~ToplevelCircuit() override;

  void provideUiText(UiTextMap& map) override;
  // Nothing: the tab applies changed settings itself.
  void on_propertyChanged() override;
  // The whole file: the body, then the root "settings" over the defaults.
  bool loadFromDomDocument(xmlpp::Document* doc) override;

  Complex2* extra;  // the hidden group "extra" of the properties (tab clock and zoom)
};
