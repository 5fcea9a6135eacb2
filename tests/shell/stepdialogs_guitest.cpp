// The step simulation driven from the settings dialog with real events, the settings dialog's
// answers, the shortcut list against the window's real accelerators, and the about box with
// its links.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <gtkmm/accelmap.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/notebook.h>
#include <gtkmm/table.h>

#include "core/App.h"
#include "core/PropertyDialog2.h"
#include "editor/CircuitTab.h"
#include "editor/CircuitVisual.h"
#include "model/CircuitChild.h"
#include "model/CircuitContainer.h"
#include "model/CircuitIO.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"

namespace {

const bool kNoLinkHandlers = testsupport::withoutLinkHandlers();

const std::string kShots = "/tmp/lumox-shots";

// Children are placed in reverse order of the chain: each tick then moves the change on by one
// element, where the file order would let it ripple through in one go.
const char kChain[] = R"(<?xml version="1.0"?>
<schaltung name="kette" version="2">
  <settings type="complex"/>
  <circuit>
    <component name="L" cirid="led" simulate="1" x="440" y="40"/>
    <component name="n3" cirid="not" simulate="1" x="340" y="40"/>
    <component name="n2" cirid="not" simulate="1" x="240" y="40"/>
    <component name="n1" cirid="not" simulate="1" x="140" y="40"/>
    <component name="S" cirid="switch" simulate="1" x="10" y="40"/>
    <connect from="S.o0" to="n1.a"/>
    <connect from="n1.x" to="n2.a"/>
    <connect from="n2.x" to="n3.a"/>
    <connect from="n3.x" to="L.i"/>
  </circuit>
</schaltung>
)";

using testsupport::settle;

void screenshot(const std::string& name) {
  settle();
  g_mkdir_with_parents(kShots.c_str(), 0700);
  std::system(("import -window root " + kShots + "/" + name + " >/dev/null 2>&1").c_str());
}

// A real click through the X server at the middle of the widget.
void click(Gtk::Widget& w) {
  settle();
  int x = 0, y = 0;
  w.get_window()->get_origin(x, y);
  const Gtk::Allocation a = w.get_allocation();
  if (!w.get_has_window()) {
    x += a.get_x();
    y += a.get_y();
  }
  x += a.get_width() / 2;
  y += a.get_height() / 2;
  std::system(("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
               " click 1 >/dev/null 2>&1")
                  .c_str());
  settle();
}

// A real key press and release for the widget, which gets the focus first.
void key(Gtk::Widget& w, guint keyval, int mods = 0) {
  w.grab_focus();
  GdkWindow* win = w.get_toplevel()->get_window()->gobj();
  gdk_test_simulate_key(win, -1, -1, keyval, GdkModifierType(mods), GDK_KEY_PRESS);
  gdk_test_simulate_key(win, -1, -1, keyval, GdkModifierType(mods), GDK_KEY_RELEASE);
  settle();
}

