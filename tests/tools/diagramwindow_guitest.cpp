// The pulse diagram window under X on real tabs of the main window: its states, the samples it
// takes, the save dialogs and files, a counter recorded from the tab's clock, and closing it or
// its tab while it records.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <cairomm/surface.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/timer.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/main.h>
#include <gtkmm/menu.h>
#include <gtkmm/messagedialog.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "model/CircuitContainer.h"
#include "model/ToplevelCircuit.h"
#include "shell/MainWindow.h"
#include "tests/common/GuiSupport.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestSupport.h"
#include "tools/DiagramExport.h"
#include "tools/DiagramWindow.h"

using testsupport::pumpEvents;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

void runFor(int ms) {
  bool done = false;
  Glib::signal_timeout().connect_once([&done]() { done = true; }, ms);
  while (!done) Gtk::Main::iteration(true);
}

// Writes a picture of the window into LUMOX_SHOT_DIR when that is set.
void screenshot(Gtk::Window& w, const std::string& name) {
  const char* dir = std::getenv("LUMOX_SHOT_DIR");
  if (!dir || !w.get_window()) return;
  runFor(300);
  pumpEvents();
  int width = 0, height = 0;
  w.get_window()->get_size(width, height);
  Glib::RefPtr<Gdk::Pixbuf> shot =
      Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(w.get_window()), 0, 0, width, height);
  if (shot) shot->save(std::string(dir) + "/" + name + ".png", "png");
}

// Answers the dialogs of a save one after the other, each step waiting for its kind of dialog.
class DialogScript {
 public:
  enum Kind { CHOOSER, MESSAGE };
  struct Step {
    Kind kind;
    int response;
    std::string path;  // the file a chooser step picks
  };
  explicit DialogScript(std::vector<Step> steps) : steps(std::move(steps)) {
    connection = Glib::signal_timeout().connect(sigc::mem_fun(*this, &DialogScript::poll), 30);
  }
  ~DialogScript() { connection.disconnect(); }
  bool finished() const { return next == steps.size(); }

  std::vector<std::string> messages;  // markup of every message dialog answered
  std::vector<std::string> folders;   // the folder the chooser showed at each of its steps

 private:
  bool poll() {
    Gtk::FileChooserDialog* chooser = nullptr;
    Gtk::MessageDialog* message = nullptr;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (!w->get_visible()) continue;
      if (auto* m = dynamic_cast<Gtk::MessageDialog*>(w)) message = m;
      if (auto* f = dynamic_cast<Gtk::FileChooserDialog*>(w)) chooser = f;
    }
    if (message) {
      if (finished() || steps[next].kind != MESSAGE) return true;
      messages.push_back(message->property_text().get_value());
      message->response(steps[next++].response);
      return true;
    }
    if (!chooser) return true;
    if (finished() || steps[next].kind != CHOOSER) {
      // Answered, but still running: the chooser may let an answer pass while it is busy
      // loading its folder, so it gets the answer again.
      if (answered) chooser->response(answered);
      return true;
    }
    const Step& step = steps[next];
    if (folderOf != next) {
      const std::string folder = chooser->get_current_folder();
      if (folder.empty()) return true;  // still loading
      folders.push_back(folder);
      folderOf = next;
    }
    if (step.response == Gtk::RESPONSE_OK && chooser->get_filename() != step.path) {
      chooser->set_current_folder(Glib::path_get_dirname(step.path));
      chooser->set_current_name(Glib::path_get_basename(step.path));
      return true;  // answered once it shows the file
    }
    answered = step.response;
    ++next;
    chooser->response(answered);
    return true;
  }
  std::vector<Step> steps;
  std::size_t next = 0;
  int answered = 0;  // the last answer given to the chooser
  std::size_t folderOf = std::size_t(-1);
  sigc::connection connection;
};

DialogScript::Step choose(const std::string& path) {
  return {DialogScript::CHOOSER, Gtk::RESPONSE_OK, path};
}
DialogScript::Step cancelChooser() { return {DialogScript::CHOOSER, Gtk::RESPONSE_CANCEL, ""}; }
DialogScript::Step answer(int response) { return {DialogScript::MESSAGE, response, ""}; }

