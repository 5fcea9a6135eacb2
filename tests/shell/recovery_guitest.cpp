// Crash recovery as a user meets it: the real program edits two circuits, is killed, and the
// next start restores both from their newest snapshots. A normal quit leaves no lock file, and
// a second program started beside a running one leaves that one's lock file alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <glib/gstdio.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <gtkmm/listviewtext.h>

#include "shell/RecoverDlg.h"

#include "tests/common/ProgramProcess.h"
#include "tests/common/TestSupport.h"

using testsupport::Program;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const char* kCircuit =
    "<?xml version=\"1.0\"?>\n<schaltung name=\"c\" version=\"2\">\n"
    "  <settings type=\"complex\"/>\n  <circuit>\n"
    "    <in name=\"a\" value=\"0\" pinCount=\"1\"/>\n"
    "  </circuit>\n</schaltung>\n";

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

bool waitFor(const std::function<bool()>& done) { return testsupport::waitUntil(done); }

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The undo snapshots in the work folder with their contents.
std::map<std::string, std::string> snapshots(const std::string& work) {
  std::map<std::string, std::string> found;
  static const std::regex re("undo-[0-9]+-[0-9]+\\.tmp");
  Glib::Dir dir(work);
  for (const std::string& name : dir)
    if (std::regex_match(name, re)) found[name] = readFile(work + "/" + name);
  return found;
}

// The tab ids and names a lock file records, in order.
std::vector<std::pair<std::string, std::string>> lockTabs(const std::string& lock) {
  std::vector<std::pair<std::string, std::string>> tabs;
  const std::string text = readFile(lock);
  static const std::regex re("<tab id=\"([0-9]+)\">([^<]*)</tab>");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
    tabs.emplace_back((*it)[1], (*it)[2]);
  return tabs;
}

// The newest content of a tab: edits only add inputs, so the one with the most.
std::string lastEdit(const std::map<std::string, std::string>& snaps, const std::string& id) {
  std::string best;
  for (const auto& s : snaps)
    if (s.first.compare(0, 6 + id.size(), "undo-" + id + "-") == 0 &&
        count(s.second, "<in ") > count(best, "<in "))
      best = s.second;
  return best;
}

void shot(const std::string& name) {
  std::system(("import -window root /tmp/" + name + " >/dev/null 2>&1").c_str());
}

}  // namespace

TEST(RecoveryProgram, KilledProgramIsRecoveredAtTheNextStart) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string work = home + "/lumox";
  const std::string lock = work + "/.lock";
  std::map<std::string, std::string> before;
  std::vector<std::pair<std::string, std::string>> tabs;
  std::string oldLock;
  {
    Program p(home);
    const std::string main = p.startToMain();
    ASSERT_FALSE(main.empty()) << p.output();
    ASSERT_TRUE(waitFor([&] { return lockTabs(lock).size() == 1; })) << readFile(lock);

    // A circuit file, opened through the Open dialog and given two more inputs.
    const std::string file = work + "/cir/ampel.cir";
    writeFile(file, kCircuit);
    p.keys(main, "ctrl+o");
    const std::string chooser = p.waitWindow("^Schaltung öffnen...$");
    ASSERT_FALSE(chooser.empty()) << p.output();
    p.keys(chooser, "ctrl+l ctrl+a");
    std::system(("xdotool type --window " + chooser + " --delay 30 '" + file + "'").c_str());
    p.keys(chooser, "Return");
    ASSERT_TRUE(waitFor([&] { return !lockTabs(lock).empty() && lockTabs(lock)[0].second == "ampel.cir"; }))
        << readFile(lock);
    p.keys(main, "ctrl+shift+i ctrl+shift+i");
    // A new circuit, never saved, with one more input.
    p.keys(main, "ctrl+n");
    ASSERT_TRUE(waitFor([&] { return lockTabs(lock).size() == 2; })) << readFile(lock);
    p.keys(main, "ctrl+shift+i");

    tabs = lockTabs(lock);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[1].second, ".");
    ASSERT_TRUE(waitFor([&] {
      before = snapshots(work);
      return count(lastEdit(before, tabs[0].first), "<in ") == 3 &&
             count(lastEdit(before, tabs[1].first), "<in ") == 1;
    })) << p.output();
    oldLock = readFile(lock);
    p.killHard();
  }
  EXPECT_EQ(readFile(lock), oldLock);
  const std::string first = work + "/cir/recovered_.ampel.cir";
  const std::string second = work + "/cir/recovered_.unbenannt.cir";
  // A file of the first copy's name is there already: it stays, the copy takes another name.
  writeFile(first, "eigene");

  {
    Program p(home);
    const std::string dialog = p.startToRecovery();
    ASSERT_FALSE(dialog.empty()) << p.output();
    EXPECT_TRUE(p.waitWindow("^Lumox \\[\\]$", 1).empty());
    g_usleep(300000);
    shot("recovery_dialog.png");
    // The list has the focus; the first button after it restores.
    p.keys(dialog, "Tab Return");
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();

    const std::string out = p.output();
    EXPECT_NE(out.find("ACHTUNG: Programm wurde nicht ordnungsgemäß beendet.\nLeite Wiederherstellungsfunktion ein.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n" + tabs[0].first + "\n" + tabs[1].first + "\n"), std::string::npos) << out;
    EXPECT_EQ(readFile(first), "eigene");
    EXPECT_EQ(readFile(work + "/cir/recovered_.ampel-2.cir"), lastEdit(before, tabs[0].first));
    EXPECT_EQ(readFile(second), lastEdit(before, tabs[1].first));
    // The old run's snapshots are gone; the lock file is this run's.
    for (const auto& s : before) EXPECT_FALSE(exists(work + "/" + s.first)) << s.first;
    EXPECT_TRUE(waitFor([&] { return lockTabs(lock).size() == 1; })) << readFile(lock);
    EXPECT_NE(readFile(lock), oldLock);

    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(p.output().find("ERROR:"), std::string::npos) << p.output();
  }
}

