// One step of a page's undo history.
#pragma once

#include <string>

class UndoManager;

class UndoItem {
 public:
  UndoItem(const std::string& action, UndoManager& manager);
  UndoItem(const UndoItem&) = delete;
  UndoItem& operator=(const UndoItem&) = delete;
  virtual ~UndoItem();

  // Restores the state of this step; false leaves everything as it was.
  virtual bool undo() = 0;
  // Discards what the step keeps outside memory.
  virtual void clear() = 0;

  UndoManager* manager;  // not owned
  std::string action;
  bool saved;
};
