// Crash recovery: the tabs a lock file left behind, each restored from its newest undo
// snapshot as a "recovered_" copy in the circuit folder.
#pragma once

#include <string>
#include <vector>

#include "shell/Project.h"

class Recovery {
 public:
  struct Item {
    std::string snapshot;               // newest snapshot of the tab; empty when it left none
    std::string target;                 // the copy to make
    std::vector<std::string> snapshots; // every snapshot the tab left
    Project::KeptTab tab;               // the tab as a lock file lists it once kept
  };

  Recovery() = delete;

  // The tabs of the lock file in its order, then the ones it kept, with their snapshots in the
  // work folder (regular files only) and a target name that neither exists nor repeats an
  // earlier one.
  static std::vector<Item> collect(const std::string& lockPath);
  // The newest of the snapshots; equal times go to the one written last in the ring.
  static std::string newest(const std::vector<std::string>& snapshots);
  // Copies each snapshot when accepted; a tab's snapshots go once its copy is written whole
  // under its name, or at once when not accepted. A failed copy keeps them and is reported;
  // the result lists the tabs whose snapshots were kept.
  static std::vector<Project::KeptTab> apply(const std::vector<Item>& items, bool accepted);
  // The start-up step: asks the user and restores, unless another running program holds the
  // lock file.
  static void run();
};
