// Copying elements and embedded circuits into another circuit.
#include <gtest/gtest.h>

#include <cstdio>

#include "model/Components.h"
#include "model/ToplevelCircuit.h"
#include "tests/model/FileTestSupport.h"

using filetest::CerrCapture;

namespace {

// Each test gets a fresh top-level source circuit and a clipboard circuit with no parent to copy
// into.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::useFixtureCircuits();
    // Elements made in the clipboard take this flag, which the selection test checks through
    // s2->simulate.
    clipboard.simulate = false;
  }
  // Repeats the SetUp call after each test, since the last test here reassigns App::cir_path.
  void TearDown() override { filetest::useFixtureCircuits(); }

  ToplevelCircuit source;
  EditableCircuit clipboard{"vank_clipboard_container", nullptr};
};

// Made from "8switch" with multipin set, the element reports the type "switch" and one output that
// is 8 bits wide. The clone must rebuild that same single wide pin from the copied properties.
TEST_F(CopyTest, OneElementKeepsTypeAndPropertiesAndRebuildsItsPins) {
  CircuitChild* sw = source.addComponent("8switch", "s", 3, 4);
  sw->properties.set_bool("multipin", true);
  sw->properties.set_string("description", "acht");
  sw->on_propertyChanged();
  // clone sets the new element's parent to the clipboard but does not put it into the clipboard's
  // children.
  CircuitChild* copy = sw->clone(&clipboard);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ("s", copy->name);
  EXPECT_EQ("switch", copy->type);
  EXPECT_EQ(&clipboard, copy->parent);
  EXPECT_EQ("acht", copy->properties.get_string("description"));
  ASSERT_EQ(1u, copy->outputs.size());
  EXPECT_EQ(8, copy->outputs[0]->width);
  EXPECT_TRUE(clipboard.children.empty());  // the caller adds it
  // The copy is in no circuit's child list, so the test must delete it itself.
  delete copy;
}

// Copying a selection keeps only the wires whose two ends are both selected. s.o0 -> g.a survives.
// in.e -> g.b is dropped, and so are g.x -> n.a and g.x -> out.y, because the pins and n are
// outside the selection.
TEST_F(CopyTest, SelectionKeepsOnlyTheConnectionsAmongItself) {
  source.addIn("e", 1, "", 0);
  CircuitChild* sw = source.addComponent("switch", "s", 10, 20);
  CircuitChild* gate = source.addComponent("and", "g", 30, 40);
  CircuitChild* outside = source.addComponent("not", "n", 0, 0);
  source.addOut("y", 1, "");
  source.connect("s.o0", "g.a");
  source.connect("in.e", "g.b");
  source.connect("g.x", "n.a");
  source.connect("g.x", "out.y");
  std::list<CircuitChild*> selection{sw, gate};
  source.clone(selection, clipboard);
  ASSERT_EQ(2u, clipboard.children.size());
  CircuitChild* s2 = clipboard.findChildByName("s");
  CircuitChild* g2 = clipboard.findChildByName("g");
  ASSERT_NE(nullptr, s2);
  ASSERT_NE(nullptr, g2);
  // Positions are copied as they are, with no offset.
  EXPECT_EQ(10, s2->posX);
  EXPECT_EQ(40, g2->posY);
  EXPECT_EQ(s2->getOutput("o0"), g2->getInput("a")->source);
  EXPECT_EQ(nullptr, g2->getInput("b")->source);
  EXPECT_TRUE(g2->getOutput("x")->targets.empty());
  EXPECT_FALSE(s2->simulate);  // the clipboard does not simulate
  // The source circuit is unchanged.
  EXPECT_EQ(3u, source.children.size());
  // The original g.x still drives both n.a and out.y, so copying never cut the source's wires.
  EXPECT_EQ(2u, gate->getOutput("x")->targets.size());
  EXPECT_EQ(gate->getOutput("x"), outside->getInput("a")->source);
  EXPECT_EQ(2u, selection.size());
}

// When the target already holds the names, each copy gets the next free name with a suffix: a
// becomes a_0 and b becomes b_0. The copied wire joins the two copies, not the originals.
TEST_F(CopyTest, NameClashesTakeTheNextFreeNameAndConnectionsFollow) {
  CircuitChild* a = source.addComponent("switch", "a", 0, 0);
  CircuitChild* b = source.addComponent("not", "b", 0, 0);
  source.connect("a.o0", "b.a");
  std::list<CircuitChild*> selection{a, b};
  source.clone(selection, source);  // duplicate in place
  ASSERT_EQ(4u, source.children.size());
  CircuitChild* a0 = source.findChildByName("a_0");
  CircuitChild* b0 = source.findChildByName("b_0");
  ASSERT_NE(nullptr, a0);
  ASSERT_NE(nullptr, b0);
  EXPECT_EQ(a0->getOutput("o0"), b0->getInput("a")->source);
  // The original pair stays linked to each other.
  EXPECT_EQ(a->getOutput("o0"), b->getInput("a")->source);
}