TEST(RecoveryProgram, ASecondProgramLeavesTheFirstOnesLockAlone) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string lock = home + "/lumox/.lock";
  Program first(home, "first.txt");
  ASSERT_FALSE(first.startToMain(true).empty()) << first.output();
  ASSERT_TRUE(waitFor([&] { return lockTabs(lock).size() == 1; }));
  const std::string held = readFile(lock);

  Program second(home, "second.txt");
  const std::string main = second.startToMain(true);
  ASSERT_FALSE(main.empty()) << second.output();
  EXPECT_TRUE(second.waitWindow("^Wiederherstellung", 1).empty());
  const std::string out = second.output();
  EXPECT_EQ(out.find("ACHTUNG"), std::string::npos) << out;
  EXPECT_NE(out.find("gehört einem laufenden Programm"), std::string::npos) << out;
  second.keys(main, "ctrl+n");
  second.keys(main, "ctrl+q");
  ASSERT_TRUE(second.waitExit()) << second.output();
  EXPECT_EQ(readFile(lock), held);

  const std::string firstMain =
      first.waitWindow("^Lumox \\[\\]$", testsupport::kPatienceSeconds, true);
  first.keys(firstMain, "ctrl+q");
  ASSERT_TRUE(first.waitExit()) << first.output();
  EXPECT_FALSE(exists(lock));
}

