// The edit commands of a circuit tab and its clipboard.
#include <iostream>
#include <locale>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtkmm/clipboard.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/stock.h>
#include <gtkmm/targetentry.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "core/PropertyDialog2.h"
#include "editor/CircuitTab.h"
#include "editor/ClipboardText.h"
#include "model/Components.h"
#include "model/ToplevelCircuit.h"
#include "editor/TabHost.h"

namespace {

// The window dialogs stand over: the main window, or else the window holding the tab.
Gtk::Window* dialogParent(CircuitTab& tab) {
  // Dialogs prefer the host's main window; without a host they fall back to the tab's toplevel,
  // which is null when that toplevel is not a Gtk::Window.
  if (TabHost* host = TabHost::get()) return &host->hostWindow();
  return dynamic_cast<Gtk::Window*>(tab.get_toplevel());
}

// Without any window to stand over, the message goes to standard error instead of a dialog.
void tellUser(CircuitTab& tab, const std::string& title, const std::string& text) {
  if (Gtk::Window* parent = dialogParent(tab))
    App::message(title, text, "", *parent);
  else
    std::cerr << title << ": " << text << std::endl;
}

// The pending errors are fetched under the given context, over a parent window when one exists.
void showErrors(CircuitTab& tab, const std::string& context) {
  if (Gtk::Window* parent = dialogParent(tab))
    App::fetchError(context, *parent);
  else
    App::fetchError(context);
}

// A modal question for one line of text: a label over a text field, Apply and Cancel.
class LineDialog : public Gtk::Dialog {
 public:
  // The parent may be null; the dialog is then shown without being transient for any window.
  LineDialog(Gtk::Window* parent, const std::string& title, const std::string& question,
             const std::string& text)
      : Gtk::Dialog(title, true), label(question) {
    if (parent) set_transient_for(*parent);
    get_vbox()->pack_start(label, Gtk::PACK_EXPAND_WIDGET);
    get_vbox()->pack_start(entry, Gtk::PACK_EXPAND_WIDGET);
    add_button(Gtk::Stock::APPLY, Gtk::RESPONSE_OK);
    add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    set_default_response(Gtk::RESPONSE_OK);
    // Enter in the field triggers the default response, so typing a value and pressing Enter
    // counts as Apply.
    entry.set_activates_default(true);
    entry.set_text(text);
    show_all_children();
  }

  Gtk::Label label;
  Gtk::Entry entry;
};

// A pin width as typed: 1 to 16, anything else (no number, 0, above 16) gives 1.
unsigned short typedPinWidth(std::string text) {
  // Surrounding blanks are dropped first, so "  12 " yields 12, while "17", "0", "12a" and "" all
  // yield 1.
  trim_inplace(text);
  // More than five digits can only exceed 0xffff, so such text is refused before the loop could
  // grow the value.
  if (text.empty() || text.size() > 5) return 1;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 1;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  // With at most five digits, v stays at or below 99999; values above 0xffff give 1 like any other
  // out-of-range width.
  if (v > 0xffff) return 1;
  return v >= 1 && v <= 16 ? static_cast<unsigned short>(v) : 1;
}

// The same link the canvas makes: only onto an undriven pin of the same width.
void link(CircuitIO* from, CircuitIO* to) {
  // A pin that already has a source is left untouched, so no pin ever ends up with two drivers.
  if (!from || !to || to->source || from->width != to->width) return;
  from->targets.push_back(to);
  to->source = from;
}

bool isChildOf(CircuitChild* e, CircuitContainer* c) {
  // The parent pointer and the parent's child list must both agree before the element counts as a
  // direct child.
  if (!e || !c || e->parent != c) return false;
  for (CircuitChild* child : c->children)
    if (child == e) return true;
  return false;
}

// Whether the pin drives wires on the canvas of the shown circuit: an own input or an element's
// output. The other pins receive.
bool drivesOnCanvas(CircuitIO* pin, CircuitContainer* shown) {
  // For example, an input of the shown circuit itself feeds wires inside it, just as an output of
  // one of its elements does.
  return pin->owner == shown ? pin->ioType == IO_INPUT : pin->ioType == IO_OUTPUT;
}

// The absolute wire point of a pin of the shown circuit or of one of its elements.
bool wirePoint(CircuitTab& tab, CircuitIO* pin, bool driving, long& x, long& y) {
  // Wire points exist only on the canvas currently shown; without its visual, or for a null pin,
  // the caller keeps its zeros.
  CircuitContainerVisual* shown = tab.widget.visual;
  if (!shown || !pin) return false;
  CircuitChildVisual* v = nullptr;
  if (pin->owner == tab.shownCircuit) {
    v = shown;
  } else if (isChildOf(pin->owner, tab.shownCircuit)) {
    bool created = false;
    // Asking for the element's visual may create it when it is missing.
    v = shown->adjoinVisual(pin->owner, created);
  }
  if (!v) return false;
  // The driving end uses the pin's from offsets and the receiving end its to offsets, both
  // relative to the visual's absolute position.
  x = static_cast<long>(v->absX) + (driving ? pin->fromX : pin->toX);
  y = static_cast<long>(v->absY) + (driving ? pin->fromY : pin->toY);
  // Outputs sit on the right edge: a visual at absX 100 with width 40 puts an output's point at
  // 140 plus its offset.
  if (pin->ioType == IO_OUTPUT) x += v->width;
  return true;
}

// Every subwindow whose element is e or lies inside it.
bool showsInside(TabSubwindow* window, CircuitChild* e) {
  // Walks from the window's element up through the parents, so a window on any nested element
  // inside e also matches.
  for (CircuitChild* c = window->child; c; c = c->parent)
    if (c == e) return true;
  return false;
}

void deselectAndEmit(CircuitWidget& widget) {
  widget.deselectAll();
  widget.on_selection_changed();
}

}  // namespace

