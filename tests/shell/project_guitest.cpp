// Projects in the main window, through its real actions and dialogs: a project made in its
// dialog, circuits opened in it, closed and reopened; names that must not leave their folder;
// a file that is no project; the recent projects menu; the import of nested sub-circuits; and
// the whole program restarted and reopening its project from the recent menu.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/messagedialog.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "model/CircuitChild.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "shell/NewProject.h"
#include "shell/Project.h"
#include "tests/common/ProgramProcess.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"

using testsupport::pumpEvents;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using testsupport::circuitUsing;

bool isDir(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }
bool isFile(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }

// The names of the "tab" elements of a project file, in order.
std::vector<std::string> recordedTabs(const std::string& file) {
  std::vector<std::string> names;
  const std::string text = readFile(file);
  static const std::regex re("<tab id=\"[0-9]+\">([^<]*)</tab>");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

// Plays one step per poll on the dialog shown at that moment; the last step answers every
// further dialog.
class Script : public testsupport::DialogAnswerer {
 public:
  explicit Script(std::vector<Step> steps)
      : DialogAnswerer(std::move(steps), {Again::EveryPoll, true, 60}) {}
};

using testsupport::respond;

// Answers a file chooser with a file.
Script::Step choose(const std::string& file) {
  return [file](Gtk::Dialog& d) {
    if (Gtk::FileChooserDialog* f = dynamic_cast<Gtk::FileChooserDialog*>(&d)) f->set_filename(file);
    d.response(Gtk::RESPONSE_OK);
  };
}

// Real key presses through the X server to the focus widget of a window.
void pressKeys(Gtk::Window& window, const std::vector<guint>& keys) {
  for (guint key : keys) {
    gdk_test_simulate_key(window.get_window()->gobj(), -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(window.get_window()->gobj(), -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE);
  }
}

void typeText(Gtk::Window& window, const std::string& text) {
  std::vector<guint> keys;
  for (char c : text) keys.push_back(gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
  pressKeys(window, keys);
}

class ProjectWindowTest : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    prepareApp();
    for (const char* dir : {"/plan", "/projekte"}) g_mkdir((work + dir).c_str(), 0700);
    window = new MainWindow();
    adoptWindow(window, false);
    window->show();
    pumpEvents();
  }
  void TearDown() override {
    {
      Script discard({respond(Gtk::RESPONSE_YES)});
      window->closeProject();
    }
    delete window;
    releaseApp();
  }
  void run(const char* name) { runAction(*window, name); }
  std::vector<std::string> tabLabels() {
    std::vector<std::string> labels;
    for (CircuitTab* tab : window->getOpenTabs()) labels.push_back(tab->tabLabel->get_text());
    return labels;
  }
  std::vector<Gtk::MenuItem*> recentItems() {
    std::vector<Gtk::MenuItem*> items;
    for (Gtk::Widget* w : window->m_pRecentMenu->get_children())
      if (Gtk::MenuItem* item = dynamic_cast<Gtk::MenuItem*>(w)) items.push_back(item);
    return items;
  }
  std::vector<std::string> recentLabels() {
    std::vector<std::string> labels;
    for (Gtk::MenuItem* item : recentItems()) {
      Gtk::Label* label = dynamic_cast<Gtk::Label*>(item->get_child());
      labels.push_back(label ? std::string(label->get_text()) : "?");
    }
    return labels;
  }
  // Runs the new-project command, answering its dialog with the name typed as it stands.
  void newProject(const std::string& name, int response = Gtk::RESPONSE_OK) {
    Script script({[&](Gtk::Dialog& d) {
                     if (NewProject* p = dynamic_cast<NewProject*>(&d)) p->m_NameEntry.set_text(name);
                     d.response(response);
                   },
                   respond(Gtk::RESPONSE_OK)});
    run("ProjectNew");
  }

  MainWindow* window = nullptr;
};

}  // namespace

namespace {
std::vector<std::string> listRows() {
  std::vector<std::string> rows;
  Gtk::ListViewText& list = static_cast<MainWindow*>(App::pWindow)->m_CircuitList;
  for (guint i = 0; i < list.size(); ++i) rows.push_back(list.get_text(i, 0));
  return rows;
}
}  // namespace

