/*
 * Turns a boolean term into gates in an editable circuit. readable parses the term, and flaw
 * checks that every operator has its operands and that the gate chain is not too deep. synth then
 * walks the tree: a leaf becomes an input pin, reused by name, and an operator becomes a gate
 * whose operand pins are linked to its inputs "a" and "b". Each gate's column comes from its layer
 * and its row from its rank within that layer. The root's pin drives output "y". The dialog keeps
 * asking until the term is readable or cancelled.
 */
#include "tools/LogicSynth.h"

#include <iostream>

#include <gtkmm/label.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "editor/CircuitTab.h"
#include "model/EditableCircuit.h"
#include "model/LogicParser.h"
#include "model/ToplevelCircuit.h"

namespace {

// x = 80·(depth − layer), y = 80·k + 10. For example, depth 3, layer 1 and rank 2 give x = 160 and
// y = 170.
const int kColumnStep = 80;
const int kRowStep = 80;
const int kTopMargin = 10;

// Only onto a free target of the same width; anything else is skipped.
void link(CircuitIO* source, CircuitIO* target) {
  // A null source, such as a failed operand, leaves the gate input open. A target that already has
  // a source is left alone, so each pin is driven at most once.
  if (!source || !target || target->source || target->width != source->width) return;
  source->targets.push_back(target);
  target->source = source;
}

// Any other operator maps to null, and _synth builds no gate for it.
const char* gateType(char op) {
  switch (op) {
    case LogicBin::opAND:
      return "and";
    case LogicBin::opXOR:
      return "xor";
    case LogicBin::opOR:
      return "or";
    case LogicBin::opNOT:
      return "not";
    default:
      return nullptr;
  }
}

// Why a parsed tree cannot become gates; empty when it can. Left chains are walked in a loop.
std::string flaw(const LogicBin& top) {
  // The loop follows left children, and only right children recurse, so a long left chain does not
  // deepen the stack.
  for (const LogicBin* n = &top; n; n = n->left) {
    if (n->op == 0) {
      // Only a part whose own parse failed is a leaf without a name.
      return n->name.empty() ? "Klammern nicht ausgeglichen" : "";
    }
    // "!" takes its operand from right, so a left child means something stood before it.
    if (n->op == LogicBin::opNOT) {
      if (!n->right) return "nach \"!\" fehlt ein Operand";
      if (n->left) return "vor \"!\" fehlt ein Operator";
    } else if (!n->left || !n->right) {
      return std::string("bei \"") + n->op + "\" fehlt ein Operand";
    }
    const std::string inner = flaw(*n->right);
    if (!inner.empty()) return inner;
  }
  return "";
}

}  // namespace

// Counts the operator nodes of that layer that come before target. A node of the layer counts 1
// and is not searched further. Leaves count 0. Otherwise the left side is searched by recursion
// and the right side by the loop, and the search stops as soon as found is set.
int _get_number_in_layer(LogicBin* cur, LogicBin* target, int layer, bool& found) {
  int count = 0;
  if (!cur) return 0;
  for (;;) {
    if (cur->op == 0) return count;
    if (cur == target) {
      found = true;
      return count;
    }
    if (cur->layer() == layer) return count + 1;
    const int r = _get_number_in_layer(cur->left, target, layer, found);
    if (found) return count + r;
    count += r;
    cur = cur->right;
    if (!cur) return count;
  }
}

// ---- building ----

bool LogicSynthBuilder::readable(const std::string& term) {
  std::string text = term;
  trim_inplace(text);
  if (text.empty()) {
    std::cerr << "Es wurde kein logischer Term eingegeben." << std::endl;
    return false;
  }
  // An unnamed root without a parent. parse fills it from the text.
  std::string none;
  LogicBin tree(none, nullptr);
  std::string reason;
  // A failed parse has no tree for flaw to inspect, so it gets its own reason.
  if (!tree.parse(text)) {
    reason = "Klammern nicht ausgeglichen oder zu tief verschachtelt";
  } else {
    reason = flaw(tree);
    // Each gate of the longest path takes its share of the stack while it is built.
    if (reason.empty() && tree.depth() > LogicBin::maxDepth)
      reason = "mehr als " + std::to_string(LogicBin::maxDepth) +
               " Gatter hintereinander sind für die Synthese zu viele";
  }
  if (reason.empty()) return true;
  // The reason goes to std::cerr together with the term, and the caller sees only false.
  std::cerr << LogicBin::parseErrorText(term, reason) << std::endl;
  return false;
}

bool LogicSynthBuilder::build(EditableCircuit& circuit, std::string term) {
  if (!readable(term)) return false;
  LogicBin tree(term, nullptr);
  synth(circuit, tree);
  return true;
}

