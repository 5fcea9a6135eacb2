// Face of a wire corner node: a small square where all its wires meet, with its bus width.
#pragma once

#include "editor/CircuitVisual.h"
#include "model/Components.h"

class NodeVisual : public CircuitChildVisual {
 public:
  NodeVisual(NodeComponent* element, CircuitContainerVisual* parent);
  ~NodeVisual() override;

  NodeComponent* getObj() override;
  void updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  NodeComponent* component;
};