// The tutorial's 4-bit counter with the clock component taken out: the tab's clock drives its
// input takt, and the four stages are the outputs q0 to q3.
std::string counterCircuit() {
  std::string text = readFile(std::string(LUMOX_SOURCE_DIR) + "/data/tutorials/zaehler4bit.cir");
  const std::size_t clock = text.find("<component name=\"takt\"");
  const std::size_t clockEnd = text.find("</component>", clock);
  if (clock == std::string::npos || clockEnd == std::string::npos) return "";
  text.erase(clock, clockEnd + std::string("</component>").size() - clock);
  const std::size_t body = text.find("<circuit>") + std::string("<circuit>").size();
  text.insert(body,
              "\n    <in name=\"takt\" value=\"0\" pinCount=\"1\"/>"
              "\n    <out name=\"q0\" pinCount=\"1\"/><out name=\"q1\" pinCount=\"1\"/>"
              "\n    <out name=\"q2\" pinCount=\"1\"/><out name=\"q3\" pinCount=\"1\"/>");
  const std::string from = "from=\"takt.o\"";
  const std::size_t use = text.find(from);
  if (use == std::string::npos) return "";
  text.replace(use, from.size(), "from=\"in.takt\"");
  std::string outs;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    outs += "    <connect from=\"stufe" + n + ".q\" to=\"out.q" + n + "\"/>\n";
  }
  text.insert(text.rfind("</circuit>"), outs);
  return text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The numbers of one CSV row ("t, v, v, ").
std::vector<long long> fields(const std::string& row) {
  std::vector<long long> values;
  std::istringstream in(row);
  in.imbue(std::locale::classic());
  for (std::string cell; std::getline(in, cell, ',');)
    if (cell.find_first_not_of(' ') != std::string::npos) values.push_back(std::stoll(cell));
  return values;
}

class DiagramWindowTest : public testsupport::MainWindowFixture {
 protected:
  void SetUp() override {
    prepareApp();
    // The file chooser keeps its recently used files there.
    g_mkdir_with_parents((testsupport::homeDir() + "/.local/share").c_str(), 0700);
    window = new MainWindow();
    adoptWindow(window, true);
    window->show();
    pumpEvents();
  }
  void TearDown() override {
    {
      DialogScript discard({answer(Gtk::RESPONSE_YES)});
      window->closeAllTabs();
    }
    delete window;
    releaseApp();
  }

  // A new tab whose circuit has the input a (1 bit, 1) and the output q (4 bits, 5).
  CircuitTab* pinsTab() {
    CircuitTab* tab = window->openCircuit("", "");
    tab->circuit->addIn("a", 1, "", 1);
    tab->circuit->addOut("q", 4, "")->setValue(5);
    return tab;
  }
  // The diagram command of the main window on the current tab.
  DiagramWindow* openDiagram(CircuitTab* tab) {
    const std::size_t before = tab->subwindows.size();
    window->on_action_Diagram();
    pumpEvents();
    if (tab->subwindows.size() != before + 1) return nullptr;
    return dynamic_cast<DiagramWindow*>(tab->subwindows.back());
  }
  static bool sensitive(DiagramWindow* w, const char* action) {
    return w->actionGroup->get_action(action)->get_sensitive();
  }
  static std::vector<std::string> names(DiagramWindow* w) {
    std::vector<std::string> result;
    for (const auto& line : w->lines) result.push_back(line->name);
    return result;
  }
  static std::vector<std::size_t> counts(DiagramWindow* w) {
    std::vector<std::size_t> result;
    for (const auto& line : w->lines) result.push_back(line->points.size());
    return result;
  }
  static void key(Gtk::Window& w, guint keyval) {
    gdk_test_simulate_key(w.get_window()->gobj(), -1, -1, keyval, GdkModifierType(0),
                          GDK_KEY_PRESS);
    gdk_test_simulate_key(w.get_window()->gobj(), -1, -1, keyval, GdkModifierType(0),
                          GDK_KEY_RELEASE);
    pumpEvents();
  }
  // Runs Save with the dialogs answered by the script; true when every step was used.
  static bool save(DiagramWindow* w, std::vector<DialogScript::Step> steps,
                   std::vector<std::string>* messages = nullptr) {
    DialogScript script(std::move(steps));
    w->on_action_Save();
    pumpEvents();
    if (messages) *messages = script.messages;
    return script.finished();
  }

  MainWindow* window = nullptr;
};

