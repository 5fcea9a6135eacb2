// Builds a circuit of gates from a boolean term, and the dialog that asks for the term.
#pragma once

#include <string>

#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>

class CircuitIO;
class CircuitTab;
class EditableCircuit;
class LogicBin;

// Operator nodes of the given layer that come before target in a left-to-right walk from cur;
// found is set once target has been met.
int _get_number_in_layer(LogicBin* cur, LogicBin* target, int layer, bool& found);

// The building itself, kept apart from the dialog so that it runs without a display.
class LogicSynthBuilder {
 public:
  virtual ~LogicSynthBuilder() = default;

  // Parses term and builds it into circuit; false, with a line and nothing built, when the
  // term cannot be read (see readable).
  bool build(EditableCircuit& circuit, std::string term);
  // True when term parses and every operator has its operands; otherwise a line says why.
  static bool readable(const std::string& term);
  // The whole term, linked to the circuit's output "y".
  void synth(EditableCircuit& circuit, LogicBin& top);
  // One node with its operands; the pin that carries the node's value, or null.
  CircuitIO* _synth(EditableCircuit& circuit, LogicBin& node);

  int depth = 0;  // of the whole term; places the columns
};

class LogicSynth : public Gtk::Dialog, public LogicSynthBuilder {
 public:
  explicit LogicSynth(Gtk::Window& parent);

  // Ok with a term that cannot be read shows why and asks again; Enter in the entry is Ok.
  int run();
  // Builds the entry's term into circuit; false when it cannot be read.
  bool execute(EditableCircuit& circuit);
  // Builds the term into the tab's shown circuit, simulates it once and makes the result the
  // start of the tab's undo history, so that an Undo cannot take the gates away again; the
  // tab is then marked changed and refreshed. A term that cannot be read changes nothing.
  bool executeInTab(CircuitTab& tab);

  Gtk::Entry termEntry;
  Gtk::CheckButton normalFormCheck;  // offered, never read
};