// Replaces the entry's text by typing; the focus is taken once, as taking it selects the text.
void type(Gtk::Entry& entry, const std::string& text) {
  entry.grab_focus();
  entry.select_region(0, -1);
  GdkWindow* win = entry.get_toplevel()->get_window()->gobj();
  for (char c : text) {
    const guint keyval = c == '-' ? GDK_minus : static_cast<guint>(c);
    gdk_test_simulate_key(win, -1, -1, keyval, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(win, -1, -1, keyval, GdkModifierType(0), GDK_KEY_RELEASE);
    settle();
  }
}

template <typename W>
void collect(Gtk::Widget& root, std::vector<W*>& out) {
  if (W* w = dynamic_cast<W*>(&root)) out.push_back(w);
  if (Gtk::Container* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children()) collect(*child, out);
}

template <typename W>
std::vector<W*> all(Gtk::Widget& root) {
  std::vector<W*> out;
  collect(root, out);
  return out;
}

Gtk::Button* buttonLabelled(Gtk::Dialog& d, const std::string& label) {
  for (Gtk::Button* b : all<Gtk::Button>(*d.get_action_area()))
    if (b->get_label() == label) return b;
  return nullptr;
}

// Answers dialogs from the main loop while it lives: each newly shown dialog goes to the
// handler, which acts on it with real events.
class Answer : public testsupport::DialogAnswerer {
 public:
  explicit Answer(Step handler) : DialogAnswerer({std::move(handler)}, {Again::Never, true}) {}
};

// The settings dialog's page with the given tab text, shown by a real click on its tab.
Gtk::Table& showPage(Gtk::Dialog& d, const std::string& tabText) {
  Gtk::Notebook* nb = all<Gtk::Notebook>(*d.get_vbox()).at(0);
  for (int i = 0; i < nb->get_n_pages(); ++i) {
    Gtk::Widget* page = nb->get_nth_page(i);
    if (nb->get_tab_label_text(*page) != tabText) continue;
    click(*nb->get_tab_label(*page));
    EXPECT_EQ(nb->get_current_page(), i) << tabText;
    return *all<Gtk::Table>(*page).at(0);
  }
  ADD_FAILURE() << "no page " << tabText;
  return *all<Gtk::Table>(*nb->get_nth_page(0)).at(0);
}

guint attach(Gtk::Table& t, Gtk::Widget& w, const char* property) {
  guint v = 0;
  gtk_container_child_get(GTK_CONTAINER(t.gobj()), w.gobj(), property, &v, nullptr);
  return v;
}

// The editor in the row of the label.
template <typename W>
W& editor(Gtk::Table& t, const std::string& label) {
  guint row = 1000;
  for (Gtk::Widget* w : t.get_children()) {
    Gtk::Label* l = dynamic_cast<Gtk::Label*>(w);
    if (l && l->get_text() == label) row = attach(t, *w, "top-attach");
  }
  for (Gtk::Widget* w : t.get_children())
    if (attach(t, *w, "top-attach") == row && attach(t, *w, "left-attach") == 1)
      if (W* e = dynamic_cast<W*>(w)) return *e;
  throw std::string("no editor for ") + label;
}

// Counts the tab refreshes, which the step timer makes once per busy tick.
class Probe : public MainWindow {
 public:
  std::function<void()> onRefresh;
  void updateUI() override {
    MainWindow::updateUI();
    if (onRefresh) onRefresh();
  }
};

class StepDialogs : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    prepareApp();
    chainFile = App::cir_path + "/kette.cir";
    testsupport::writeFile(chainFile, kChain);
    settingsFile = App::system_lumox_path + "/.settings.xml";
    CircuitChild::steptime = 100;
    MainWindow::dequeEmpty = false;
    App::updateLiveSettings();
    window = new Probe();
    adoptWindow(window, true);
    window->move(0, 0);
    window->show();
    window->m_Statusbar.signal_text_pushed().connect([this](guint context, const Glib::ustring& t) {
      if (context == window->m_StatusContextDeque) stepTexts.push_back(t);
      if (t == "Schritt wird simuliert ...") busy = true;
      if (quitOnText == t && loop) loop->quit();
    });
    settle();
  }
  void TearDown() override {
    window->onRefresh = nullptr;
    {
      Answer discard([](Gtk::Dialog& d) { d.response(Gtk::RESPONSE_YES); });
      window->closeAllTabs();
    }
    App::pWindow = nullptr;
    delete window;
    releaseApp();
    CircuitChild::steptime = 100;
    MainWindow::dequeEmpty = false;
  }

  std::string errors() {
    testing::internal::CaptureStdout();
    const std::string s = App::getErrString(true);
    testing::internal::GetCapturedStdout();
    return s;
  }

  // Opens the settings dialog through its action; edit acts on it and answers it.
  struct Seen {
    std::vector<std::string> titles, texts;
  };
  void settings(const std::function<void(Gtk::Dialog&)>& edit, Seen* seen = nullptr) {
    bool edited = false;
    Answer answer([&](Gtk::Dialog& d) {
      if (dynamic_cast<PropertyDialog2*>(&d)) {
        edited = true;
        edit(d);
      } else {
        click(*buttonLabelled(d, "gtk-ok"));  // the error dialog that follows
      }
    });
    window->m_refActionGroup->get_action("Settings")->activate();
    settle();
    EXPECT_TRUE(edited);
    if (seen) {
      seen->titles = answer.titles;
      seen->texts = answer.texts;
    }
  }
  static void chooseType(Gtk::Dialog& d, const std::string& typ) {
    Gtk::ComboBoxText& combo = editor<Gtk::ComboBoxText>(showPage(d, "Simulation"), "Simulation:");
    key(combo, typ == "step" ? GDK_End : GDK_Home);
    EXPECT_EQ(combo.get_active_text(), typ);
  }
  static void typeStepTime(Gtk::Dialog& d, const std::string& ms) {
    Gtk::Entry& entry = editor<Gtk::Entry>(showPage(d, "Simulation"), "Step-Zeit (ms):");
    type(entry, ms);
    EXPECT_EQ(entry.get_text(), ms);
  }

  CircuitChild* child(CircuitTab* tab, const char* name) {
    CircuitChild* c = tab->circuit->findChildByName(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // A real click on the bit cell of the switch.
  void clickSwitch(CircuitTab* tab) {
    CircuitChild* sw = child(tab, "S");
    CircuitChildVisual* v = tab->widget.visual->childVisuals.at(sw);
    const double zoom = tab->widget.zoom;
    const int x = static_cast<int>((v->absX + v->width - v->right - 10) * zoom);
    const int y = static_cast<int>((v->absY + v->top + 10) * zoom);
    GdkWindow* win = tab->widget.get_window()->gobj();
    gdk_test_simulate_button(win, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(win, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
  }
  // The text the status bar shows now, whichever context wrote it.
  std::string status() {
    std::vector<Gtk::Label*> labels = all<Gtk::Label>(*window->m_Statusbar.get_message_area());
    return labels.empty() ? std::string() : std::string(labels.front()->get_text());
  }
  // Runs the main loop until the step text is pushed, at most seconds long.
  bool waitText(const std::string& text, int seconds = testsupport::kPatienceSeconds) {
    quitOnText = text;
    loop = Glib::MainLoop::create();
    bool timedOut = false;
    sigc::connection guard = Glib::signal_timeout().connect_seconds(
        [&]() {
          timedOut = true;
          loop->quit();
          return false;
        },
        seconds);
    loop->run();
    guard.disconnect();
    loop.reset();
    quitOnText.clear();
    return !timedOut;
  }

  Probe* window = nullptr;
  std::string chainFile, settingsFile;
  std::vector<std::string> stepTexts;
  std::string quitOnText;
  bool busy = false;  // a tick has found the queue filled
  Glib::RefPtr<Glib::MainLoop> loop;
};

struct Tick {
  int n1, n2, n3, led;
};

}  // namespace

TEST_F(StepDialogs, StepModeFromTheDialogAdvancesOneGenerationPerTick) {
  CircuitTab* tab = window->openCircuit(chainFile, "");
  ASSERT_NE(tab, nullptr);
  settle();
  CircuitIO* led = child(tab, "L")->inputs.at(0);
  ASSERT_EQ(led->value, 1) << "three inverters on a switch that is off";

  settings([](Gtk::Dialog& d) {
    chooseType(d, "step");
    typeStepTime(d, "300");
    screenshot("settings.png");
    click(*buttonLabelled(d, "gtk-ok"));
  });
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(CircuitChild::simtyp, 1);
  EXPECT_EQ(CircuitChild::steptime, 300);
  EXPECT_TRUE(window->m_StepTimerConnection.connected());
  EXPECT_EQ(window->m_StepTimerInterval, 300u);
  const std::string saved = testsupport::readFile(settingsFile);
  EXPECT_NE(saved.find("<PropValue name=\"typ\" type=\"selection\">step</PropValue>"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("<PropValue name=\"step_sim_steptime\" type=\"int\">300</PropValue>"),
            std::string::npos);

  // The queue is empty: the first tick says so, without a busy text before it.
  ASSERT_TRUE(waitText("Schritt fertig."));
  EXPECT_EQ(stepTexts, std::vector<std::string>{"Schritt fertig."});

  // Refreshes after the first busy text are the timer's: the click's own come before it.
  std::vector<Tick> ticks;
  busy = false;
  window->onRefresh = [&]() {
    if (!busy) return;
    if (ticks.empty()) {
      EXPECT_EQ(stepTexts.back(), "Schritt wird simuliert ...");
    }
    ticks.push_back({child(tab, "n1")->outputs.at(0)->value, child(tab, "n2")->outputs.at(0)->value,
                     child(tab, "n3")->outputs.at(0)->value, led->value});
  };
  clickSwitch(tab);
  ASSERT_TRUE(waitText("Schritt fertig."));
  window->onRefresh = nullptr;
  screenshot("step_done.png");

  // Tick 1 hands the circuit's children to the queue, tick 2 the switch's new value to n1;
  // from then on one element a tick.
  const int expected[][4] = {{1, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 1, 1},
                             {0, 1, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 0}};
  ASSERT_EQ(ticks.size(), 6u);
  for (size_t i = 0; i < ticks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ticks[i].n1, expected[i][0]);
    EXPECT_EQ(ticks[i].n2, expected[i][1]);
    EXPECT_EQ(ticks[i].n3, expected[i][2]);
    EXPECT_EQ(ticks[i].led, expected[i][3]);
  }
  EXPECT_EQ(stepTexts, (std::vector<std::string>{"Schritt fertig.", "Schritt wird simuliert ...",
                                                 "Schritt fertig."}));
  EXPECT_EQ(child(tab, "S")->outputs.at(0)->value, 1);

  // A shorter step time restarts the running timer at the new rate.
  const sigc::connection slow = window->m_StepTimerConnection;
  settings([](Gtk::Dialog& d) {
    typeStepTime(d, "40");
    click(*buttonLabelled(d, "gtk-ok"));
  });
  EXPECT_FALSE(slow.connected());
  EXPECT_TRUE(window->m_StepTimerConnection.connected());
  EXPECT_EQ(CircuitChild::steptime, 40);
  EXPECT_EQ(window->m_StepTimerInterval, 40u);
  ticks.clear();
  busy = false;
  window->onRefresh = [&]() {
    if (busy) ticks.push_back({0, 0, 0, led->value});
  };
  clickSwitch(tab);
  ASSERT_TRUE(waitText("Schritt fertig."));
  window->onRefresh = nullptr;
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_EQ(ticks[3].led, 0);
  EXPECT_EQ(ticks[4].led, 1);

  // Back to normal: the timer stops and a click settles the chain at once.
  settings([](Gtk::Dialog& d) {
    chooseType(d, "normal");
    click(*buttonLabelled(d, "gtk-ok"));
  });
  EXPECT_EQ(CircuitChild::simtyp, 0);
  EXPECT_FALSE(window->m_StepTimerConnection.connected());
  clickSwitch(tab);
  settle();
  EXPECT_EQ(led->value, 0);
  EXPECT_EQ(errors(), "");
}

// "Schritt fertig." stays only while step mode runs: back in normal simulation the window's own
// text shows again, and step mode begun anew reports its empty queue again.
TEST_F(StepDialogs, TheStepTextLeavesTheStatusBarWithStepMode) {
  CircuitTab* tab = window->openCircuit(chainFile, "");
  ASSERT_NE(tab, nullptr);
  settle();
  const std::string normal = status();
  EXPECT_EQ(normal.find("Schritt"), std::string::npos) << normal;
  auto choose = [this](const char* typ) {
    settings([typ](Gtk::Dialog& d) {
      chooseType(d, typ);
      click(*buttonLabelled(d, "gtk-ok"));
    });
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    choose("step");
    ASSERT_TRUE(window->m_StepTimerConnection.connected());
    ASSERT_TRUE(waitText("Schritt fertig.", 30));
    EXPECT_EQ(status(), "Schritt fertig.");
    choose("normal");
    EXPECT_FALSE(window->m_StepTimerConnection.connected());
    EXPECT_EQ(status(), normal);
  }

  // A timer restarted within step mode, as a new step time does it, keeps telling the mode.
  choose("step");
  ASSERT_TRUE(waitText("Schritt fertig.", 30));
  clickSwitch(tab);
  ASSERT_TRUE(waitText("Schritt wird simuliert ...", 30));
  window->stopStepTimer();
  window->startStepTimer();
  EXPECT_EQ(status(), "Schritt wird simuliert ...");
  ASSERT_TRUE(waitText("Schritt fertig.", 30));
  window->stopStepTimer();
  window->startStepTimer();
  EXPECT_EQ(status(), "Schritt fertig.");
  EXPECT_EQ(errors(), "");
}

TEST_F(StepDialogs, AStepTimeOutOfRangeIsHeldAndShownInTheDialogsErrorReport) {
  struct Case {
    const char* typed;
    int held;
  };
  const Case cases[] = {{"0", 20}, {"-5", 20}, {"999999999", 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Seen shown;
    settings(
        [&](Gtk::Dialog& d) {
          chooseType(d, "step");
          typeStepTime(d, c.typed);
          click(*buttonLabelled(d, "gtk-ok"));
        },
        &shown);
    EXPECT_EQ(CircuitChild::steptime, c.held);
    EXPECT_EQ(App::settings.get_complex("simulation")->get_int("step_sim_steptime"), c.held);
    ASSERT_EQ(shown.titles.size(), 2u);
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_NE(shown.texts[0].find("Einstellungen Speichern"), std::string::npos);
    EXPECT_NE(shown.texts[0].find("Die Schrittzeit " + std::string(c.typed) +
                                  " ms liegt außerhalb von 20 bis 60000 ms; verwendet werden " +
                                  std::to_string(c.held) + " ms."),
              std::string::npos)
        << shown.texts[0];
    EXPECT_TRUE(window->m_StepTimerConnection.connected());
  }
}

TEST_F(StepDialogs, OkWithoutChangesAndCancelLeaveEverythingAlone) {
  settings([](Gtk::Dialog& d) { click(*buttonLabelled(d, "gtk-ok")); });
  EXPECT_FALSE(Glib::file_test(settingsFile, Glib::FILE_TEST_EXISTS)) << "nothing saved";

  App::settings.get_complex("simulation")->set_int("step_sim_steptime", 300);  // not applied yet
  settings([](Gtk::Dialog& d) {
    chooseType(d, "step");
    typeStepTime(d, "50");
    click(*buttonLabelled(d, "gtk-cancel"));
  });
  EXPECT_FALSE(Glib::file_test(settingsFile, Glib::FILE_TEST_EXISTS));
  EXPECT_EQ(App::settings.get_complex("simulation")->get_selection("typ")->value, "normal");
  EXPECT_EQ(App::settings.get_complex("simulation")->get_int("step_sim_steptime"), 300);
  EXPECT_EQ(CircuitChild::simtyp, 0);
  EXPECT_EQ(CircuitChild::steptime, 200) << "nothing applied";
  EXPECT_FALSE(window->m_StepTimerConnection.connected());
  EXPECT_EQ(errors(), "");
}

TEST_F(StepDialogs, WithoutATabTheTicksStillEmptyTheQueue) {
  ToplevelCircuit loose;
  loose.addComponent("not", "n", 0, 0);
  CircuitChild::simtyp = 1;
  CircuitChild::steptime = 20;
  MainWindow::dequeEmpty = true;
  loose.update();  // queues the circuit, as a click in step mode does
  ASSERT_FALSE(CircuitChild::getDeque().empty());
  int refreshes = 0;
  window->onRefresh = [&]() { ++refreshes; };
  window->startStepTimer();
  ASSERT_TRUE(waitText("Schritt fertig."));
  window->stopStepTimer();
  EXPECT_TRUE(CircuitChild::getDeque().empty());
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(stepTexts, (std::vector<std::string>{"Schritt wird simuliert ...", "Schritt fertig."}));
}

TEST_F(StepDialogs, ShortcutListShowsWhatTheKeysReallyDo) {
  std::vector<std::pair<std::string, std::string>> rows;
  Answer answer([&](Gtk::Dialog& d) {
    Gtk::ListViewText* list = all<Gtk::ListViewText>(*d.get_vbox()).at(0);
    EXPECT_EQ(list->get_column(0)->get_title(), "Befehl");
    EXPECT_EQ(list->get_column(1)->get_title(), "Kürzel");
    for (guint i = 0; i < list->size(); ++i)
      rows.push_back({list->get_text(i, 0), list->get_text(i, 1)});
    screenshot("help.png");
    click(*buttonLabelled(d, "gtk-close"));
  });
  // F1 is the shortcut list's own key.
  gdk_test_simulate_key(window->get_window()->gobj(), 5, 5, GDK_F1, GdkModifierType(0),
                        GDK_KEY_PRESS);
  gdk_test_simulate_key(window->get_window()->gobj(), 5, 5, GDK_F1, GdkModifierType(0),
                        GDK_KEY_RELEASE);
  settle();
  ASSERT_EQ(answer.titles, std::vector<std::string>{"Tastenkürzel"});

  // What the window's accelerator group answers to, by path: the keys that really act.
  std::map<std::string, std::pair<guint, GdkModifierType>> live;
  GtkAccelGroup* group = window->m_refUIManager->get_accel_group()->gobj();
  std::vector<std::pair<guint, GdkModifierType>> keys;
  gtk_accel_group_find(
      group,
      [](GtkAccelKey* k, GClosure*, gpointer data) -> gboolean {
        static_cast<std::vector<std::pair<guint, GdkModifierType>>*>(data)->push_back(
            {k->accel_key, k->accel_mods});
        return FALSE;
      },
      &keys);
  for (const auto& k : keys) {
    if (k.first == 0) continue;  // connected, but no key reaches it
    guint n = 0;
    GtkAccelGroupEntry* entries = gtk_accel_group_query(group, k.first, k.second, &n);
    for (guint i = 0; i < n; ++i)
      if (entries[i].accel_path_quark)
        live[g_quark_to_string(entries[i].accel_path_quark)] = k;
  }

  std::map<std::string, std::pair<guint, GdkModifierType>> listed;
  for (const auto& row : rows) {
    std::string abbrev = row.second;
    if (abbrev == "+") abbrev = "plus";
    if (abbrev == "-") abbrev = "minus";
    if (abbrev == "#") abbrev = "numbersign";
    guint keyval = 0;
    GdkModifierType mods = GdkModifierType(0);
    gtk_accelerator_parse(abbrev.c_str(), &keyval, &mods);
    EXPECT_NE(keyval, 0u) << row.second;
    EXPECT_TRUE(listed.insert({row.first, {keyval, mods}}).second) << row.first;
  }
  EXPECT_EQ(listed, live);

  std::map<std::string, std::string> shown(rows.begin(), rows.end());
  const std::map<std::string, std::string> sample = {
      {"<Actions>//ZoomIn", "+"},          {"<Actions>//ZoomOut", "-"},
      {"<Actions>//Zoom100", "#"},         {"<Actions>//Help", "F1"},
      {"<Actions>//Reload", "<Primary>r"}, {"<Actions>//ReloadCircuits", "<Shift>F5"},
      {"<Actions>//Delete", "Delete"},     {"<Actions>//Node", "<Primary><Shift>n"},
      {"<Actions>//Save", "<Primary>s"},
  };
  for (const auto& s : sample) EXPECT_EQ(shown[s.first], s.second) << s.first;
  for (const char* none : {"<Actions>//Stop", "<Actions>//Info", "<Actions>//Settings",
                           "<Actions>//Embed", "<Actions>//MenuFile"})
    EXPECT_EQ(shown.count(none), 0u) << none;
}

TEST_F(StepDialogs, AboutBoxTextsAndItsLinksGoThroughTheOneHandler) {
  std::string primary, secondary;
  Gtk::Dialog* about = nullptr;
  bool stillShown = false;
  Answer answer([&](Gtk::Dialog& d) {
    Gtk::MessageDialog& m = dynamic_cast<Gtk::MessageDialog&>(d);
    if (about) {
      // The link's error report, at once and over the box, which then closes.
      stillShown = about->get_visible();
      click(*buttonLabelled(d, "gtk-ok"));
      Glib::signal_idle().connect_once([about] { about->response(Gtk::RESPONSE_OK); });
      return;
    }
    about = &d;
    primary = m.property_text().get_value();
    secondary = m.property_secondary_text().get_value();
    std::vector<Gtk::Label*> labels = all<Gtk::Label>(*m.get_message_area());
    ASSERT_GE(labels.size(), 2u);
    Gtk::Label* last = labels.back();
    // A real click on the mail link: the visible address inside the last label.
    const std::string text = last->get_text();
    const std::string mail = "feedback@lumox.invalid";
    const std::string::size_type at = text.find(mail);
    ASSERT_NE(at, std::string::npos) << text;
    screenshot("about.png");
    Glib::RefPtr<Pango::Layout> layout = last->get_layout();
    const Pango::Rectangle r = layout->index_to_pos(static_cast<int>(at + 3));
    int lx = 0, ly = 0;
    last->get_layout_offsets(lx, ly);
    int ox = 0, oy = 0;
    last->get_window()->get_origin(ox, oy);
    const int x = ox + lx + PANGO_PIXELS(r.get_x() + r.get_width() / 2);
    const int y = oy + ly + PANGO_PIXELS(r.get_y() + r.get_height() / 2);
    std::system(("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                 " click 1 >/dev/null 2>&1")
                    .c_str());
  });
  window->m_refActionGroup->get_action("Info")->activate();
  settle();

  EXPECT_EQ(primary, "<span size='xx-large'>Lumox</span>");
  EXPECT_EQ(secondary.find("<b>Didaktische Schaltungssimulation</b>\n\n"), 0u) << secondary;
  const std::string end = "\n\nVersion 4.1";
  EXPECT_EQ(secondary.compare(secondary.size() - end.size(), end.size(), end), 0) << secondary;
  EXPECT_NE(secondary.find("Kontakt: <a href='mailto:feedback@lumox.invalid'>"
                           "feedback@lumox.invalid</a>.\n"),
            std::string::npos);
  EXPECT_NE(secondary.find("Weitere Infos: <a href='https://lumox.invalid/info'>"
                           "lumox.invalid/info</a>.\n"),
            std::string::npos);
  EXPECT_TRUE(stillShown) << "a link leaves the box open";
  // The click reached the handler, which handed the address to the desktop; here no program
  // takes it, and the report says so at once, under the link's name; none follows the box.
  ASSERT_EQ(answer.titles.size(), 2u);
  ASSERT_EQ(answer.texts.size(), 2u);
  EXPECT_EQ(answer.texts[1].find("<big>Beim Öffnen des Verweises mailto:feedback@lumox.invalid"
                                 "</big>"),
            0u)
      << answer.texts[1];
  EXPECT_NE(answer.texts[1].find("Der Link mailto:feedback@lumox.invalid konnte nicht "
                                 "geöffnet werden"),
            std::string::npos)
      << answer.texts[1];
}

TEST_F(StepDialogs, OnlyWebAndMailLinksAreHandedToTheDesktop) {
  struct Case {
    const char* uri;
    bool refused;
  };
  const Case cases[] = {
      {"http://lumox.invalid/", false},     {"HTTPS://lumox.invalid/", false},
      {"mailto:feedback@lumox.invalid", false}, {"file:///etc/passwd", true},
      {"javascript:alert(1)", true},            {"ftp://lumox.invalid/", true},
      {"/etc/passwd", true},                    {"lumox:", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // Each failure is reported at once, under the link's name.
    testsupport::MessageCatcher report(40);
    const bool handled = window->on_infobar_link(c.uri);
    ASSERT_EQ(report.texts.size(), 1u);
    const std::string err = report.texts[0];
    EXPECT_EQ(err.find("<big>Beim Öffnen des Verweises " + std::string(c.uri) + "</big>"), 0u)
        << err;
    if (c.refused) {
      EXPECT_TRUE(handled) << "the label must not open it either";
      EXPECT_NE(err.find("Der Link " + std::string(c.uri) +
                         " wird nicht geöffnet: nur http-, https- und mailto-Adressen sind "
                         "erlaubt."),
                std::string::npos)
          << err;
    } else {
      // No desktop handler exists in this test: the attempt is made and fails with a line.
      EXPECT_FALSE(handled);
      EXPECT_NE(err.find("Der Link " + std::string(c.uri) + " konnte nicht geöffnet werden"),
                std::string::npos)
          << err;
    }
  }
  // The program's own links never reach the desktop.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(window->on_infobar_link("lumox:unbekannt"));
  EXPECT_TRUE(window->on_infobar_link("lumox:help:circ"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "uri-click: unbekannt\nuri-click: help:circ\n");
  EXPECT_EQ(App::err_os.str(), "");
  ASSERT_EQ(window->m_InfobarQueue.size(), 1u);
  EXPECT_EQ(window->m_InfobarQueue.back().text.find("Eine Schaltung muss"), 0u);
}