TEST_F(ProjectWindowTest, ProjectMadeInItsDialogKeepsItsTabsAcrossCloseAndOpen) {
  ASSERT_NE(window->m_pRecentMenu, nullptr);
  EXPECT_TRUE(recentItems().empty());
  EXPECT_EQ(window->get_title(), "Lumox []");

  const std::string folder = work + "/projekte/Ampel";
  const std::string file = folder + "/Ampel.lumox";
  std::string shownFile, shownFolder, emptyFile;
  {
    // The name is typed key by key; the file and folder entries follow; OK takes it.
    Script script({[&](Gtk::Dialog& d) {
                     NewProject& p = dynamic_cast<NewProject&>(d);
                     emptyFile = p.m_FileEntry.get_text();
                     p.m_NameEntry.grab_focus();
                     typeText(p, "Ampel");
                   },
                   [&](Gtk::Dialog& d) {
                     NewProject& p = dynamic_cast<NewProject&>(d);
                     shownFile = p.m_FileEntry.get_text();
                     shownFolder = p.m_FolderEntry.get_text();
                     gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(d.gobj(), GTK_RESPONSE_OK));
                     pressKeys(d, {GDK_Return});
                   },
                   [](Gtk::Dialog&) {}});
    run("ProjectNew");
  }
  EXPECT_EQ(emptyFile, work + "/projekte//.lumox");
  EXPECT_EQ(shownFile, file);
  EXPECT_EQ(shownFolder, folder);
  ASSERT_NE(window->m_pProject, nullptr) << App::getErrString(true);
  EXPECT_EQ(window->get_title(), "Lumox [Ampel]");
  EXPECT_EQ(App::cir_path, folder + "/cir");
  EXPECT_EQ(App::plan_path, folder + "/plan");
  EXPECT_TRUE(isDir(folder + "/plan"));
  EXPECT_EQ(readFile(file), "<?xml version=\"1.0\"?>\n<LumoxProject>\n  <name>Ampel</name>\n  <file>" +
                                file + "</file>\n  <tabs/>\n</LumoxProject>\n");
  EXPECT_EQ(recentLabels(), std::vector<std::string>{file});
  EXPECT_TRUE(window->m_refActionGroup->get_action("ProjectSave")->get_sensitive());

  // Two circuits opened through the Open command; each opening records the tabs.
  writeFile(folder + "/cir/a.cir", circuitUsing({}));
  writeFile(folder + "/cir/b.cir", circuitUsing({}));
  for (const char* name : {"a.cir", "b.cir"}) {
    Script script({choose(folder + "/cir/" + name)});
    run("Open");
  }
  ASSERT_EQ(tabLabels(), (std::vector<std::string>{"a.cir", "b.cir"}));
  EXPECT_EQ(recordedTabs(file), (std::vector<std::string>{"a.cir", "b.cir"}));
  // The lock file follows with the project's name, for the recovery copies' names.
  EXPECT_EQ(recordedTabs(work + "/.lock"), (std::vector<std::string>{"a.cir", "b.cir"}));
  EXPECT_NE(readFile(work + "/.lock").find("<name>Ampel</name>"), std::string::npos);
  const std::string ids = "<tab id=\"" + std::to_string(window->getOpenTabs()[0]->getTabId()) + "\">a.cir";
  EXPECT_NE(readFile(file).find(ids), std::string::npos) << readFile(file);

  run("ProjectClose");
  EXPECT_EQ(window->m_pProject, nullptr);
  EXPECT_TRUE(tabLabels().empty());
  EXPECT_EQ(window->get_title(), "Lumox []");
  EXPECT_EQ(App::cir_path, work + "/cir");
  EXPECT_FALSE(window->m_refActionGroup->get_action("ProjectSave")->get_sensitive());
  EXPECT_EQ(recordedTabs(file), (std::vector<std::string>{"a.cir", "b.cir"}));
  // Closed, the list is the work folder's again.
  writeFile(work + "/cir/w.cir", circuitUsing({}));
  window->on_action_ReloadCircuits();
  EXPECT_EQ(listRows(), std::vector<std::string>{"w"});

  {
    Script script({choose(file)});
    run("ProjectOpen");
  }
  EXPECT_EQ(tabLabels(), (std::vector<std::string>{"a.cir", "b.cir"}));
  EXPECT_EQ(window->get_title(), "Lumox [Ampel]");
  // The circuit list shows the project's circuits while it is open.
  EXPECT_EQ(listRows(), (std::vector<std::string>{"a", "b"}));
  // Opened twice in a row: listed once.
  EXPECT_EQ(recentLabels(), std::vector<std::string>{file});
  EXPECT_EQ(App::getErrString(true), "");
}