// ---- selection ----

CircuitChild* CircuitTab::getSelectedObject() {
  // Only the front of the selection is reported, and null is returned once its element has gone.
  if (widget.selectedVisuals.empty()) return nullptr;
  CircuitChildVisual* front = widget.selectedVisuals.front();
  return front && front->elementAlive() ? front->getObj() : nullptr;
}

void CircuitTab::command_selectall() {
  // Clearing first keeps a repeated select-all from listing any visual twice.
  widget.deselectAll();
  if (widget.visual && shownCircuit) {
    for (CircuitChild* child : shownCircuit->children) {
      bool created = false;
      // Children that have no visual yet get one here, so they can be selected too.
      CircuitChildVisual* v = widget.visual->adjoinVisual(child, created);
      if (!v) continue;
      widget.selectedVisuals.push_back(v);
      v->selected = true;
    }
  }
  widget.on_selection_changed();
  updateAll();
}

// ---- delete ----

void CircuitTab::command_delete() {
  // With nothing selected, the command only recomputes the circuit and clears the selection,
  // without booking an undo step.
  if (widget.selectedVisuals.empty() && widget.selectedIOs.empty()) {
    circuit->update();
    deselectAndEmit(widget);
    updateAll();
    return;
  }

  // The lists are taken over and emptied first, so that nothing deleted below is read again.
  std::vector<CircuitChild*> elements;
  // The set drops duplicates and lets pins of elements about to go be skipped, since they vanish
  // together with their element.
  std::set<CircuitChild*> doomed;
  for (CircuitChildVisual* v : widget.selectedVisuals) {
    if (!v || !v->elementAlive()) continue;
    CircuitChild* e = v->getObj();
    if (!isChildOf(e, shownCircuit) || doomed.count(e)) continue;
    elements.push_back(e);
    doomed.insert(e);
  }
  std::vector<CircuitIO*> pins;
  for (CircuitIO* p : widget.selectedIOs)
    if (!doomed.count(p->owner)) pins.push_back(p);
  // Visuals of doomed elements are deleted below, so only the surviving ones have their flag reset
  // here.
  for (CircuitChildVisual* v : widget.selectedVisuals)
    if (v && v->elementAlive() && !doomed.count(v->getObj())) v->selected = false;
  widget.selectedVisuals.clear();
  widget.selectedIOs.clear();

  bool removed = false;
  for (CircuitChild* e : elements) {
    // Windows showing the element or anything nested inside it are closed before the element is
    // removed.
    for (auto it = subwindows.begin(); it != subwindows.end();) {
      TabSubwindow* window = *it;
      if (showsInside(window, e)) {
        it = subwindows.erase(it);
        window->hide();
        delete window;
      } else {
        ++it;
      }
    }
    if (widget.visual) {
      auto found = widget.visual->childVisuals.find(e);
      if (found != widget.visual->childVisuals.end()) {
        CircuitChildVisual* v = found->second;
        // The entry leaves the map before the visual is deleted, so the map never points at a
        // freed visual.
        widget.visual->childVisuals.erase(found);
        delete v;
      }
    }
    shownCircuit->removeComponent(e);
    removed = true;
  }

  std::vector<CircuitIO*> takenOut;
  for (CircuitIO* p : pins) {
    p->selected = false;
    // Only the shown circuit's own pins can be removed; a selected element pin is merely
    // deselected.
    if (p->owner != shownCircuit) continue;
    shownCircuit->removeIO(p);
    takenOut.push_back(p);
  }

  circuit->update();
  // Removed pins stay allocated until the circuit update has run, and are freed only afterwards.
  for (CircuitIO* p : takenOut) delete p;
  widget.on_selection_changed();

  // An undo step is booked only when an element or a pin actually went.
  if (removed || !takenOut.empty()) {
    bookUndoStep("Löschen");
    changed(true);
  }
  updateAll();
}