void LogicSynthBuilder::synth(EditableCircuit& circuit, LogicBin& top) {
  // depth must be set before the walk, because every gate's column is computed from it.
  depth = top.depth();
  CircuitIO* p = _synth(circuit, top);
  // An existing "y" is reused. link skips it if it is already driven or is not as wide as the
  // root's pin.
  CircuitIO* y = circuit.getOutput("y");
  if (!y) y = circuit.addOut("y", 1, "");
  link(p, y);
}

CircuitIO* LogicSynthBuilder::_synth(EditableCircuit& circuit, LogicBin& node) {
  if (node.op == 0) {
    // Inputs are looked up by name, so a variable used several times drives all its gates from one
    // pin.
    CircuitIO* p = circuit.getInput(node.name);
    if (p) return p;
    // A pin whose name the circuit file cannot hold would lose its links when saved and read
    // back; its gate input stays open instead.
    if (!node.name.empty() && !EditableCircuit::isStorablePinName(node.name)) {
      std::cerr << "Die Variable \"" << node.name
                << "\" kann nicht als Eingang angelegt werden: Punkte und Steuerzeichen sind in "
                   "Anschlussnamen nicht erlaubt."
                << std::endl;
      return nullptr;
    }
    return circuit.addIn(node.name, 1, "", 0);
  }

  const char* type = gateType(node.op);
  if (!type) return nullptr;

  const int layer = node.layer();
  // Ranks are counted from the root, so the walk first climbs there.
  LogicBin* top = &node;
  while (top->parent) top = top->parent;
  bool found = false;
  const int k = _get_number_in_layer(top, &node, layer, found);
  const int x = kColumnStep * (depth - layer);
  const int y = kRowStep * k + kTopMargin;

  CircuitChild* gate = circuit.addComponent(type, "", x, y);
  // Without a gate, this node's operands are not built either.
  if (!gate) return nullptr;
  CircuitIO* p = gate->getOutput("x");

  if (node.op == LogicBin::opNOT) {
    if (node.right) link(_synth(circuit, *node.right), gate->getInput("a"));
    return p;
  }
  // The left operand is built before the right, so new input pins are created in the order their
  // variables first appear, reading left first.
  CircuitIO* a = node.left ? _synth(circuit, *node.left) : nullptr;
  CircuitIO* b = node.right ? _synth(circuit, *node.right) : nullptr;
  link(a, gate->getInput("a"));
  link(b, gate->getInput("b"));
  return p;
}

// ---- dialog ----

LogicSynth::LogicSynth(Gtk::Window& parent)
    : Gtk::Dialog("Schaltungs-Synthese [BETA]", parent, true, true),
      normalFormCheck("Als disjunktiven Normalform minimieren.", false) {
  add_button("Ok", Gtk::RESPONSE_OK);
  add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
  Gtk::VBox* content = get_vbox();
  content->set_spacing(5);
  set_border_width(10);

  Gtk::Label* help = Gtk::manage(new Gtk::Label());
  help->set_use_markup(true);
  help->set_markup(
      "<big>Schaltungs-Synthese BETA</big>\n"
      "\n"
      "<i>Der unten angegebene Term wird analysiert und eine entsprechende\n"
      "Schaltung wird entworfen.</i>\n"
      "\n"
      "Verwenden Sie diese logischen Operatoren:\n"
      "\tor:\t\t|\n"
      "\tand:\t&amp;\n"
      "\txor:\t\t^\n"
      "\tnot:\t\t!\n"
      "Die Variablen, die Sie verwenden, werden automatisch als Eingänge\n"
      "angelegt. Der Ausgang wird y heißen.\n"
      "\n"
      "Geben Sie einen logischen (boolschen) Term ein:");
  content->pack_start(*help, Gtk::PACK_EXPAND_WIDGET);
  content->pack_start(termEntry, Gtk::PACK_EXPAND_WIDGET);
  // Enter in the entry triggers the default response, Ok.
  termEntry.set_activates_default(true);
  set_default_response(Gtk::RESPONSE_OK);
  content->pack_start(normalFormCheck, Gtk::PACK_EXPAND_WIDGET);
  // The check box cannot be changed, and its state is never read.
  normalFormCheck.set_sensitive(false);
  show_all();
}

int LogicSynth::run() {
  for (;;) {
    const int response = Gtk::Dialog::run();
    // Cancel, or Ok with a readable term, ends the loop. Otherwise the error is shown and the
    // dialog runs again with the entry's text kept.
    if (response != Gtk::RESPONSE_OK || readable(termEntry.get_text().raw())) return response;
    App::fetchError("Bei der Schaltungs-Synthese", *this);
  }
}

bool LogicSynth::execute(EditableCircuit& circuit) {
  return build(circuit, termEntry.get_text().raw());
}

bool LogicSynth::executeInTab(CircuitTab& tab) {
  // A failed build returns before the undo history is touched.
  if (!execute(*tab.shownCircuit)) return false;
  tab.circuit->update();
  tab.undoManager.clear();
  tab.bookUndoStep("Neue Schaltung");
  tab.changed(true);
  tab.updateAll();
  return true;
}