TEST_F(DiagramWindowTest, ANewWindowShowsTheHintAndSavesNothing) {
  CircuitTab* tab = pinsTab();
  DiagramWindow* w = openDiagram(tab);
  ASSERT_NE(nullptr, w);
  EXPECT_TRUE(w->get_visible());
  EXPECT_EQ("Lumox | Impulsdiagramm", w->get_title());
  EXPECT_EQ(Updatable::SUBWINDOW_VIEW, w->type);
  EXPECT_EQ(tab->circuit, w->child);
  EXPECT_TRUE(w->lines.empty());
  EXPECT_TRUE(sensitive(w, "Rec"));
  EXPECT_TRUE(sensitive(w, "Save"));
  EXPECT_FALSE(sensitive(w, "Stop"));
  EXPECT_FALSE(sensitive(w, "Reset"));
  screenshot(*w, "diagram_new");

  std::vector<std::string> messages;
  EXPECT_TRUE(save(w, {answer(Gtk::RESPONSE_OK)}, &messages));
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].find("Keine Signale zum Speichern vorhanden."));
  EXPECT_EQ(0u, std::count_if(Gtk::Window::list_toplevels().begin(),
                              Gtk::Window::list_toplevels().end(), [](Gtk::Window* t) {
                                return dynamic_cast<Gtk::FileChooserDialog*>(t) != nullptr;
                              }));

  // In step simulation the command opens only a warning.
  CircuitChild::simtyp = 1;
  const std::size_t warnings = window->m_InfobarQueue.size();
  EXPECT_EQ(nullptr, openDiagram(tab));
  EXPECT_EQ(1u, tab->subwindows.size());
  EXPECT_EQ(warnings + 1, window->m_InfobarQueue.size());
  EXPECT_EQ("", App::getErrString(true));
}

TEST_F(DiagramWindowTest, RecordingSamplesEveryBitOfTheOwnPins) {
  CircuitTab* tab = pinsTab();
  DiagramWindow* w = openDiagram(tab);
  ASSERT_NE(nullptr, w);
  CircuitOutput* q = tab->circuit->getOutput("q");

  q->setValue(4);  // stopped: nothing is taken
  EXPECT_TRUE(w->lines.empty());
  q->setValue(5);

  w->actionGroup->get_action("Rec")->activate();
  pumpEvents();
  EXPECT_TRUE(w->recording);
  EXPECT_FALSE(sensitive(w, "Rec"));
  EXPECT_TRUE(sensitive(w, "Stop"));
  EXPECT_TRUE(sensitive(w, "Reset"));
  EXPECT_FALSE(sensitive(w, "Save"));
  ASSERT_EQ((std::vector<std::string>{"a", "q 0", "q 1", "q 2", "q 3"}), names(w));
  const std::vector<bool> first{true, true, false, true, false};
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(k == 0 ? IO_INPUT : IO_OUTPUT, w->lines[k]->type);
    ASSERT_EQ(1u, w->lines[k]->points.size());
    EXPECT_EQ(first[k], w->lines[k]->points[0].value);
    EXPECT_LT(w->lines[k]->points[0].time, 1000000);
  }
  int width = 0, height = 0;
  w->area.get_size_request(width, height);
  EXPECT_EQ(180, height);

  // A change of q reaches every bit line of q; a change of a only a's.
  q->setValue(6);
  EXPECT_EQ((std::vector<std::size_t>{1, 2, 2, 2, 2}), counts(w));
  EXPECT_EQ((std::vector<bool>{false, true, true, false}),
            (std::vector<bool>{w->lines[1]->points[1].value, w->lines[2]->points[1].value,
                               w->lines[3]->points[1].value, w->lines[4]->points[1].value}));
  tab->circuit->setInput("a", 0);
  EXPECT_EQ((std::vector<std::size_t>{2, 2, 2, 2, 2}), counts(w));
  EXPECT_FALSE(w->lines[0]->points[1].value);
  EXPECT_LE(w->lines[0]->points[0].time, w->lines[0]->points[1].time);

  // A pin added during the recording gets its line at the end on its first change.
  tab->circuit->addIn("b", 1, "", 0);
  tab->circuit->setInput("b", 1);
  ASSERT_EQ(6u, w->lines.size());
  EXPECT_EQ("b", w->lines[5]->name);

  // F6 resets: every bit sampled once more from time 0, which is no longer ago than the key.
  runFor(20);
  Glib::Timer sinceKey;
  key(*w, GDK_F6);
  unsigned long micros = 0;
  const double seconds = sinceKey.elapsed(micros);
  EXPECT_EQ((std::vector<std::size_t>{1, 1, 1, 1, 1, 1}), counts(w));
  EXPECT_LE(w->lines[0]->points[0].time,
            static_cast<std::int64_t>(seconds) * 1000000 + static_cast<std::int64_t>(micros));
  screenshot(*w, "diagram_recording");

  w->actionGroup->get_action("Stop")->activate();
  EXPECT_FALSE(w->recording);
  EXPECT_TRUE(sensitive(w, "Rec"));
  EXPECT_FALSE(sensitive(w, "Stop"));
  EXPECT_FALSE(sensitive(w, "Reset"));
  EXPECT_TRUE(sensitive(w, "Save"));
  q->setValue(1);
  key(*w, GDK_F6);  // Reset is off while stopped
  EXPECT_EQ((std::vector<std::size_t>{1, 1, 1, 1, 1, 1}), counts(w));

  // Rec again starts over from the circuit as it is, in pin order.
  w->actionGroup->get_action("Rec")->activate();
  ASSERT_EQ((std::vector<std::string>{"a", "b", "q 0", "q 1", "q 2", "q 3"}), names(w));
  EXPECT_EQ((std::vector<std::size_t>{1, 1, 1, 1, 1, 1}), counts(w));
  EXPECT_TRUE(w->lines[2]->points[0].value);  // q is 1 now
  EXPECT_FALSE(w->lines[3]->points[0].value);

  // A circuit without own pins records nothing.
  CircuitTab* empty = window->openCircuit("", "");
  DiagramWindow* none = openDiagram(empty);
  ASSERT_NE(nullptr, none);
  none->actionGroup->get_action("Rec")->activate();
  pumpEvents();
  EXPECT_TRUE(none->lines.empty());
}