// ---- clipboard ----

bool CircuitTab::cloneSelectionVirtually(std::list<CircuitChild*>& elements,
                                         CircuitContainer& target) {
  std::cout << "Klone " << elements.size() << " Elemente.";
  // An empty list clones nothing and reports false, so the caller leaves the clipboard as it was.
  if (elements.empty()) return false;
  shownCircuit->clone(elements, target);
  std::cout << "Neu: " << target.children.size() << " Kinderlein" << std::endl;
  return true;
}

void CircuitTab::command_copy() {
  std::list<CircuitChild*> elements;
  // Only live elements lying directly in the shown circuit are copied.
  for (CircuitChildVisual* v : widget.selectedVisuals)
    if (v && v->elementAlive() && isChildOf(v->getObj(), shownCircuit))
      elements.push_back(v->getObj());
  if (elements.empty()) return;

  std::cout << "CircuitTab::command_copy [1]" << std::endl;
  // The clones live in a temporary container on the stack, and only their text form outlives this
  // call.
  CircuitContainer clip("vank_clipboard_container", nullptr, false);
  if (!cloneSelectionVirtually(elements, clip)) return;
  std::cout << "CircuitTab::command_copy [2]" << std::endl;
  App::m_ClipboardStore = ClipboardText::write(clip);
  std::cout << "- clipboard ----------------" << std::endl
            << App::m_ClipboardStore << std::endl
            << "----------------------------" << std::endl;

  std::vector<Gtk::TargetEntry> targets;
  // A single target, App::target_string, is offered, with App's get and clear handlers bound to
  // the clipboard.
  targets.push_back(Gtk::TargetEntry(App::target_string, Gtk::TargetFlags(0), 0));
  Gtk::Clipboard::get()->set(targets, sigc::ptr_fun(&App::on_clipboard_get),
                             sigc::ptr_fun(&App::on_clipboard_clear));
}

void CircuitTab::command_cut() {
  // The copy comes first, so the text is stored before the elements are deleted.
  command_copy();
  command_delete();
}

void CircuitTab::command_clone() {
  command_copy();
  // The paste is asynchronous, so the duplicates appear only once the clipboard's answer reaches
  // on_clipboard_received.
  command_paste();
}

void CircuitTab::command_paste() {
  // Bound to the page: an answer that comes after the page was closed reaches nobody.
  Gtk::Clipboard::get()->request_contents(
      App::target_string, sigc::mem_fun(*this, &CircuitTab::on_clipboard_received));
}

void CircuitTab::on_clipboard_received(const Gtk::SelectionData& data) {
  // Data offered under any other target is refused without touching the circuit.
  if (data.get_target() != App::target_string) {
    std::cerr << "on_clipboard_received, falsches target" << std::endl;
    return;
  }
  if (!shownCircuit || !widget.visual) return;

  const ClipboardText::ReadResult result =
      ClipboardText::read(data.get_data_as_string(), *shownCircuit);
  if (result == ClipboardText::READ_NOT_XML) {
    std::cerr << "Im Clipboard sind keine Daten, die eingefügt werden können." << std::endl;
    showErrors(*this, "Clipboard");
    return;
  }
  // Any other failed read just returns, without a message and without an undo step.
  if (result != ClipboardText::READ_OK) return;

  widget.deselectAll();
  std::vector<CircuitChild*> pasted;
  for (CircuitChild* child : shownCircuit->children) {
    bool created = false;
    CircuitChildVisual* v = widget.visual->adjoinVisual(child, created);
    // The pasted elements are exactly the children whose visual had to be created just now;
    // children already on the canvas are skipped.
    if (!v || !created) continue;
    widget.selectedVisuals.push_back(v);
    v->selected = true;
    pasted.push_back(child);
  }
  bookUndoStep("Einfügen");
  changed(true);
  widget.on_selection_changed();
  // Only the pasted elements are passed on for evaluation, not the whole circuit.
  circuit->updateAdded(pasted);
  updateAll();
}

