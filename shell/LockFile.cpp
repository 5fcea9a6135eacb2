#include "shell/LockFile.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <libxml++/nodes/element.h>
#include <libxml++/parsers/domparser.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "shell/Project.h"

namespace {

std::string readText(const std::string& path) {
  try {
    return Glib::file_get_contents(path);
  } catch (const Glib::Error&) {
    return std::string();
  }
}

// Field 22 of /proc/<pid>/stat, the start time in clock ticks since boot; empty when unknown.
std::string startTime(long pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold blanks; the fields after it are plain.
  const std::string::size_type close = stat.rfind(')');
  if (close == std::string::npos) return std::string();
  std::istringstream in(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && (in >> field); ++i)
    if (i == 22) return field;
  return std::string();
}

std::string bootId() {
  std::string id = readText("/proc/sys/kernel/random/boot_id");
  trim_inplace(id);
  return id;
}

}  // namespace

std::string LockFile::path() { return App::home_lumox_path + "/.lock"; }

std::string LockFile::thisProcess() {
  const long pid = static_cast<long>(getpid());
  return std::to_string(pid) + " " + startTime(pid) + " " + bootId();
}

bool LockFile::isRunning(const std::string& process) {
  std::istringstream in(process);
  long pid = 0;
  std::string start, boot;
  if (!(in >> pid >> start >> boot) || pid <= 0) return false;
  if (boot != bootId()) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  return startTime(pid) == start;
}

namespace {

// What a lock file records; nothing when it cannot be read.
struct LockRecord {
  std::string process;
  std::vector<Project::KeptTab> kept;
};

LockRecord readRecord(const std::string& lockPath) {
  LockRecord record;
  std::string text, reason;
  if (!readRegularFile(lockPath, text, reason)) return record;
  try {
    xmlpp::DomParser parser;
    makeParserSafe(parser);
    QuietXmlErrors quiet;
    parser.parse_memory_raw(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const xmlpp::Element* root = parser.get_document() ? parser.get_document()->get_root_node() : nullptr;
    if (root) {
      record.process = root->get_attribute_value("process");
      record.kept = Project::keptOf(root);
    }
  } catch (const std::exception&) {
  }
  return record;
}

// The lock file with the kept tabs alone and no process: one left for the next start's recovery.
void writeKept(const std::vector<Project::KeptTab>& kept) {
  Project lock("", false);
  lock.setFilename(".lock");
  lock.setDir(App::home_lumox_path);
  lock.setKept(kept);
  lock.saveProjectFile(std::vector<Project::Tab>());
}

}  // namespace

std::string LockFile::recordedProcess(const std::string& lockPath) {
  return readRecord(lockPath).process;
}

bool LockFile::heldByOther() {
  if (!FileExists(path())) return false;
  const std::string process = recordedProcess(path());
  return process != thisProcess() && isRunning(process);
}

void LockFile::keep(const std::vector<Project::KeptTab>& kept) {
  if (kept.empty())
    g_unlink(path().c_str());
  else
    writeKept(kept);
}

void LockFile::removeOwn() {
  if (!FileExists(path())) return;
  const LockRecord record = readRecord(path());
  if (record.process != thisProcess()) return;
  // Kept tabs outlive the run that carried them.
  keep(record.kept);
}

void App::updateLock() {
  if (home_lumox_path.empty()) return;
  const std::string lock = LockFile::path();
  const LockRecord record = readRecord(lock);
  // A lock of another process (running, or crashed and waiting for the next start's recovery)
  // is not ours to replace; one that a recovery left with kept tabs alone is carried on.
  if (FileExists(lock) && record.process != LockFile::thisProcess() &&
      !(record.process.empty() && !record.kept.empty()))
    return;
  Project project("", false);
  project.setFilename(".lock");
  project.setDir(home_lumox_path);
  if (pWindow && pWindow->m_pProject) project.setName(pWindow->m_pProject->getName());
  project.setProcess(LockFile::thisProcess());
  project.setKept(record.kept);
  project.save();
}