TEST_F(DiagramWindowTest, MenuKeyAndButtonThreePopUpTheEmptyMenu) {
  DiagramWindow* w = openDiagram(pinsTab());
  ASSERT_NE(nullptr, w);
  Gtk::Menu* menu = dynamic_cast<Gtk::Menu*>(w->uiManager->get_widget("/PopupMenu"));
  ASSERT_NE(nullptr, menu);
  EXPECT_TRUE(menu->get_children().empty());

  key(*w, GDK_Menu);
  EXPECT_TRUE(menu->get_visible());
  menu->popdown();
  runFor(100);  // the grab of the menu is released

  struct Case {
    GdkEventType type;
    guint button;
    bool handled;
    bool popup;
  };
  for (const Case& c : std::vector<Case>{{GDK_BUTTON_RELEASE, 3, true, true},
                                         {GDK_BUTTON_RELEASE, 1, false, false},
                                         {GDK_BUTTON_PRESS, 1, true, false},
                                         {GDK_BUTTON_PRESS, 3, false, false}}) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.button));
    GdkEvent* e = gdk_event_new(c.type);
    e->button.window = GDK_WINDOW(g_object_ref(w->area.get_window()->gobj()));
    e->button.button = c.button;
    e->button.x = 50;
    e->button.y = 50;
    EXPECT_EQ(c.handled, gtk_widget_event(GTK_WIDGET(w->area.gobj()), e) != FALSE);
    gdk_event_free(e);
    pumpEvents();
    EXPECT_EQ(c.popup, menu->get_visible());
    menu->popdown();
    runFor(100);
  }
  GdkEventKey other{};
  other.type = GDK_KEY_RELEASE;
  other.keyval = GDK_a;
  EXPECT_FALSE(w->on_my_key_release_event(&other));
}