// ---- rename and properties ----

void CircuitTab::command_rename() {
  CircuitChild* element = nullptr;
  CircuitIO* pin = nullptr;
  // An element is renamed only when exactly one visual is selected and it sits directly in the
  // shown circuit; otherwise a single own pin is taken.
  if (widget.selectedVisuals.size() == 1) {
    CircuitChildVisual* v = widget.selectedVisuals.front();
    if (v && v->elementAlive() && v->getParentObj() == shownCircuit &&
        isChildOf(v->getObj(), shownCircuit))
      element = v->getObj();
  }
  if (!element && widget.selectedIOs.size() == 1 &&
      widget.selectedIOs.front()->owner == shownCircuit)
    pin = widget.selectedIOs.front();

  Gtk::Window* parent = dialogParent(*this);
  LineDialog dialog(parent, App::t("Umbenennen"), App::t("Geben Sie den neuen Namen ein:"),
                    element ? element->name : pin ? pin->name : std::string());
  // The dialog reopens after each refused name, until a rename succeeds or the user cancels.
  while (dialog.run() == Gtk::RESPONSE_OK) {
    // With nothing to rename there is nothing to refuse either.
    if (!element && !pin) break;
    const std::string name = dialog.entry.get_text().raw();
    const bool ok = element ? shownCircuit->changeElementName(element, name)
                            : shownCircuit->changeIOName(pin, name);
    if (ok) {
      bookUndoStep(App::t("Umbenennen"));
      changed(true);
      break;
    }
    // The question is hidden first, so the error message does not sit under a modal dialog.
    dialog.hide();
    App::error(App::t("Name schon vorhanden"),
               App::t("Ein Name kann nur einmal vergeben werden. Der eingegebene Name existiert "
                      "bereits."),
               "", parent);
  }
  dialog.hide();
  widget.on_selection_changed();
  updateAll();
}

void CircuitTab::command_properties() {
  Gtk::Window* parent = dialogParent(*this);
  // A single selected pin takes precedence over any selected elements.
  if (widget.selectedIOs.size() == 1) {
    CircuitIO* pin = widget.selectedIOs.front();
    std::ostringstream width;
    // The classic locale keeps the width as plain digits, with no grouping marks that
    // typedPinWidth would refuse.
    width.imbue(std::locale::classic());
    width << pin->width;
    LineDialog dialog(parent, App::t("Anzahl Pins"), App::t("Anzahl Pins für diesen Anschluss:"),
                      width.str());
    const int response = dialog.run();
    dialog.hide();
    if (response != Gtk::RESPONSE_OK) return;
    const unsigned short w = typedPinWidth(dialog.entry.get_text().raw());
    // The old wires are cut first, since links are only made between pins of equal width.
    pin->disconnect(true, true, true);
    pin->width = w;
    // A narrower pin cannot hold the bits it held before.
    pin->value = pin->masked(pin->value);
    bookUndoStep("Einstellungen ändern");
    changed(true);
    updateAll();
    return;
  }
  if (widget.selectedVisuals.size() > 1) {
    tellUser(*this, "Noch nicht möglich",
             "Eigenschaften können derzeit nicht von mehreren Komponenten gleichzeitig bearbeitet "
             "werden.");
    return;
  }
  // With nothing selected, the shown circuit itself is the element whose properties are edited.
  CircuitChild* element = shownCircuit;
  if (widget.selectedVisuals.size() == 1) {
    CircuitChildVisual* v = widget.selectedVisuals.front();
    if (!v || !v->elementAlive()) return;
    element = v->getObj();
  }
  if (!element) return;
  // The property dialog needs a parent window, so without one the command stops here.
  if (!parent) {
    std::cerr << "Eigenschaften: kein Fenster für den Dialog." << std::endl;
    return;
  }

  PropertyDialog2 dialog(element->name, *parent, element->properties);
  element->provideUiText(dialog.uiText);
  const int response = dialog.run();
  dialog.hide();
  if (response != Gtk::RESPONSE_OK) return;
  // An error thrown as a string is printed, and any step after the throw, such as booking the undo
  // step, is skipped.
  try {
    dialog.writeback(false);
    // The element brings itself in line (pins, refused values) before the step records it.
    element->on_propertyChanged();
    bookUndoStep("Einstellungen ändern");
    changed(true);
    // For the toplevel circuit, the plan settings are handed on to the widget after each change.
    if (element == circuit) {
      Complex2* plan = circuit->properties.get_complex("plan");
      if (plan) {
        const bool show = plan->get_bool("show");
        const bool over = plan->get_bool("over");
        const double alpha = plan->get_double("alpha");
        const double scale = plan->get_double("scale");
        const int y = plan->get_int("y");
        const int x = plan->get_int("x");
        const std::string file = plan->get_string("file");
        widget.setPlan(file, x, y, scale, alpha, over, show);
      }
    }
    updateAll();
  } catch (const std::string& text) {
    std::cerr << text << std::endl;
    std::cout << text << std::endl;
  }
}