// Return in the question about a changed tab keeps the project open with its work: the key
// lands on "Abbrechen".
TEST_F(ProjectWindowTest, EnterInTheQuestionAboutChangesKeepsTheProjectOpen) {
  newProject("Werk");
  ASSERT_NE(window->m_pProject, nullptr) << App::getErrString(true);
  writeFile(App::cir_path + "/a.cir", circuitUsing({}));
  CircuitTab* tab = window->openCircuit(App::cir_path + "/a.cir", "");
  tab->changed(true);
  int focused = 0, response = 0, waited = 0;
  {
    Script enter({[&](Gtk::Dialog& d) {
                    if (Gtk::Widget* focus = d.get_focus()) focused = d.get_response_for_widget(*focus);
                    d.signal_response().connect([&response](int id) { response = id; });
                    pressKeys(d, {GDK_Return});
                  },
                  // Should the key be lost, the dialog goes after a long while.
                  [&](Gtk::Dialog& d) {
                    if (++waited > 500) d.response(Gtk::RESPONSE_DELETE_EVENT);
                  }});
    run("ProjectClose");
  }
  EXPECT_EQ(focused, Gtk::RESPONSE_CANCEL);
  EXPECT_EQ(response, Gtk::RESPONSE_CANCEL);
  EXPECT_NE(window->m_pProject, nullptr);
  EXPECT_EQ(tabLabels(), std::vector<std::string>{"a.cir *"});
  EXPECT_EQ(window->get_title(), "Lumox [Werk]");
}

