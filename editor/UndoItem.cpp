/*
 * Stores the action label and the manager; a new step starts as not saved.
 */
#include "editor/UndoItem.h"

UndoItem::UndoItem(const std::string& action, UndoManager& manager)
    : manager(&manager), action(action), saved(false) {}

UndoItem::~UndoItem() = default;