// ---- corner node ----

void CircuitTab::command_node() {
  // The pins are copied into a fixed list before the loop starts rewiring the circuit.
  const std::list<CircuitIO*> pins = widget.selectedIOs;
  for (CircuitIO* pin : pins) {
    const bool sink = !drivesOnCanvas(pin, shownCircuit);
    // Once a pin has no wire on its side, the command stops there and books no step.
    if (sink ? pin->source == nullptr : pin->targets.empty()) return;

    // The node starts at 0,0 and is only moved once its visual exists.
    CircuitChild* made = shownCircuit->addComponent("node", "", 0, 0);
    NodeComponent* node = dynamic_cast<NodeComponent*>(made);
    if (!node) {
      if (made) shownCircuit->removeComponent(made);
      std::cerr << "Komponente oder Visual wurde nicht erzeugt." << std::endl;
      return;
    }
    // The node takes the pin's width, so both links below pass the width check.
    node->setPinCount(pin->width);
    CircuitIO* nodeIn = node->getInput("i");
    CircuitIO* nodeOut = node->getOutput("o");

    long x = 0, y = 0;
    if (sink) {
      CircuitIO* source = pin->source;
      long sx = 0, sy = 0, tx = 0, ty = 0;
      wirePoint(*this, pin, false, tx, ty);
      wirePoint(*this, source, true, sx, sy);
      // The two ends are summed here and halved at the positioning step: a source at 100 and a
      // target at 300 with a node 10 wide give (400-10)/2 = 195, centering the node at 200.
      x = tx + sx;
      y = ty + sy;
      pin->disconnect(false, true, false);
      link(source, nodeIn);
      link(nodeOut, pin);
    } else {
      // The targets are copied because the disconnect below empties the pin's list.
      const std::vector<CircuitIO*> targets(pin->targets.begin(), pin->targets.end());
      long sx = 0, sy = 0, sumX = 0, sumY = 0;
      wirePoint(*this, pin, true, sx, sy);
      for (CircuitIO* t : targets) {
        long tx = 0, ty = 0;
        wirePoint(*this, t, false, tx, ty);
        sumX += tx;
        sumY += ty;
      }
      // n is at least 1, because a driving pin without targets stopped the loop earlier.
      const long n = static_cast<long>(targets.size());
      // The node goes halfway between the driving pin and the average of its targets.
      x = sx + sumX / n;
      y = sy + sumY / n;
      pin->disconnect(true, false, false);
      link(pin, nodeIn);
      for (CircuitIO* t : targets) link(nodeOut, t);
    }

    bool created = false;
    CircuitChildVisual* nv = widget.visual ? widget.visual->adjoinVisual(node, created) : nullptr;
    updateAll();
    if (nv) {
      const long px = (x - nv->width) / 2, py = (y - nv->height) / 2;
      int ax = 0, ay = 0;
      // The point is turned into inner-area coordinates before the node is placed.
      widget.visual->componentToArea(AREA_INNER, static_cast<int>(px), static_cast<int>(py), ax,
                                     ay);
      nv->setPos(ax, ay);
    }
    circuit->update();
  }
  bookUndoStep("Ecke einfügen");
  changed(true);
  deselectAndEmit(widget);
  updateAll();
}

// ---- order and wires ----