TEST_F(ProjectWindowTest, NewProjectNamesThatAreNoPlainNamesCreateNothing) {
  // A project that is open stays open through every refusal.
  newProject("Alt");
  ASSERT_NE(window->m_pProject, nullptr);
  struct Case {
    const char* name;
    int response;
    bool reported;
  };
  for (const Case& c : std::vector<Case>{{"", Gtk::RESPONSE_OK, false},
                                          {"Neu", Gtk::RESPONSE_CANCEL, false},
                                          {"Neu", Gtk::RESPONSE_DELETE_EVENT, false},
                                          {"../Ausbruch", Gtk::RESPONSE_OK, true},
                                          {"a/b", Gtk::RESPONSE_OK, true},
                                          {".versteckt", Gtk::RESPONSE_OK, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    {
      Script script({[&](Gtk::Dialog& d) {
                       dynamic_cast<NewProject&>(d).m_NameEntry.set_text(c.name);
                       d.response(c.response);
                     },
                     respond(Gtk::RESPONSE_OK)});
      run("ProjectNew");
      texts = script.texts;
    }
    EXPECT_EQ(window->get_title(), "Lumox [Alt]");
    EXPECT_EQ(texts.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(texts[0].find("Projekt erzeugen"), std::string::npos) << texts[0];
      EXPECT_NE(texts[0].find("kein einfacher Name"), std::string::npos) << texts[0];
    }
  }
  EXPECT_FALSE(isDir(work + "/Ausbruch"));
  EXPECT_FALSE(isDir(work + "/projekte/a"));
  EXPECT_FALSE(isDir(work + "/projekte/.versteckt"));
  EXPECT_FALSE(isDir(work + "/projekte/Neu"));
}

TEST_F(ProjectWindowTest, AFileThatIsNoProjectStaysAndTabNamesStayInTheCircuitFolder) {
  // A circuit file chosen as a project opens without name and is never written over.
  const std::string notProject = work + "/projekte/schaltung.cir";
  const std::string content = circuitUsing({});
  writeFile(notProject, content);
  writeFile(work + "/projekte/cir/x.cir", content);
  {
    Script script({choose(notProject), respond(Gtk::RESPONSE_OK)});
    run("ProjectOpen");
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_NE(script.texts[0].find("keine Projektdatei"), std::string::npos) << script.texts[0];
  }
  ASSERT_NE(window->m_pProject, nullptr);
  EXPECT_EQ(window->get_title(), "Lumox []");
  {
    Script script({respond(Gtk::RESPONSE_OK)});
    window->openCircuit(work + "/projekte/cir/x.cir", "");
    run("ProjectSave");
    window->closeProject();
  }
  EXPECT_EQ(readFile(notProject), content);
  App::getErrString(true);

  // Recorded tabs: empty and "." are skipped quietly; names that leave the folder are refused.
  const std::string folder = work + "/projekte/P";
  g_mkdir(folder.c_str(), 0700);
  g_mkdir((folder + "/cir").c_str(), 0700);
  writeFile(folder + "/cir/ok.cir", content);
  writeFile(folder + "/ok.cir", content);
  writeFile(folder + "/P.lumox",
            "<LumoxProject><name>P</name><tabs><tab id=\"1\"></tab><tab id=\"2\">.</tab>"
            "<tab id=\"3\">../ok.cir</tab><tab id=\"4\">.hidden.cir</tab>"
            "<tab id=\"5\">ok.cir</tab></tabs></LumoxProject>");
  {
    Script script({respond(Gtk::RESPONSE_OK)});
    window->openProject(folder + "/P.lumox");
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_NE(script.texts[0].find("Projekt öffnen"), std::string::npos);
    EXPECT_NE(script.texts[0].find("../ok.cir"), std::string::npos) << script.texts[0];
    EXPECT_NE(script.texts[0].find(".hidden.cir"), std::string::npos) << script.texts[0];
  }
  EXPECT_EQ(tabLabels(), std::vector<std::string>{"ok.cir"});
  EXPECT_EQ(recordedTabs(folder + "/P.lumox"), std::vector<std::string>{"ok.cir"});
}

TEST_F(ProjectWindowTest, RecentMenuDropsAProjectThatIsGone) {
  const std::string gone = work + "/projekte/weg/weg.lumox";
  const std::string kept = work + "/projekte/A_b/A_b.lumox";
  g_mkdir((work + "/projekte/A_b").c_str(), 0700);
  writeFile(kept, "<LumoxProject><name>A_b</name><tabs/></LumoxProject>");
  App::addToRecentProjects(kept);
  App::addToRecentProjects(gone);
  window->updateRecentProjectsMenu();
  // Newest first, the underscore shown as it is.
  ASSERT_EQ(recentLabels(), (std::vector<std::string>{gone, kept}));

  {
    Script script({respond(Gtk::RESPONSE_OK)});
    recentItems()[0]->activate();
    pumpEvents();
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_NE(script.texts[0].find("Projektdatei nicht vorhanden."), std::string::npos);
    EXPECT_NE(script.texts[0].find("entfernt"), std::string::npos) << script.texts[0];
  }
  EXPECT_EQ(window->m_pProject, nullptr);
  EXPECT_EQ(App::getRecentProjects(), std::vector<std::string>{kept});
  ASSERT_EQ(recentLabels(), std::vector<std::string>{kept});

  recentItems()[0]->activate();
  pumpEvents();
  EXPECT_EQ(window->get_title(), "Lumox [A_b]");
  EXPECT_EQ(recentLabels(), std::vector<std::string>{kept});
}

TEST_F(ProjectWindowTest, ImportBringsNestedSubCircuitsAlong) {
  // Without a project the command does nothing.
  {
    Script script({respond(Gtk::RESPONSE_CANCEL)});
    window->on_action_ProjectImport();
    pumpEvents();
    EXPECT_EQ(script.count, 0);
  }
  newProject("Imp");
  ASSERT_NE(window->m_pProject, nullptr);
  const std::string cir = work + "/projekte/Imp/cir";
  const std::string src = testsupport::makeTempDir("bib");
  writeFile(src + "/top.cir", circuitUsing({"mid"}));
  writeFile(src + "/mid.cir", circuitUsing({"leaf", "leaf"}));
  writeFile(src + "/leaf.cir", circuitUsing({}));
  {
    Script script({choose(src + "/top.cir"), respond(Gtk::RESPONSE_OK)});
    testing::internal::CaptureStdout();
    run("ProjectImport");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(script.count, 1);
  }
  for (const char* name : {"top.cir", "mid.cir", "leaf.cir"})
    EXPECT_EQ(readFile(cir + "/" + name), readFile(src + "/" + name)) << name;

  // The imported circuit opens whole from the project.
  CircuitTab* tab = window->openCircuit(cir + "/top.cir", "");
  EXPECT_NE(tab->circuit->findChildByName("e0"), nullptr);
  EXPECT_EQ(App::getErrString(true), "");

  // Again: the file is there already; the copy's own error text is shown under "Fehler".
  writeFile(cir + "/top.cir", "eigene");
  {
    Script script({choose(src + "/top.cir"), respond(Gtk::RESPONSE_OK)});
    testing::internal::CaptureStdout();
    run("ProjectImport");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_NE(script.texts[0].find("Fehler"), std::string::npos) << script.texts[0];
  }
  EXPECT_EQ(readFile(cir + "/top.cir"), "eigene");
}

TEST(ProjectProgram, RestartedProgramReopensTheProjectFromTheRecentMenu) {
  const std::string home = testsupport::makeTempDir("home");
  const std::string folder = home + "/lumox/projekte/Ampel";
  const std::string file = folder + "/Ampel.lumox";
  auto shot = [](const std::string& name) {
    std::system(("import -window root /tmp/" + name + " >/dev/null 2>&1").c_str());
  };
  auto waitFor = [](const std::function<bool()>& done) { return testsupport::waitUntil(done); };
  std::vector<std::string> firstRun;
  {
    testsupport::Program p(home);
    const std::string main = p.startToMain();
    ASSERT_FALSE(main.empty()) << p.output();

    // Project menu, third entry: a new project, named by typing; Tab Tab reaches OK.
    p.keys(main, "alt+p Down Down Return");
    const std::string dialog = p.waitWindow("^Neues Projekt erstellen$");
    ASSERT_FALSE(dialog.empty()) << p.output();
    std::system(("xdotool type --window " + dialog + " --delay 50 Ampel").c_str());
    shot("project_new.png");
    p.keys(dialog, "Tab Tab Return");
    ASSERT_FALSE(p.waitWindow("^Lumox \\[Ampel\\]$").empty()) << p.output();
    ASSERT_TRUE(isFile(file));

    // Two circuits of the project opened through the Open dialog, by typing their paths.
    for (const char* name : {"a.cir", "b.cir"}) {
      writeFile(folder + "/cir/" + name, circuitUsing({}));
      p.keys(main, "ctrl+o");
      const std::string chooser = p.waitWindow("^Schaltung öffnen...$");
      ASSERT_FALSE(chooser.empty()) << p.output();
      p.keys(chooser, "ctrl+l ctrl+a");
      std::system(("xdotool type --window " + chooser + " --delay 30 '" + folder + "/cir/" + name + "'").c_str());
      p.keys(chooser, "Return");
      ASSERT_TRUE(waitFor([&] { return !recordedTabs(file).empty() && recordedTabs(file).back() == name; }))
          << readFile(file) << p.output();
    }
    shot("project_tabs.png");
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    firstRun = recordedTabs(file);
  }
  EXPECT_EQ(firstRun, (std::vector<std::string>{"a.cir", "b.cir"}));
  const std::string before = readFile(file);

  {
    testsupport::Program p(home);
    const std::string main = p.startToMain();
    ASSERT_FALSE(main.empty()) << p.output();
    // The first entry of the project menu is the recent submenu; its top entry is the project.
    p.keys(main, "alt+p Right");
    g_usleep(300000);
    shot("project_recent.png");
    p.keys(main, "Return");
    ASSERT_FALSE(p.waitWindow("^Lumox \\[Ampel\\]$").empty()) << p.output();
    shot("project_reopened.png");
    p.keys(main, "ctrl+q");
    ASSERT_TRUE(p.waitExit()) << p.output();
    EXPECT_EQ(p.output().find("ERROR:"), std::string::npos) << p.output();
  }
  // Quitting saved the tabs that the reopening brought back, under this run's tab ids.
  EXPECT_EQ(recordedTabs(file), firstRun);
  EXPECT_NE(readFile(file), before);
}
