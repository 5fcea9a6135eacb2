// An undo step of a page: a snapshot file of the page's whole top-level circuit.
#pragma once

#include <string>

#include "editor/UndoItem.h"

class CircuitTab;

class GeneralUndoItem : public UndoItem {
 public:
  // Writes the snapshot at once; see written.
  GeneralUndoItem(const std::string& action, CircuitTab* tab, UndoManager& manager);
  // The snapshot file stays on disk.
  ~GeneralUndoItem() override;

  // The snapshot path for the manager's current ring number.
  std::string undoFilename();
  bool undo() override;
  void clear() override;

  std::string fileName;
  CircuitTab* tab;  // not owned
  // False when the snapshot could not be written; such a step must not be booked.
  bool written;
};