TEST_F(DiagramWindowTest, SavingChoosesTheFormatByTheNameAndAsksBeforeOverwriting) {
  CircuitTab* tab = pinsTab();
  DiagramWindow* w = openDiagram(tab);
  ASSERT_NE(nullptr, w);
  // Too low to show all five lines: the picture is still as high as the area.
  w->resize(600, 120);
  w->actionGroup->get_action("Rec")->activate();
  tab->circuit->getOutput("q")->setValue(10);
  w->actionGroup->get_action("Stop")->activate();
  pumpEvents();
  const DiagramExport expected(w->lines);

  struct Case {
    const char* name;
    std::string content;  // empty: a PNG picture
  };
  for (const Case& c : std::vector<Case>{{"signale.csv", expected.csv()},
                                         {"signale.txt", expected.text()},
                                         {"signale", expected.text()},
                                         {"SIGNALE.CSV", expected.text()},
                                         {"bild.PNG", expected.text()},
                                         {"bild.png", ""}}) {
    SCOPED_TRACE(c.name);
    const std::string path = work + "/" + c.name;
    std::vector<std::string> messages;
    ASSERT_TRUE(save(w, {choose(path)}, &messages));
    EXPECT_TRUE(messages.empty());
    if (!c.content.empty()) {
      EXPECT_EQ(c.content, readFile(path));
      continue;
    }
    Cairo::RefPtr<Cairo::ImageSurface> png = Cairo::ImageSurface::create_from_png(path);
    int width = 0, height = 0;
    w->area.get_window()->get_size(width, height);
    EXPECT_EQ(180, height);
    EXPECT_EQ(width, png->get_width());
    EXPECT_EQ(height, png->get_height());
    EXPECT_LT(w->scroller.get_allocation().get_height(), height);
    // Line a (an input, high all along) and line q 1 (an output, high since 10): their high
    // levels, 20 px above the baselines 40 and 100, halfway along.
    png->flush();
    auto green = [&](int x, int y) {
      return int(png->get_data()[y * png->get_stride() + x * 4 + 1]);
    };
    EXPECT_EQ(230, green(width / 2, 20));
    EXPECT_EQ(128, green(width / 2, 80));
    EXPECT_EQ(128, green(width / 2, 70));  // q 0 is low
    EXPECT_EQ(51, green(width / 2, 55));   // and its band shows above it
  }

  // An existing file: No returns to the chooser, which opened in the work folder; Yes writes.
  const std::string old = work + "/alt.csv";
  writeFile(old, "alt");
  std::vector<std::string> messages;
  {
    DialogScript script({choose(old), answer(Gtk::RESPONSE_NO), choose(old),
                         answer(Gtk::RESPONSE_YES)});
    w->on_action_Save();
    pumpEvents();
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(2u, script.messages.size());
    EXPECT_NE(std::string::npos, script.messages[0].find("Datei existiert bereits"));
    ASSERT_EQ(2u, script.folders.size());
    EXPECT_EQ(work, script.folders[0]);
  }
  EXPECT_EQ(expected.csv(), readFile(old));

  // Cancelled: nothing written.
  EXPECT_TRUE(save(w, {cancelChooser()}));
  EXPECT_FALSE(g_file_test((work + "/nie.csv").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ("", App::getErrString(true));
}

TEST_F(DiagramWindowTest, AFileThatCannotBeWrittenIsReportedWithItsName) {
  CircuitTab* tab = pinsTab();
  DiagramWindow* w = openDiagram(tab);
  ASSERT_NE(nullptr, w);
  w->actionGroup->get_action("Rec")->activate();
  w->actionGroup->get_action("Stop")->activate();
  pumpEvents();

  // Links into a missing folder stand for files that cannot be opened (the chooser takes them
  // as new files); a full device takes the open and fails on writing.
  const std::string csvLink = work + "/a<&>.csv", pngLink = work + "/b&c.png";
  ASSERT_EQ(0, symlink("/fehlt/nirgends/x", csvLink.c_str()));
  ASSERT_EQ(0, symlink("/fehlt/nirgends/y", pngLink.c_str()));
  struct Case {
    std::string path;
    std::string shown;  // as it stands in the dialog's markup
    bool exists;        // asked whether to overwrite
  };
  for (const Case& c : std::vector<Case>{{csvLink, work + "/a&lt;&amp;&gt;.csv", false},
                                         {pngLink, work + "/b&amp;c.png", false},
                                         {"/dev/full", "/dev/full", true}}) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> messages;
    std::vector<DialogScript::Step> steps{choose(c.path)};
    if (c.exists) steps.push_back(answer(Gtk::RESPONSE_YES));
    steps.push_back(answer(Gtk::RESPONSE_OK));
    ASSERT_TRUE(save(w, steps, &messages));
    ASSERT_EQ(c.exists ? 2u : 1u, messages.size());
    EXPECT_NE(std::string::npos, messages.back().find("Die Datei konnte nicht geschrieben werden."));
    for (const std::string& m : messages)  // the question too
      EXPECT_NE(std::string::npos, m.find("<i>" + c.shown + "</i>")) << m;
  }
}

TEST_F(DiagramWindowTest, ACounterDrivenByTheTabsClockCountsInTheCsv) {
  const std::string text = counterCircuit();
  ASSERT_FALSE(text.empty());
  const std::string file = App::cir_path + "/zaehler.cir";
  writeFile(file, text);
  CircuitTab* tab = window->openCircuit(file, "");
  ASSERT_NE(nullptr, tab);
  ASSERT_EQ(1u, tab->circuit->inputs.size());
  ASSERT_EQ(4u, tab->circuit->outputs.size());
  DiagramWindow* w = openDiagram(tab);
  ASSERT_NE(nullptr, w);

  w->actionGroup->get_action("Rec")->activate();
  tab->startClock("takt", 20);
  EXPECT_EQ(20, tab->timer.interval);
  ASSERT_EQ("takt", w->lines.at(0)->name);
  const auto toggles = [&]() { return w->lines[0]->points.size() - 1; };
  ASSERT_TRUE(testsupport::runUntil([&]() { return toggles() >= 50; }));
  screenshot(*w, "diagram_counter_running");
  ASSERT_TRUE(testsupport::runUntil([&]() { return toggles() >= 100; }));
  const std::size_t ticked = toggles();
  tab->stopClock();
  w->actionGroup->get_action("Stop")->activate();
  screenshot(*w, "diagram_counter_stopped");

  const std::string csv = work + "/zaehler.csv";
  ASSERT_TRUE(save(w, {choose(csv)}));
  const std::vector<std::string> rows = splitLines(readFile(csv));
  ASSERT_GT(rows.size(), 50u);
  EXPECT_EQ("Zeit, IN takt, OUT q0, OUT q1, OUT q2, OUT q3, ", rows[0]);

  // The count settled after each clock edge: the last row before the clock changes again.
  std::vector<int> counts;
  long long lastTime = -1;
  int clock = -1, count = -1;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<long long> f = fields(rows[i]);
    ASSERT_EQ(6u, f.size()) << rows[i];
    EXPECT_GT(f[0], lastTime);
    lastTime = f[0];
    if (f[1] != clock) {
      if (clock == 0 && count >= 0) counts.push_back(count);  // settled while the clock was low
      clock = static_cast<int>(f[1]);
    }
    count = static_cast<int>(f[2] + 2 * f[3] + 4 * f[4] + 8 * f[5]);
  }
  // A row for every clock edge recorded, at least.
  EXPECT_GE(rows.size() - 1, ticked);
  ASSERT_GT(counts.size(), 20u);
  for (std::size_t i = 1; i < counts.size(); ++i)
    EXPECT_EQ((counts[i - 1] + 1) % 16, counts[i]) << "after rising edge " << i;
}

