// Editable circuits, the component factory and the top-level circuit.
#include <gtest/gtest.h>

#include <vector>

#include "model/ComponentFactory.h"
#include "model/Components.h"
#include "model/ToplevelCircuit.h"
#include "tests/model/FileTestSupport.h"

using filetest::CerrCapture;

namespace {

// Every test starts with a fresh ToplevelCircuit, and the same lookup call runs before and after
// it.
class EditableTest : public ::testing::Test {
 protected:
  void SetUp() override { filetest::useFixtureCircuits(); }
  void TearDown() override { filetest::useFixtureCircuits(); }

  // Lists the children's names in list order, which the drawing-order tests compare against.
  std::vector<std::string> order() const {
    std::vector<std::string> names;
    for (CircuitChild* c : circuit.children) names.push_back(c->name);
    return names;
  }

  ToplevelCircuit circuit;
};

typedef std::vector<std::string> Names;

// up and down move an element one place toward the end or the start of the child list, and topmost
// and bottommost move it to the end or the start. Each returns false when the element is already
// there. Trace: [a,b,c] up(a) gives [b,a,c], then [b,c,a], then false.
TEST_F(EditableTest, DrawingOrder) {
  CircuitChild* a = circuit.addComponent("and", "a", 0, 0);
  CircuitChild* b = circuit.addComponent("and", "b", 0, 0);
  CircuitChild* c = circuit.addComponent("and", "c", 0, 0);
  EXPECT_TRUE(circuit.up(a));
  EXPECT_EQ((Names{"b", "a", "c"}), order());
  EXPECT_TRUE(circuit.up(a));
  EXPECT_FALSE(circuit.up(a));
  EXPECT_FALSE(circuit.down(b));
  EXPECT_EQ((Names{"b", "c", "a"}), order());
  EXPECT_TRUE(circuit.bottommost(a));
  EXPECT_EQ((Names{"a", "b", "c"}), order());
  EXPECT_TRUE(circuit.topmost(a));
  EXPECT_EQ((Names{"b", "c", "a"}), order());
  EXPECT_FALSE(circuit.topmost(a));
  EXPECT_FALSE(circuit.bottommost(b));
  // c is in the middle of [b,c,a], so down moves it to the front: [c,b,a].
  EXPECT_TRUE(circuit.down(c));
  EXPECT_EQ((Names{"c", "b", "a"}), order());
  // Not a child: nothing moves.
  EditableCircuit other("o", nullptr);
  // An element of another circuit is refused by all four moves, and the order stays unchanged.
  CircuitChild* stranger = other.addComponent("and", "x", 0, 0);
  EXPECT_FALSE(circuit.up(stranger));
  EXPECT_FALSE(circuit.down(stranger));
  EXPECT_FALSE(circuit.topmost(stranger));
  EXPECT_FALSE(circuit.bottommost(stranger));
  EXPECT_EQ((Names{"c", "b", "a"}), order());
}

// Renaming to the element's own name succeeds, but a sibling's name is refused. Also refused:
// empty names, names with a dot, the exact words "in" and "out", line breaks, control characters
// and raw high bytes that are not UTF-8. Every refused rename leaves the name as it was.
TEST_F(EditableTest, RenamingElementsRefusesSiblingsAndUnstorableNames) {
  CircuitChild* a = circuit.addComponent("and", "a", 0, 0);
  circuit.addComponent("and", "b", 0, 0);
  EXPECT_TRUE(circuit.changeElementName(a, "a"));
  EXPECT_FALSE(circuit.changeElementName(a, "b"));
  for (const char* bad : {"", "a.b", ".", "in", "out", "zeile\numbruch", "\x01", "\xff\xfe"}) {
    EXPECT_FALSE(circuit.changeElementName(a, bad)) << bad;
  }
  EXPECT_EQ("a", a->name);
  // Only "in" and "out" exactly are reserved, so "inner" and "output" pass, as do umlauts, spaces,
  // underscores and a slash.
  for (const char* good : {"Zähler 1", "inner", "output", "x_0", "a/b"}) {
    EXPECT_TRUE(circuit.changeElementName(a, good)) << good;
    EXPECT_EQ(good, a->name);
  }
}

// Names with spaces, angle brackets, ampersands, quotes and umlauts must come back unchanged from
// saveFile and loadFile, with the wire to the renamed gate intact and nothing written to the error
// stream.
TEST_F(EditableTest, RenamedNamesSurviveSaveAndLoad) {
  circuit.addIn("e", 1, "", 0);
  // An empty name lets the factory choose not_0, which the connect call below relies on.
  CircuitChild* g = circuit.addComponent("not", "", 0, 0);
  circuit.connect("in.e", "not_0.a");
  ASSERT_TRUE(circuit.changeElementName(g, "Gatter <1> & \"ä\""));
  ASSERT_TRUE(circuit.changeIOName(circuit.inputs[0], "Eingang 1"));
  std::string path = testsupport::makeTempDir("rename") + "/r.cir";
  ASSERT_TRUE(circuit.saveFile(path));
  ToplevelCircuit back;
  CerrCapture err;
  ASSERT_TRUE(back.loadFile(path));
  EXPECT_EQ("", err.text());
  CircuitChild* g2 = back.findChildByName("Gatter <1> & \"ä\"");
  ASSERT_NE(nullptr, g2);
  EXPECT_EQ(back.inputs[0], g2->getInput("a")->source);
  EXPECT_EQ("Eingang 1", back.inputs[0]->name);
}

// Input names must be unique only among the inputs and output names only among the outputs. Of the
// renames here, only a -> "y" fires signal_inputs_changed. Renaming a to its own name fires
// nothing, and output renames fire nothing either.
TEST_F(EditableTest, RenamingOwnPins) {
  int signals = 0;
  circuit.signal_inputs_changed.connect([&signals] { ++signals; });
  CircuitInput* a = circuit.addIn("a", 1, "", 0);
  CircuitInput* b = circuit.addIn("b", 1, "", 0);
  CircuitOutput* y = circuit.addOut("y", 1, "");
  // Resets the count, since each addIn above already fired the signal.
  signals = 0;
  EXPECT_TRUE(circuit.changeIOName(a, "a"));
  EXPECT_FALSE(circuit.changeIOName(a, "b"));
  EXPECT_TRUE(circuit.changeIOName(a, "y"));  // an input may share an output's name
  EXPECT_EQ(1, signals);
  EXPECT_TRUE(circuit.changeIOName(y, "b"));
  EXPECT_EQ(1, signals);
  EXPECT_FALSE(circuit.changeIOName(y, ""));
  EXPECT_FALSE(circuit.changeIOName(y, "p.q"));
  // "in" and "out" are refused for elements but allowed for own pins.
  EXPECT_TRUE(circuit.changeIOName(y, "in"));  // a pin may be called in: its address is out.in
  CircuitChild* g = circuit.addComponent("and", "g", 0, 0);
  // A child's pin is not one of the circuit's own pins, so it cannot be renamed through
  // changeIOName.
  EXPECT_FALSE(circuit.changeIOName(g->inputs[0], "z"));  // not an own pin
  (void)b;
}

// removeIO takes the pin out of the circuit's list and unlinks its wires, and the input it drove
// falls back to 0. It does not free the pin, so the test deletes it. Only removing an input fires
// signal_inputs_changed.
TEST_F(EditableTest, RemovingOwnPinsCutsTheirConnections) {
  int signals = 0;
  circuit.signal_inputs_changed.connect([&signals] { ++signals; });
  CircuitInput* a = circuit.addIn("a", 1, "", 1);
  circuit.addOut("y", 1, "");
  CircuitChild* g = circuit.addComponent("not", "g", 0, 0);
  circuit.connect("in.a", "g.a");
  circuit.connect("g.x", "out.y");
  circuit.update();
  EXPECT_EQ(1, g->getInputValue("a"));
  signals = 0;
  circuit.removeIO(a);
  EXPECT_EQ(1, signals);
  EXPECT_TRUE(circuit.inputs.empty());
  EXPECT_EQ(nullptr, g->getInput("a")->source);
  EXPECT_EQ(0, g->getInputValue("a"));
  // A second removal of the same pin, and removeIO(nullptr), change nothing and fire nothing.
  circuit.removeIO(a);  // no longer one of the circuit's pins
  EXPECT_EQ(1, signals);
  delete a;
  CircuitOutput* y = circuit.outputs[0];
  circuit.removeIO(y);
  EXPECT_TRUE(circuit.outputs.empty());
  EXPECT_TRUE(g->getOutput("x")->targets.empty());
  EXPECT_EQ(1, signals);
  delete y;
  circuit.removeIO(nullptr);
}

// Removing a node with a source connects that source straight to each of the node's targets whose
// width matches. The wide 8-bit input cannot be joined to the 1-bit switch output and ends up with
// no source.
TEST_F(EditableTest, RemovingACornerNodeJoinsTheWires) {
  CircuitChild* sw = circuit.addComponent("switch", "s", 0, 0);
  CircuitChild* node = circuit.addComponent("node", "n", 0, 0);
  CircuitChild* g1 = circuit.addComponent("not", "g1", 0, 0);
  CircuitChild* g2 = circuit.addComponent("not", "g2", 0, 0);
  CircuitChild* wide = circuit.addComponent("8indicator", "w", 0, 0);
  wide->properties.set_bool("multipin", true);
  wide->on_propertyChanged();
  circuit.connect("s.o0", "n.i");
  circuit.connect("n.o", "g1.a");
  circuit.connect("n.o", "g2.a");
  // The editor links pins directly; a target of another width is not joined.
  CircuitIO* out = node->getOutput("o");
  CircuitIO* wideIn = wide->getInput("in");
  out->targets.push_back(wideIn);
  wideIn->source = out;
  // Sets the switch output to 1 before removal, so the asserts show that the join passes the value
  // on at once.
  static_cast<Switch*>(sw)->toogleValue(0);
  circuit.removeComponent(node);
  EXPECT_EQ(nullptr, circuit.findChildByName("n"));
  CircuitIO* s = sw->getOutput("o0");
  EXPECT_EQ(s, g1->getInput("a")->source);
  EXPECT_EQ(s, g2->getInput("a")->source);
  EXPECT_EQ(nullptr, wideIn->source);
  EXPECT_EQ(1, g1->getInputValue("a"));  // simulated at once
  EXPECT_EQ(1, g2->getInputValue("a"));
  // The rejoined inverter has input 1, so its output is 0.
  EXPECT_EQ(0, g1->getOutputValue("x"));
}

// Removing a node that has no source leaves its target with no source. Removing a driving element
// such as the constant k also drops its target's value back to 0.
TEST_F(EditableTest, RemovingAnUndrivenNodeOrOtherElementLeavesNeighboursAtZero) {
  CircuitChild* node = circuit.addComponent("node", "n", 0, 0);
  CircuitChild* g = circuit.addComponent("not", "g", 0, 0);
  CircuitChild* k = circuit.addComponent("one", "k", 0, 0);
  CircuitChild* h = circuit.addComponent("not", "h", 0, 0);
  circuit.connect("n.o", "g.a");
  circuit.connect("k.o", "h.a");
  circuit.update();
  EXPECT_EQ(1, h->getInputValue("a"));
  circuit.removeComponent(node);
  EXPECT_EQ(nullptr, g->getInput("a")->source);
  circuit.removeComponent(k);
  EXPECT_EQ(0, h->getInputValue("a"));
  EXPECT_EQ(nullptr, h->getInput("a")->source);
  // Only g and h are left.
  EXPECT_EQ(2u, circuit.children.size());
  EditableCircuit other("o", nullptr);
  // Neither nullptr nor an element of another circuit is removed, and the stranger stays in its
  // own circuit.
  circuit.removeComponent(nullptr);
  CircuitChild* stranger = other.addComponent("and", "x", 0, 0);
  circuit.removeComponent(stranger);
  EXPECT_EQ(1u, other.children.size());
}

// With no name given, the factory uses the type plus the lowest free index, so and_1 is reused
// after its removal. A given name that is taken gets a suffix: x, then x_0, then x_1. Pin names do
// not clash with element names.
TEST_F(EditableTest, FactoryNamesElementsUniquely) {
  CircuitChild* a0 = circuit.addComponent("and", "", 0, 0);
  CircuitChild* a1 = circuit.addComponent("and", "", 0, 0);
  CircuitChild* a2 = circuit.addComponent("and", "", 0, 0);
  EXPECT_EQ("and_0", a0->name);
  EXPECT_EQ("and_1", a1->name);
  EXPECT_EQ("and_2", a2->name);
  circuit.removeComponent(a1);
  EXPECT_EQ("and_1", circuit.addComponent("and", "", 0, 0)->name);
  circuit.addComponent("or", "x", 0, 0);
  circuit.addComponent("or", "x", 0, 0);
  EXPECT_EQ("x_1", circuit.addComponent("or", "x", 0, 0)->name);
  circuit.addIn("pin", 1, "", 0);
  EXPECT_EQ("pin", circuit.addComponent("or", "pin", 0, 0)->name);
  EXPECT_EQ(7, circuit.addComponent("or", "", 7, 8)->posX);
}

// A row of the factory table: factory key, expected type, and the number of inputs and outputs.
struct Made {
  const char* type;
  const char* madeType;
  size_t inputs;
  size_t outputs;
};

// createComponent sets the parent but does not add the element to it. The default name is made
// from the key, not the type, so "8switch" gives "8switch_0" with type "switch".
TEST_F(EditableTest, FactoryMakesEveryBuiltInType) {
  const Made table[] = {{"or", "or", 2, 1},           {"and", "and", 2, 1},
                        {"nor", "nor", 2, 1},         {"nand", "nand", 2, 1},
                        {"xor", "xor", 2, 1},         {"not", "not", 1, 1},
                        {"digit", "digit", 4, 0},     {"digit2", "digit2", 7, 0},
                        {"letter", "letter", 1, 0},   {"node", "node", 1, 1},
                        {"adapter", "adapter", 3, 1}, {"clock", "clock", 0, 1},
                        {"one", "one", 0, 1},         {"zero", "zero", 0, 1},
                        {"text", "text", 0, 0},       {"switch", "switch", 0, 1},
                        {"led", "led", 1, 0},         {"8switch", "switch", 0, 8},
                        {"8indicator", "indicator", 8, 0}, {"indicator", "indicator", 1, 0},
                        {"function", "function", 2, 1},     {"ram", "ram", 9, 4},
                        {"container", "container", 0, 0}};
  for (const Made& m : table) {
    SCOPED_TRACE(m.type);
    CircuitChild* e = CircuitContainer::createComponent(&circuit, m.type, "");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(m.madeType, e->type);
    EXPECT_EQ(&circuit, e->parent);
    EXPECT_EQ(m.inputs, e->inputs.size());
    EXPECT_EQ(m.outputs, e->outputs.size());
    EXPECT_EQ(std::string(m.type) + "_0", e->name);
    delete e;
  }
  // The factory gives the letter element its 8-bit "in" pin, which the bare constructor does not
  // make.
  CircuitChild* letter = CircuitContainer::createComponent(&circuit, "letter", "");
  EXPECT_EQ(8, letter->getInput("in")->width);
  delete letter;
  CircuitChild* box = CircuitContainer::createComponent(&circuit, "container", "");
  EXPECT_NE(nullptr, dynamic_cast<EditableCircuit*>(box));
  delete box;
  // An empty type gives no element.
  EXPECT_EQ(nullptr, CircuitContainer::createComponent(&circuit, "", "x"));
  EXPECT_TRUE(circuit.children.empty());
}

// Each new element, including one loaded from the "leaf" file, takes the simulate flag of the
// parent it is made for.
TEST_F(EditableTest, FactoryGivesTheParentsSimulateFlag) {
  EditableCircuit clipboard("clip", nullptr);
  clipboard.simulate = false;
  for (const char* type : {"and", "switch", "container", "leaf"}) {
    CircuitChild* off = CircuitContainer::createComponent(&clipboard, type, "");
    CircuitChild* on = CircuitContainer::createComponent(&circuit, type, "");
    ASSERT_NE(nullptr, off);
    ASSERT_NE(nullptr, on);
    EXPECT_FALSE(off->simulate) << type;
    EXPECT_TRUE(on->simulate) << type;
    delete off;
    delete on;
  }
}

// "leaf" is loaded from its .cir file and takes the file's name as its type. "Container" differs
// in case from the built-in "container", so it is looked up as a file. It fails with two error
// lines, is recorded in App::missingComponents and adds nothing.
TEST_F(EditableTest, FactoryLoadsSubCircuitsAndReportsMissingOnes) {
  CircuitChild* leaf = circuit.addComponent("leaf", "", 0, 0);
  ASSERT_NE(nullptr, leaf);
  EXPECT_EQ("leaf_0", leaf->name);
  EXPECT_EQ("leaf", leaf->type);
  CerrCapture err;
  EXPECT_EQ(nullptr, circuit.addComponent("Container", "", 0, 0));
  EXPECT_TRUE(err.has("Datei " + App::cir_path + "/Container.cir existiert nicht.\n"
                      "Die Komponente - unbenannt - braucht eine Container-Komponente. Diese "
                      "Komponente konnte aber nicht erzeugt werden.\n"));
  EXPECT_EQ(1u, App::missingComponents.count("Container"));
  EXPECT_EQ(1u, circuit.children.size());
}

// Type names with a path part or a leading dot are refused before any file is looked up.
TEST_F(EditableTest, TypeNamesThatAreNoPlainNamesAreNeverFiles) {
  for (const char* type : {"../leaf", ".leaf", "cir/leaf", "/leaf"}) {
    CerrCapture err;
    EXPECT_EQ(nullptr, circuit.addComponent(type, "", 0, 0)) << type;
    EXPECT_TRUE(err.has("ist kein einfacher Name")) << type;
    EXPECT_TRUE(err.has("Diese Komponente konnte aber nicht erzeugt werden.")) << type;
  }
  // The string holds 6 bytes with a NUL inside. The factory refuses it and records the whole
  // 6-byte key as missing.
  std::string withNul("leaf\0x", 6);
  CerrCapture err;
  EXPECT_EQ(nullptr, circuit.addComponent(withNul, "", 0, 0));
  EXPECT_EQ(1u, App::missingComponents.count(withNul));
}

// A creator with the signature registerType expects. It makes an element of type "iow" with one
// output.
CircuitChild* makeProbe(const std::string& name, CircuitContainer* parent) {
  CircuitChild* e = new CircuitChild(name, parent, "iow", true);
  e->outputs.push_back(new CircuitOutput(e, "out0"));
  return e;
}

// An unregistered "iow" gives only the line about the component and no line about a missing file.
TEST_F(EditableTest, TheBoardTypeNeedsItsLibrary) {
  {
    CerrCapture err;
    EXPECT_EQ(nullptr, circuit.addComponent("iow", "", 0, 0));
    EXPECT_EQ("Die Komponente - unbenannt - braucht eine iow-Komponente. Diese Komponente "
              "konnte aber nicht erzeugt werden.\n",
              err.text());
  }
  ComponentFactory::registerType("iow", &makeProbe);
  EditableCircuit clipboard("clip", nullptr);
  clipboard.simulate = false;
  // The registered creator is used, yet the factory still gives the name iow_0 and the clipboard's
  // simulate = false over the true passed in makeProbe.
  CircuitChild* board = clipboard.addComponent("iow", "", 0, 0);
  // Unregisters at once, so later tests see "iow" unknown again.
  ComponentFactory::unregisterType("iow");
  ASSERT_NE(nullptr, board);
  EXPECT_EQ("iow_0", board->name);
  EXPECT_FALSE(board->simulate);
}

// A new top-level circuit has a fixed name, no parent and an empty type. The "extra" member is the
// same object as the "extra" property. The help text for /plan/file includes App::plan_path, and
// there are 9 texts in all, none for markedVisible.
TEST_F(EditableTest, ToplevelDefaultsAndTexts) {
  EXPECT_EQ("- unbenannt -", circuit.name);
  EXPECT_EQ(nullptr, circuit.parent);
  EXPECT_EQ("", circuit.type);
  EXPECT_EQ(0u, circuit.properties.count("markedVisible"));
  EXPECT_DOUBLE_EQ(0.2, circuit.properties.get_complex("plan")->get_double("alpha"));
  EXPECT_DOUBLE_EQ(1.0, circuit.properties.get_complex("plan")->get_double("scale"));
  EXPECT_EQ(circuit.properties.get_complex("extra"), circuit.extra);
  EXPECT_FALSE(circuit.extra->visible);
  EXPECT_EQ(1000, circuit.extra->get_int("clock_intervall"));
  EXPECT_EQ("", circuit.extra->get_string("clock_input"));
  EXPECT_FALSE(circuit.extra->get_bool("clock_active"));
  EXPECT_DOUBLE_EQ(1.0, circuit.extra->get_double("zoom"));
  App::plan_path = "/ein/ordner";
  UiTextMap texts;
  circuit.provideUiText(texts);
  EXPECT_EQ(0u, texts.count("/markedVisible"));
  EXPECT_EQ(9u, texts.size());
  EXPECT_EQ("Der Pfad zur Bild-Datei (relativ zu /ein/ordner).", texts["/plan/file"].second);
  EXPECT_EQ("Tranzparenz des Hintergrundbildes: 0.0 .. 1.0.", texts["/plan/alpha"].second);
}

}  // namespace
