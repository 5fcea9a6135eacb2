/*
 * Restores circuits from the undo snapshots of a run that ended without releasing its lock file.
 * run stops at once when a running program holds the lock. Otherwise collect reads the stale lock
 * file as a project, takes its open and kept tabs, and for each tab finds the snapshot files
 * "undo-<id>-<n>.tmp" in the work folder. It picks the newest snapshot and a free target name in
 * the circuit folder. RecoverDlg lists these pairs. apply then copies the chosen snapshots when
 * the dialog is accepted, deletes the snapshots of tabs it has dealt with, and returns the tabs
 * whose copy failed. LockFile::keep writes those into this run's lock file.
 */
#include "shell/Recovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <set>
#include <utility>

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "core/NameCheck.h"
#include "shell/LockFile.h"
#include "shell/Project.h"
#include "shell/RecoverDlg.h"

namespace {

// newest uses the ring size to find which number follows which, including the wrap from 9 back to
// 0.
const unsigned kRing = 10;  // snapshot numbers of one tab run in a ring of this size

// The ring number of a snapshot name "undo-<id>-<n>.tmp" of that id, or -1.
long ringNumber(const std::string& name, const std::string& prefix) {
  static const std::string suffix = ".tmp";
  // The name must be the prefix, then at least one character, then ".tmp". For example,
  // "undo-7-.tmp" is rejected.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // At most nine digits, so the value always fits in a long and stol cannot overflow. For example,
  // "undo-7-3.tmp" with prefix "undo-7-" gives 3, and "undo-7-3a.tmp" gives -1.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(digits);
}

long numberOf(const std::string& path) {
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is used. The
  // prefix runs up to and including the last dash, so the digits after it are read.
  const std::string base = path.substr(path.rfind('/') + 1);
  const std::string::size_type dash = base.rfind('-');
  return dash == std::string::npos ? -1 : ringNumber(base, base.substr(0, dash + 1));
}

std::int64_t modifiedNs(const std::string& path) {
  struct stat st;
  // A snapshot that cannot be stat'ed gets -1, so it loses to any that can.
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// "name.cir" -> "name-2.cir"; other names get the number at their end.
std::string numbered(const std::string& name, int n) {
  static const std::string ext = ".cir";
  // For example, "recovered_p.a.cir" with 2 gives "recovered_p.a-2.cir".
  const std::string tag = "-" + std::to_string(n);
  if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    return name.substr(0, name.size() - ext.size()) + tag + ext;
  return name + tag;
}

}  // namespace

std::string Recovery::newest(const std::vector<std::string>& snapshots) {
  std::int64_t latest = -1;
  std::vector<std::string> tied;
  for (const std::string& s : snapshots) {
    const std::int64_t t = modifiedNs(s);
    if (t > latest) {
      latest = t;
      tied.clear();
    }
    // Every snapshot with the latest time is kept. If none can be stat'ed, all of them tie at -1.
    if (t == latest) tied.push_back(s);
  }
  if (tied.size() < 2) return tied.empty() ? std::string() : tied.front();
  // Written within one tick of the file clock: the last one written is the one whose
  // successor in the ring is not among them (the highest such number when several are).
  std::set<long> numbers;
  for (const std::string& s : tied) numbers.insert(numberOf(s));
  std::string best, fallback;
  long bestNumber = -1, fallbackNumber = -1;
  for (const std::string& s : tied) {
    const long n = numberOf(s);
    // For example, tied numbers {8, 9, 0}: 9 follows 8 and 0 follows 9, but 1 is absent, so 0 is
    // the last written after the ring wrapped. Numbers of ten or more compare against n + 1.
    const long next = n >= 0 && n < static_cast<long>(kRing) ? (n + 1) % kRing : n + 1;
    if (numbers.count(next) == 0 && n > bestNumber) {
      best = s;
      bestNumber = n;
    }
    if (n > fallbackNumber) {
      fallback = s;
      fallbackNumber = n;
    }
  }
  // When every tied number has its successor present, for example all of 0 to 9, the highest
  // number is used.
  return best.empty() ? fallback : best;
}

namespace {

std::string plainProject(const std::string& project) {
  // A dropped name leaves the copy named "recovered_.<name>".
  if (project.empty() || isPlainName(project)) return project;
  std::cerr << "Der Projektname \"" << oneLineName(project)
            << "\" der Sperrdatei ist kein einfacher Name und wird im Namen der Kopien"
               " weggelassen."
            << std::endl;
  return std::string();
}

std::string plainTabName(const std::string& name) {
  // "." marks a circuit that was never saved. A rejected name becomes "." and is restored as
  // "unbenannt.cir".
  if (name == "." || isPlainName(name)) return name;
  std::cerr << "Der Tab-Name \"" << oneLineName(name)
            << "\" der Sperrdatei ist kein einfacher Dateiname; die Schaltung wird unter"
               " einem anderen Namen wiederhergestellt."
            << std::endl;
  return ".";
}

// Only a regular file itself is a snapshot: a link could lead out of the work folder.
bool isSnapshotFile(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link is refused even when it points to a regular file.
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  std::cerr << "Die Sicherung " << path
            << " ist keine gewöhnliche Datei und wird nicht wiederhergestellt." << std::endl;
  return false;
}

}  // namespace

std::vector<Recovery::Item> Recovery::collect(const std::string& lockPath) {
  Project lock(lockPath, true);
  std::vector<Project::KeptTab> tabs;
  const std::string project = plainProject(lock.getName());
  const std::vector<std::uint64_t> ids = lock.getOpenTabIds();
  const std::vector<std::string> names = lock.getOpenTabs();
  // Ids and names are paired by index, up to the shorter of the two lists.
  for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i)
    tabs.push_back(Project::KeptTab{ids[i], project, plainTabName(names[i])});
  for (const Project::KeptTab& kept : lock.getKept())
    tabs.push_back(Project::KeptTab{kept.id, plainProject(kept.project), plainTabName(kept.name)});