void CircuitTab::command_order(ORDER_ACTION action) {
  bool moved = false;
  for (auto it = widget.selectedVisuals.rbegin(); it != widget.selectedVisuals.rend(); ++it) {
    CircuitChildVisual* v = *it;
    if (!v || !v->elementAlive()) continue;
    CircuitChild* e = v->getObj();
    bool m = false;
    switch (action) {
      case ORDER_UP:
        m = shownCircuit->up(e);
        break;
      case ORDER_DOWN:
        m = shownCircuit->down(e);
        break;
      case ORDER_TOPMOST:
        m = shownCircuit->topmost(e);
        break;
      case ORDER_BOTTOMMOST:
        m = shownCircuit->bottommost(e);
        break;
    }
    moved = moved || m;
  }
  if (moved) {
    // The labels are indexed by the enum value, so ORDER_UP through ORDER_BOTTOMMOST map to
    // entries 0 to 3.
    static const char* const steps[] = {"Komponente nach oben", "Komponente nach unten",
                                        "Komponente ganz nach oben", "Komponente ganz nach unten"};
    bookUndoStep(steps[action]);
    changed(true);
  }
  // Errors gathered while reordering are reported whether or not anything moved.
  showErrors(*this, "Beim Ändern der Anordnung");
  updateAll();
}

void CircuitTab::command_disconnect(DISCONNECT_ACTION action) {
  if (action == DISCONNECT_SEL) {
    for (CircuitIO* pin : widget.selectedIOs) {
      // Driving pins drop their targets and receiving pins drop their source, so each selected pin
      // loses the wires on its own side.
      if (drivesOnCanvas(pin, shownCircuit))
        pin->disconnect(true, false, true);
      else
        pin->disconnect(false, true, true);
    }
  } else {
    // DISCONNECT_ALL clears both sides of each selected element, while IN and OUT clear one side
    // each.
    const bool inputs = action == DISCONNECT_ALL || action == DISCONNECT_IN;
    const bool outputs = action == DISCONNECT_ALL || action == DISCONNECT_OUT;
    for (CircuitChildVisual* v : widget.selectedVisuals)
      if (v && v->elementAlive()) v->getObj()->disconnect(inputs, outputs);
  }
  deselectAndEmit(widget);
  circuit->update();
  bookUndoStep("Verbindungen Trennen");
  changed(true);
  updateAll();
}

// ---- own pins and new elements ----

void CircuitTab::command_addIO(IO_TYPE type, const std::string& prefix) {
  if (type == IO_INPUT) {
    // The new pin always starts one bit wide, named from the given prefix.
    shownCircuit->addIn("", 1, prefix, 0);
    bookUndoStep("Input hinzufügen");
  } else {
    shownCircuit->addOut("", 1, prefix);
    bookUndoStep("Output hinzufügen");
  }
  changed(true);
  updateAll();
}

void CircuitTab::componentDrop(std::string type, int x, int y) {
  // The element is created at 0,0 and moved to the drop point further down.
  CircuitChild* e = shownCircuit->addComponent(type, "", 0, 0);
  bool created = false;
  CircuitChildVisual* v = e && widget.visual ? widget.visual->adjoinVisual(e, created) : nullptr;
  if (!e || !v) {
    std::cerr << "Komponente oder Visual wurde nicht erzeugt." << std::endl;
    // An element nobody can see or select would change the circuit unnoticed.
    if (e) shownCircuit->removeComponent(e);
    return;
  }
  widget.update();
  int cx = 0, cy = 0, ax = 0, ay = 0;
  // The drop point goes from widget pixels to circuit coordinates and then to inner-area
  // coordinates.
  widget.mouseToCircuit(x, y, cx, cy);
  widget.visual->componentToArea(AREA_INNER, cx, cy, ax, ay);
  // Subtracting half the visual's size centers the element under the pointer.
  v->setPos(ax - v->width / 2, ay - v->height / 2);
  // In step mode the ticks evaluate; a drop starts none.
  if (CircuitChild::simtyp == 0) circuit->updateAdded({e});

  widget.deselectAll();
  widget.selectedVisuals.push_back(v);
  v->selected = true;
  // Besides the widget, the host is told directly that the selection changed, when a host exists.
  if (TabHost* host = TabHost::get()) host->on_selection_changed();
  bookUndoStep("Komponente hinzufügen");
  changed(true);
  updateAll();
}

void CircuitTab::command_embed() { std::cerr << "Embed nicht implementiert" << std::endl; }
