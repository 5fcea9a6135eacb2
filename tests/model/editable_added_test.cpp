// A run of an editable circuit that takes in elements just added to it.
#include <gtest/gtest.h>

#include <deque>

#include "model/Components.h"
#include "model/ToplevelCircuit.h"

namespace {

class EditableAdded : public ::testing::Test {
 protected:
  void TearDown() override {
    while (!CircuitChild::getDeque().empty()) CircuitChild::step();
    CircuitChild::simtyp = 0;
  }
  ToplevelCircuit top;
};

// An inverter added inside an embedded circuit, whose input no wire reaches: the run of the
// top-level circuit computes it and carries its 1 out of the embedded circuit to the LED.
TEST_F(EditableAdded, ANewElementInsideAnEmbeddedCircuitComputesAndDrivesOut) {
  auto* inner = static_cast<EditableCircuit*>(top.addComponent("container", "sub", 0, 0));
  ASSERT_NE(inner, nullptr);
  inner->addOut("y", 1, "");
  CircuitChild* led = top.addComponent("led", "l", 100, 0);
  top.connect("sub.y", "l.i");
  top.update();
  CircuitChild* n = inner->addComponent("not", "n", 0, 0);
  inner->connect("n.x", "out.y");

  top.update();
  EXPECT_EQ(led->getInputValue("i"), 0) << "no run reaches the inverter by itself";

  top.updateAdded({n});
  EXPECT_EQ(n->getOutputValue("x"), 1);
  EXPECT_EQ(inner->getOutputValue("y"), 1);
  EXPECT_EQ(led->getInputValue("i"), 1);
  EXPECT_TRUE(CircuitChild::getDeque().empty());
}

// In step mode nothing is computed at once and what stands in the queue keeps its place: the
// circuit comes after it, as update() puts it there.
TEST_F(EditableAdded, InStepModeOnlyTheCircuitIsQueuedBehindWhatWaits) {
  CircuitChild* waiting = top.addComponent("and", "g", 0, 0);
  CircuitChild* n = top.addComponent("not", "n", 0, 0);
  CircuitChild::simtyp = 1;
  CircuitChild::list_push(waiting);

  top.updateAdded({n});
  EXPECT_EQ(CircuitChild::getDeque(), (std::deque<CircuitChild*>{waiting, &top}));
  EXPECT_EQ(n->getOutputValue("x"), 0);
}

}  // namespace