  std::vector<std::string> entries;
  try {
    // An unreadable work folder leaves no entries. Every tab is then listed without a snapshot,
    // and apply deletes nothing for it.
    Glib::Dir dir(App::home_lumox_path);
    entries.assign(dir.begin(), dir.end());
  } catch (const Glib::Error& e) {
    std::cerr << "Der Arbeitsordner " << App::home_lumox_path
              << " kann nicht gelesen werden: " << e.what().raw() << std::endl;
  }
  // Byte order makes each tab's snapshot list come out the same on every run.
  std::sort(entries.begin(), entries.end());

  std::set<std::string> taken;
  std::vector<Item> items;
  for (const Project::KeptTab& tab : tabs) {
    Item item;
    item.tab = tab;
    // Snapshots of the tab, whatever numbers they carry.
    const std::string prefix = "undo-" + std::to_string(tab.id) + "-";
    for (const std::string& entry : entries) {
      if (ringNumber(entry, prefix) < 0) continue;
      const std::string path = App::home_lumox_path + "/" + entry;
      std::cout << "try: " << path << std::endl;
      if (isSnapshotFile(path)) item.snapshots.push_back(path);
    }
    item.snapshot = newest(item.snapshots);

    // A circuit that was never saved has no name of its own.
    const std::string name = tab.name == "." ? "unbenannt.cir" : tab.name;
    const std::string base = "recovered_" + tab.project + "." + name;
    std::string file = base;
    // The name is skipped when an earlier item already took it, when it exists, or when it is a
    // link. G_FILE_TEST_EXISTS follows links, so a dangling link is caught only by the second
    // test. For example, if "recovered_p.a.cir" exists, the next tries are "-2", then "-3".
    for (int n = 2; taken.count(file) != 0 ||
                    g_file_test((App::cir_path + "/" + file).c_str(), G_FILE_TEST_EXISTS) ||
                    g_file_test((App::cir_path + "/" + file).c_str(), G_FILE_TEST_IS_SYMLINK);
         ++n)
      file = numbered(base, n);
    taken.insert(file);
    item.target = App::cir_path + "/" + file;
    items.push_back(item);
  }
  return items;
}

std::vector<Project::KeptTab> Recovery::apply(const std::vector<Item>& items, bool accepted) {
  std::vector<Project::KeptTab> kept;
  for (const Item& item : items) {
    // Cancelling copies nothing, and every snapshot is deleted below, as the dialog warns.
    if (accepted && !item.snapshot.empty()) {
      // Read through no link, and linked to its name only once whole and where no file is.
      std::string text, reason;
      // O_NOFOLLOW refuses a snapshot that became a link after collect checked it.
      if (!readRegularFile(item.snapshot, text, reason, O_NOFOLLOW) ||
          !createFile(item.target, text, reason)) {
        std::cerr << "Die Sicherung " << oneLineName(item.snapshot) << " konnte nicht nach "
                  << oneLineName(item.target) << " kopiert werden (" << oneLineName(reason)
                  << "); sie bleibt erhalten und wird beim nächsten Start wieder angeboten."
                  << std::endl;
        // The tab's snapshots stay on disk, and the tab is returned so the next start offers it
        // again.
        kept.push_back(item.tab);
        continue;
      }
    }
    // Reached for copied items, for items without a snapshot, and for every item when the dialog
    // was cancelled. Unlink failures are ignored.
    for (const std::string& s : item.snapshots) g_unlink(s.c_str());
  }
  return kept;
}

void Recovery::run() {
  // The lock belongs to a running program, whose snapshots are still in use, so nothing is read or
  // deleted.
  if (LockFile::heldByOther()) {
    std::cout << "Die Sperrdatei " << LockFile::path()
              << " gehört einem laufenden Programm; es wird nichts wiederhergestellt." << std::endl;
    return;
  }
  std::cout << "ACHTUNG: Programm wurde nicht ordnungsgemäß beendet." << std::endl;
  std::cout << "Leite Wiederherstellungsfunktion ein." << std::endl;
  const std::vector<Item> items = collect(LockFile::path());
  std::vector<std::pair<std::string, std::string>> list;
  for (const Item& item : items) list.emplace_back(item.snapshot, item.target);
  bool accepted = false;
  {
    // The dialog is destroyed before apply copies or deletes anything.
    RecoverDlg dialog(list);
    accepted = dialog.run();
  }
  // The stale lock has served, but for the tabs whose snapshots are kept; this run writes its
  // own, carrying those.
  LockFile::keep(apply(items, accepted));
}
