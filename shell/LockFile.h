// The lock file of a running program in the work folder, and which process it belongs to.
#pragma once

#include <string>
#include <vector>

#include "shell/Project.h"

class LockFile {
 public:
  LockFile() = delete;

  // Work folder + "/.lock".
  static std::string path();
  // This process as the lock file records it: pid, start time since boot and boot id.
  static std::string thisProcess();
  // True when process (as recorded) is a process running now.
  static bool isRunning(const std::string& process);
  // The process a lock file records; empty when it records none or cannot be read.
  static std::string recordedProcess(const std::string& lockPath);
  // True when the lock file exists and records another process that is running now.
  static bool heldByOther();
  // Ends a recovery: the lock file goes, unless tabs' snapshots were kept; it then lists those
  // alone, so that the next start offers them again.
  static void keep(const std::vector<Project::KeptTab>& kept);
  // Deletes the lock file when it is this process's own, all but the kept tabs it lists.
  static void removeOwn();
};
