/*
 * Keeps a page's undo steps in a deque, newest first, and caps them at limit by dropping the
 * oldest. Undo restores the second step and then discards the first. The number field runs around
 * a ring of limit values through nextNumber and prevNumber.
 */
#include "editor/UndoManager.h"

#include "editor/UndoItem.h"

UndoManager::UndoManager(unsigned int limit, std::uint64_t id)
    : limit(limit == 0 ? 1 : limit), number(0), id(id) {}

UndoManager::~UndoManager() { clear(); }

void UndoManager::addItem(UndoItem* item) {
  if (!item) return;
  // Pops from the back until there is room; for example, limit 3 with three steps drops one before
  // the push.
  while (!items.empty() && items.size() >= limit) {
    delete items.back();
    items.pop_back();
  }
  items.push_front(item);
}

bool UndoManager::undo(bool& saved) {
  if (items.size() < 2) return false;
  // Restore first: a snapshot that cannot be read must not cost the newest step.
  UndoItem* below = items[1];
  if (!below->undo()) return false;
  UndoItem* newest = items.front();
  items.pop_front();
  newest->clear();
  delete newest;
  saved = below->saved;
  return true;
}

void UndoManager::clear() {
  while (!items.empty()) {
    UndoItem* item = items.front();
    item->clear();
    items.pop_front();
    delete item;
  }
}

void UndoManager::setSaved() {
  if (items.empty()) return;
  items.front()->saved = true;
  othersUnsaved();
}

void UndoManager::othersUnsaved() {
  for (std::size_t i = 1; i < items.size(); ++i) items[i]->saved = false;
}

std::string UndoManager::getCurrentAction() {
  if (items.size() < 2) return std::string();
  return items.front()->action;
}

// With limit 3 the numbers run 0, 1, 2, 0; prevNumber runs them backwards.
void UndoManager::nextNumber() { number = (number + 1 >= limit) ? 0 : number + 1; }

void UndoManager::prevNumber() { number = (number == 0) ? limit - 1 : number - 1; }
