// The bounded undo history of one page, with its ring of snapshot numbers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

class UndoItem;

class UndoManager {
 public:
  UndoManager(unsigned int limit, std::uint64_t id);
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;
  virtual ~UndoManager();

  // Takes ownership; drops the oldest step (its file stays: the new step reused its number).
  void addItem(UndoItem* item);
  // Restores the step below the newest and then discards the newest. The oldest step is never
  // undone: it holds the state the history started from.
  bool undo(bool& saved);
  void clear();
  void setSaved();
  void othersUnsaved();
  std::string getCurrentAction();
  void nextNumber();
  void prevNumber();

  unsigned int limit;
  unsigned int number;
  std::uint64_t id;
  std::deque<UndoItem*> items;  // newest first, owned
};