TEST_F(DiagramWindowTest, ClosingTheWindowOrItsTabWhileRecordingLeavesNothingConnected) {
  CircuitTab* tab = pinsTab();
  DiagramWindow* w = openDiagram(tab);
  ASSERT_NE(nullptr, w);
  w->actionGroup->get_action("Rec")->activate();
  EXPECT_FALSE(tab->circuit->signal_input_changed.empty());
  EXPECT_FALSE(tab->circuit->signal_output_changed.empty());
  tab->startClock("a", 20);
  runFor(100);

  // Closed through the window manager while the clock goes on.
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  e->any.window = GDK_WINDOW(g_object_ref(w->get_window()->gobj()));
  gtk_main_do_event(e);
  gdk_event_free(e);
  EXPECT_TRUE(tab->subwindows.empty());
  runFor(200);
  EXPECT_TRUE(tab->circuit->signal_input_changed.empty());
  EXPECT_TRUE(tab->circuit->signal_output_changed.empty());
  tab->circuit->getOutput("q")->setValue(3);

  // A tab closed while its diagram records and its clock runs.
  DiagramWindow* again = openDiagram(tab);
  ASSERT_NE(nullptr, again);
  again->actionGroup->get_action("Rec")->activate();
  EXPECT_TRUE(testsupport::runUntil([&]() { return again->lines[0]->points.size() > 1; }));
  EXPECT_TRUE(window->closeTab(tab));
  runFor(200);
  EXPECT_EQ(0u, window->getOpenTabs().size());
}

}  // namespace