// Fifos named like the lock and settings files hold up neither the start nor the quit.
TEST(RecoveryProgram, FifosInTheWorkFolderHangNothing) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string work = home + "/lumox";
  g_mkdir(work.c_str(), 0700);
  ASSERT_EQ(mkfifo((work + "/.lock").c_str(), 0600), 0);
  Program p(home);
  const std::string main = p.startToMain();
  ASSERT_FALSE(main.empty()) << p.output();
  // The window answers: a new tab rewrites the lock file, and the errors dialog names it.
  p.keys(main, "ctrl+n");
  const std::string errors = p.waitWindow("^$", 20, true);
  ASSERT_FALSE(errors.empty()) << p.output();
  shot("recovery_fifos.png");
  p.keys(errors, "Return");
  EXPECT_NE(p.output().find("Die Projektdatei " + work +
                            "/.lock konnte nicht geschrieben werden: keine gewöhnliche Datei"),
            std::string::npos)
      << p.output();
  ASSERT_EQ(mkfifo((work + "/.settings.xml").c_str(), 0600), 0);
  p.keys(main, "ctrl+q");
  ASSERT_TRUE(p.waitExit(60)) << p.output();
  const std::string out = p.output();
  EXPECT_EQ(out.find("ACHTUNG"), std::string::npos) << out;
  EXPECT_NE(out.find("Konnte Einstellungen nicht schreiben: " + work +
                     "/.settings.xml: keine gewöhnliche Datei."),
            std::string::npos)
      << out;
  for (const char* name : {"/.lock", "/.settings.xml"}) {
    struct stat st;
    ASSERT_EQ(lstat((work + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
  }
}

// A snapshot whose copy failed is offered again at a later start, after a normal quit too.
TEST(RecoveryProgram, AKeptSnapshotIsOfferedAtTheNextStart) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string work = home + "/lumox";
  const std::string lock = work + "/.lock";
  std::string edit;
  {
    Program p(home);
    const std::string main = p.startToMain();
    ASSERT_FALSE(main.empty()) << p.output();
    ASSERT_TRUE(waitFor([&] { return lockTabs(lock).size() == 1; })) << readFile(lock);
    const std::string id = lockTabs(lock)[0].first;
    p.keys(main, "ctrl+shift+i");
    ASSERT_TRUE(waitFor([&] { return !(edit = lastEdit(snapshots(work), id)).empty(); }))
        << p.output();
    p.killHard();
  }
  // The start after the crash: the copy's name is taken while the dialog is open.
  const std::string first = work + "/cir/recovered_.unbenannt.cir";
  {
    Program p(home);
    const std::string dialog = p.startToRecovery();
    ASSERT_FALSE(dialog.empty()) << p.output();
    writeFile(first, "eigene");
    p.keys(dialog, "Tab Return");
    // The start-up errors tell of the kept snapshot.
    const std::string errors = p.waitWindow("^$", 20, true);
    ASSERT_FALSE(errors.empty()) << p.output();
    g_usleep(300000);
    shot("recovery_kept.png");
    p.keys(errors, "Return");
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    EXPECT_NE(p.output().find("wird beim nächsten Start wieder angeboten"), std::string::npos)
        << p.output();
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    EXPECT_EQ(readFile(first), "eigene");
  }
  // The next start offers it again, under a name of its own.
  {
    Program p(home);
    p.start();
    std::string window = p.waitWindow("^(Lumox - Arbeitspfad|Wiederherstellung \\[BETA\\])$");
    ASSERT_FALSE(window.empty()) << p.output();
    if (testsupport::capture("xdotool getwindowname " + window) == "Lumox - Arbeitspfad\n") {
      p.keys(window, "Return");
      window = p.waitWindow("^Wiederherstellung \\[BETA\\]$");
      ASSERT_FALSE(window.empty()) << p.output();
    }
    p.keys(window, "Tab Return");
    const std::string main = p.waitWindow("^Lumox \\[\\]$");
    ASSERT_FALSE(main.empty()) << p.output();
    EXPECT_EQ(readFile(work + "/cir/recovered_.unbenannt-2.cir"), edit);
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    EXPECT_FALSE(exists(lock));
  }
}

TEST(RecoverDialog, ListsEachCopyWithItsSourceAndSaysWhichButtonWasPressed) {
  const std::string forty = "/" + std::string(39, 'a');
  // 42 bytes: the last 40 begin inside the "ä".
  const std::string umlaut = "/\xc3\xa4" + std::string(39, 'b');
  std::vector<std::pair<std::string, std::string>> list = {
      {"/w/undo-1-3.tmp", forty}, {"", "x" + forty}, {"undo-2-0.tmp", umlaut}};
  for (int response : {Gtk::RESPONSE_OK, Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_DELETE_EVENT}) {
    RecoverDlg dialog(list);
    Gtk::ListViewText* view = nullptr;
    for (Gtk::Widget* w : dialog.get_vbox()->get_children())
      if (Gtk::Bin* scroll = dynamic_cast<Gtk::Bin*>(w))
        if (!view) view = dynamic_cast<Gtk::ListViewText*>(scroll->get_child());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->size(), 3u);
    EXPECT_EQ(view->get_text(0, 0), forty);
    EXPECT_EQ(view->get_text(0, 1), "undo-1-3.tmp");
    EXPECT_EQ(view->get_text(1, 0), "..." + forty);
    EXPECT_EQ(view->get_text(1, 1), "");
    EXPECT_EQ(view->get_text(2, 0), "..." + std::string(39, 'b'));
    EXPECT_EQ(view->get_text(2, 1), "undo-2-0.tmp");
    // Answered once it runs: an answer before that would go nowhere.
    Glib::signal_timeout().connect(
        [&] {
          if (!dialog.get_visible()) return true;
          dialog.response(response);
          return false;
        },
        50);
    EXPECT_EQ(dialog.run(), response == Gtk::RESPONSE_OK) << response;
    EXPECT_FALSE(dialog.get_visible());
  }
}
