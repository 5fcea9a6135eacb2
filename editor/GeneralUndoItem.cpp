/*
 * Stores a snapshot of a page in a file under the home data folder, named by the manager's id and
 * current number. undo reopens that file into the tab and steps the manager's number back; clear
 * deletes the file.
 */
#include "editor/GeneralUndoItem.h"

#include <iostream>
#include <string>

#include <glib/gstdio.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "editor/UndoManager.h"

GeneralUndoItem::GeneralUndoItem(const std::string& action, CircuitTab* tab, UndoManager& manager)
    : UndoItem(action, manager), tab(tab), written(false) {
  fileName = undoFilename();
  written = tab && tab->saveFile(fileName);
  // The number advances only after a successful write, so a failed step leaves the next item the
  // same file name.
  if (written)
    manager.nextNumber();
  else
    std::cerr << "Undo-Datei nicht schreibbar (" << fileName << ")" << std::endl;
}

GeneralUndoItem::~GeneralUndoItem() = default;

std::string GeneralUndoItem::undoFilename() {
  return App::home_lumox_path + "/undo-" + std::to_string(manager->id) + "-" +
         std::to_string(manager->number) + ".tmp";
}

bool GeneralUndoItem::undo() {
  if (!tab || !tab->openFile(fileName)) return false;
  manager->prevNumber();
  return true;
}

void GeneralUndoItem::clear() { g_unlink(fileName.c_str()); }