// Copying an embedded circuit copies its own pins in their order (outputs gerade, neg; inputs p,
// q), its children, and every wire inside, each mapped onto the copy's pins and children.
TEST_F(CopyTest, EmbeddedCircuitCopiesItsWholeInside) {
  CircuitChild* box = source.addComponent("container", "box", 5, 5);
  EditableCircuit* inner = static_cast<EditableCircuit*>(box);
  inner->addOut("gerade", 1, "");
  inner->addOut("neg", 1, "");
  inner->addIn("p", 1, "", 0);
  inner->addIn("q", 1, "", 0);
  inner->addComponent("not", "n", 0, 0);
  inner->connect("in.p", "out.gerade");
  inner->connect("in.q", "n.a");
  inner->connect("n.x", "out.neg");
  CircuitChild* copy = box->clone(&clipboard);
  ASSERT_NE(nullptr, copy);
  // The dynamic_cast checks that the copy really is an editable circuit and not just a child with
  // the same pins.
  CircuitContainer* c = dynamic_cast<EditableCircuit*>(copy);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ("container", c->type);
  ASSERT_EQ(2u, c->outputs.size());
  ASSERT_EQ(2u, c->inputs.size());
  EXPECT_EQ("gerade", c->outputs[0]->name);
  EXPECT_EQ("q", c->inputs[1]->name);
  EXPECT_EQ(c->inputs[0], c->outputs[0]->source);
  CircuitChild* n = c->findChildByName("n");
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(c->inputs[1], n->getInput("a")->source);
  EXPECT_EQ(n->getOutput("x"), c->outputs[1]->source);
  EXPECT_EQ(0, c->inputs[0]->value);

  // The copy works: with simulation on it inverts q and passes p straight through.
  clipboard.simulate = true;
  // The copy and each child inside it took simulate = false from the clipboard. All three levels
  // must be switched on before update computes anything.
  c->simulate = true;
  for (CircuitChild* e : c->children) e->simulate = true;
  c->setInput("p", 1);
  c->setInput("q", 1);
  c->update();
  // p = 1 passes straight to gerade, and q = 1 through the inverter gives neg = 0.
  EXPECT_EQ(1, c->getOutputValue("gerade"));
  EXPECT_EQ(0, c->getOutputValue("neg"));
  delete copy;
}

// Makes a sub-circuit type "weg" from a copy of the leaf fixture in a temp dir. The file is then
// removed, so the factory can still build s and g but no longer w while copying.
TEST_F(CopyTest, ElementsTheFactoryCanNoLongerMakeAreLeftOut) {
  std::string dir = testsupport::makeTempDir("copy");
  std::string body = testsupport::readFile(filetest::fixture("cir/leaf.cir"));
  testsupport::writeFile(dir + "/weg.cir", body);
  App::cir_path = dir;
  CircuitChild* sw = source.addComponent("switch", "s", 0, 0);
  CircuitChild* sub = source.addComponent("weg", "w", 0, 0);
  CircuitChild* g = source.addComponent("not", "g", 0, 0);
  ASSERT_NE(nullptr, sub);
  source.connect("s.o0", "w.a");
  source.connect("w.y", "g.a");
  source.connect("s.o0", "g.a");  // g is driven by w already: no second source
  // The file is deleted only after w exists in the source, so only the copy step fails.
  std::remove((dir + "/weg.cir").c_str());
  std::list<CircuitChild*> selection{sw, sub, g};
  CerrCapture err;
  source.clone(selection, clipboard);
  // A copy that cannot be made is reported on the error stream and left out, while the rest of the
  // selection is still copied.
  EXPECT_TRUE(err.has("braucht eine weg-Komponente"));
  EXPECT_EQ(2u, clipboard.children.size());
  EXPECT_EQ(nullptr, clipboard.findChildByName("w"));
  EXPECT_NE(nullptr, clipboard.findChildByName("g"));
  // Wires that ran to the left-out element are dropped without any connection error.
  EXPECT_FALSE(err.has("Verbindung zwischen"));
}

}  // namespace
