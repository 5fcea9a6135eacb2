// The edit commands of a circuit tab under a real X server: the desktop clipboard between two
// tabs and with another program (xclip), modal dialogs answered as a user would, undo steps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/window.h>

#include "core/App.h"
#include "editor/CircuitTab.h"
#include "editor/GeneralUndoItem.h"
#include "model/Components.h"
#include "model/ToplevelCircuit.h"
#include "tests/common/TestSupport.h"
#include "tools/Updatable.h"

namespace {

// Each of the four rounds asks the X server to finish all pending requests, then drains the events
// that produced, then sleeps 2 ms. Events that set off further events, such as a map followed by
// an expose, get several rounds to arrive. The last pump delivers whatever came in during the
// final sleep.
void settle() {
  for (int i = 0; i < 4; ++i) {
    gdk_display_sync(gdk_display_get_default());
    testsupport::pumpEvents();
    g_usleep(2000);
  }
  testsupport::pumpEvents();
}

// Runs the main loop until done() holds or the time is up.
bool pumpUntil(const std::function<bool()>& done,
               int ms = testsupport::kPatienceSeconds * 1000) {
  // The deadline is fixed once at the start. The default wait is the shared patience in seconds
  // times 1000 ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // done() is checked before any pumping, so a condition that already holds returns true at once.
  // False comes back only when done() still fails after the deadline has passed.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    gdk_display_sync(gdk_display_get_default());
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
    g_usleep(2000);
  }
  return true;
}

// Answers the modal dialogs in the order given, as a user would: optional text into the first
// text field, then a response. Records what each dialog said.
class DialogScript {
 public:
  // One planned answer. Steps are used up strictly in order, one per modal dialog that appears.
  struct Step {
    std::string text;  // typed into the dialog's text field; empty leaves it
    // Passed as given to Gtk::Dialog::response, for example Gtk::RESPONSE_OK or
    // Gtk::RESPONSE_CANCEL.
    int response;
    // Set by type() and cleared by answer(). When set and the dialog has a text field, the text is
    // written into it even when it is empty. When cleared, the field keeps what the dialog put
    // there.
    bool typeText;
  };
  // Captured before the step's text is typed, so field shows what the dialog offered, for example
  // the old name in a rename dialog.
  struct Seen {
    std::string title;    // window title
    std::string message;  // message dialogs: their markup
    std::string field;    // text field as found
  };

  // Every 20 ms the main loop calls poll. A command that runs a modal dialog waits in that
  // dialog's own loop, where timeouts still fire; that is how a command called directly from a
  // test gets its dialogs answered.
  DialogScript() {
    tick = Glib::signal_timeout().connect(sigc::mem_fun(*this, &DialogScript::poll), 20);
  }
  // The timeout holds a pointer to this object, which lives on the test's stack. Disconnecting
  // here keeps the loop from calling poll after the script is gone.
  ~DialogScript() { tick.disconnect(); }

  // A typed answer confirms with OK unless another response is given. Passing RESPONSE_CANCEL
  // types the text and then cancels.
  void type(const std::string& text, int response = Gtk::RESPONSE_OK) {
    steps.push_back({text, response, true});
  }
  void answer(int response) { steps.push_back({"", response, false}); }

  // One entry per answered dialog, in the order answered; tests index it to check titles, messages
  // and prefilled fields.
  std::vector<Seen> seen;
  std::deque<Step> steps;

 private:
  // Depth-first search in child order that returns the first Gtk::Entry found, or the widget
  // itself if it is one. It returns nullptr when there is none, as in a plain message dialog.
  static Gtk::Entry* findEntry(Gtk::Widget* w) {
    if (Gtk::Entry* e = dynamic_cast<Gtk::Entry*>(w)) return e;
    if (Gtk::Container* c = dynamic_cast<Gtk::Container*>(w)) {
      std::vector<Gtk::Widget*> kids = c->get_children();
      for (Gtk::Widget* k : kids)
        if (Gtk::Entry* e = findEntry(k)) return e;
    }
    return nullptr;
  }

  // Answers at most one dialog per tick and always returns true, so the timeout stays alive for
  // later dialogs. Windows that are not dialogs, are hidden, or are not modal are passed over.
  bool poll() {
    std::vector<Gtk::Window*> windows = Gtk::Window::list_toplevels();
    for (Gtk::Window* w : windows) {
      Gtk::Dialog* d = dynamic_cast<Gtk::Dialog*>(w);
      if (!d || !d->is_visible() || !d->get_modal()) continue;
      // With no steps left, the tick counts up instead of answering. 250 ticks of 20 ms is about
      // five seconds before the dialog is reported and cancelled, so the test ends instead of
      // hanging. The count carries over from tick to tick and restarts after each cancel.
      if (steps.empty()) {
        // A dialog nobody planned for would block the test for good.
        if (++unplanned > 250) {
          ADD_FAILURE() << "unexpected dialog: " << d->get_title();
          d->response(Gtk::RESPONSE_CANCEL);
          unplanned = 0;
        }
        return true;
      }
      // A planned dialog restarts the count, so each unplanned wait gets its full grace period.
      unplanned = 0;
      Seen s;
      s.title = d->get_title();
      // Only message dialogs have the "text" property. g_object_get hands back an allocated copy,
      // which is freed right after it is copied into s.message.
      if (dynamic_cast<Gtk::MessageDialog*>(d)) {
        gchar* text = nullptr;
        g_object_get(G_OBJECT(d->gobj()), "text", &text, nullptr);
        if (text) s.message = text;
        g_free(text);
      }
      Gtk::Entry* entry = findEntry(d);
      if (entry) s.field = entry->get_text();
      // The step is taken off the queue before response() runs. If the response leads straight to
      // the next dialog, that dialog then gets the next step.
      Step step = steps.front();
      steps.pop_front();
      // A typed step meets a dialog without a text field: the text is dropped, but the step is
      // still used up.
      if (step.typeText && entry) entry->set_text(step.text);
      // Recorded before the response, because the response can end the dialog's loop and return
      // control to the test. The test then reads seen at once.
      seen.push_back(s);
      d->response(step.response);
      return true;
    }
    return true;
  }

  sigc::connection tick;
  int unplanned = 0;
};

// One tab in a window of its own, with an empty new circuit.
class Page {
 public:
  // The label is handed to the tab as its title label. Tests read it back to see the " *" that
  // marks unsaved changes.
  Page() : label("Neue Schaltung") {
    // The tab is held by a plain pointer and deleted in the destructor.
    tab = new CircuitTab(&label, Gtk::UIManager::create());
    window.add(*tab);
    window.set_default_size(640, 480);
    window.show_all();
    // An empty name opens a new empty circuit. Settling before and after updateAll lets the canvas
    // get its window and visuals before a test looks at positions or pixels.
    tab->command_open("");
    settle();
    tab->updateAll();
    settle();
  }
  // The tab leaves the window before it is deleted, so the window never holds a destroyed child.
  // Hiding and settling drains the X events of the closed window before the next page opens.
  ~Page() {
    window.remove();
    delete tab;
    window.hide();
    settle();
  }

  // An empty name lets the circuit pick one; tests rely on the picks and_0, and_1, switch_0 and so
  // on. A failed add is reported but still returns nullptr to the caller. updateAll refreshes the
  // canvas for the new element.
  CircuitChild* add(const std::string& type, int x, int y, const std::string& name = "") {
    CircuitChild* e = tab->shownCircuit->addComponent(type, name, x, y);
    EXPECT_NE(e, nullptr) << type;
    tab->updateAll();
    return e;
  }
  CircuitChild* child(const std::string& name) { return tab->shownCircuit->findChildByName(name); }
  // adjoinVisual finds the element's visual on the shown canvas; whether it was created just now
  // is of no interest here.
  CircuitChildVisual* visualOf(CircuitChild* e) {
    bool created = false;
    return tab->widget.visual->adjoinVisual(e, created);
  }
  // Replaces the whole selection. Visuals are appended in the order given, and the copy order test
  // depends on that order.
  void select(std::initializer_list<CircuitChild*> elements) {
    tab->widget.deselectAll();
    for (CircuitChild* e : elements) {
      CircuitChildVisual* v = visualOf(e);
      v->selected = true;
      tab->widget.selectedVisuals.push_back(v);
    }
  }
  // Clears the element selection as well, leaving this one pin as the only selected thing.
  void selectPin(CircuitIO* pin) {
    tab->widget.deselectAll();
    pin->selected = true;
    tab->widget.selectedIOs.push_back(pin);
  }
  // A set, so tests compare selections regardless of order.
  std::set<std::string> selectedNames() {
    std::set<std::string> names;
    for (CircuitChildVisual* v : tab->widget.selectedVisuals) names.insert(v->getObj()->name);
    return names;
  }
  // Keeps the circuit's child order, which the ordering tests compare.
  std::vector<std::string> childNames() {
    std::vector<std::string> names;
    for (CircuitChild* c : tab->shownCircuit->children) names.push_back(c->name);
    return names;
  }
  // A fresh page already holds one undo item, so tests expect 1 before any command.
  size_t steps() { return tab->undoManager.items.size(); }
  // Items are kept newest first, as AddIOBooksItsStep shows with items[1] holding the step before
  // the newest.
  std::string newestStep() { return tab->undoManager.items.front()->action; }
  // Pastes and waits until the answer came (the undo history grows) or the time is up.
  bool paste() {
    // command_paste only asks for the clipboard; the content arrives later through the main loop.
    // The wait therefore watches the undo history. It returns false when no step is booked in
    // time, for example when the text is not XML and only a message appears.
    const size_t before = steps();
    tab->command_paste();
    return pumpUntil([&] { return steps() > before; });
  }

  Gtk::Window window;
  Gtk::Label label;
  CircuitTab* tab;
};

// Links two pins the way the canvas does.
void wire(CircuitIO* from, CircuitIO* to) {
  // An ASSERT here returns from wire alone. The precondition reflects that an input has at most
  // one source, while an output may drive many targets.
  ASSERT_TRUE(from && to);
  ASSERT_EQ(to->source, nullptr);
  // Both sides are set, as wired() checks both.
  from->targets.push_back(to);
  to->source = from;
}

// True only when the two sides agree: the target names the driver as its source, and the driver
// lists the target.
bool wired(CircuitIO* from, CircuitIO* to) {
  return from && to && to->source == from &&
         std::find(from->targets.begin(), from->targets.end(), to) != from->targets.end();
}

// Each search resumes one character after the last match, so overlapping matches count too. For
// example, count("aaa", "aa") finds positions 0 and 1 and returns 2.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Another program on the X server: xclip reading or serving the clipboard. Reading pumps the
// main loop meanwhile, since this process may be the one that answers.
std::string xclipRead() {
  // g_spawn takes non-const strings. The arguments make xclip print the clipboard as UTF8_STRING
  // on its standard output.
  gchar* argv[] = {const_cast<gchar*>("xclip"), const_cast<gchar*>("-selection"),
                   const_cast<gchar*>("clipboard"), const_cast<gchar*>("-o"),
                   const_cast<gchar*>("-t"), const_cast<gchar*>("UTF8_STRING"), nullptr};
  GPid pid = 0;
  gint out = -1;
  GError* error = nullptr;
  // Only standard output is piped. SEARCH_PATH finds xclip through PATH; DO_NOT_REAP_CHILD leaves
  // the exit to the waitpid below.
  if (!g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                nullptr, nullptr, &pid, nullptr, &out, nullptr, &error)) {
    ADD_FAILURE() << (error ? error->message : "spawn");
    if (error) g_error_free(error);
    return std::string();
  }
  // Non-blocking reads let the callback return at once when nothing has arrived. The main loop
  // keeps running, and this process can serve xclip's request when it owns the clipboard itself.
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
  std::string text;
  bool eof = false;
  // The result is not checked; on timeout the text read so far is returned.
  pumpUntil([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    // Only a read of 0 ends the wait; -1 means no data yet, so pumping continues.
    if (n == 0) eof = true;
    return eof;
  });
  close(out);
  int status = 0;
  // Collects the finished xclip, since automatic reaping was turned off at spawn, and then
  // releases the pid.
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  return text;
}

// xclip takes the clipboard and serves text until another owner takes over.
void xclipServe(const std::string& text) {
  // A fresh temporary file holds the exact text. xclip reads it with -i, and the single quotes
  // keep the path as one shell word.
  const std::string file = testsupport::makeTempDir("xclip") + "/text";
  testsupport::writeFile(file, text);
  const std::string command =
      "xclip -selection clipboard -t UTF8_STRING -i '" + file + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // xclip takes the clipboard in the background, a little later.
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::kPatienceSeconds);
  // Each try spawns a reader and compares its output with the text exactly. There are 20 ms
  // between tries, until the patience runs out.
  while (xclipRead() != text) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "xclip did not take the clipboard";
    g_usleep(20000);
  }
}

// Takes the clipboard back, which ends a serving xclip.
void takeClipboardBack() {
  // Setting any text makes this process the owner; the single dash only needs to differ from what
  // a later test serves. Tests end with this so that a served text does not linger into the next
  // test.
  Gtk::Clipboard::get()->set_text("-");
  settle();
}

class EditCommands : public ::testing::Test {
 protected:
  // Each test gets its own temporary home, and the App's static paths point into it. Saved files
  // and undo snapshots land there; the circuit folder is created with mode 0700.
  void SetUp() override {
    home = testsupport::makeTempDir("edit");
    App::home_lumox_path = home;
    App::cir_path = home + "/cir";
    App::plan_path = home + "/plan";
    g_mkdir_with_parents(App::cir_path.c_str(), 0700);
    App::pWindow = nullptr;
    // Tests call this with true whenever errors() should show only what follows.
    App::getErrString(true);
    // As in the program: what goes to the error stream is collected.
    oldCerr = std::cerr.rdbuf(App::err_os.rdbuf());
  }
  void TearDown() override {
    std::cerr.rdbuf(oldCerr);
    App::getErrString(true);
  }
  // Everything written to std::cerr since the last reset, since cerr writes into this stream.
  std::string errors() { return App::err_os.str(); }

  std::string home;
  std::streambuf* oldCerr = nullptr;
};

// Two gates wired together and a switch; the second gate also drives a third gate that is not
// copied.
struct Sample {
  // The automatic names are and_0, and_1, switch_0 and or_0, in that order. Wires run from a's
  // output x to b's first input and from b's output x to c's first input.
  explicit Sample(Page& p) {
    a = p.add("and", 20, 20);
    b = p.add("and", 120, 20);
    s = p.add("switch", 20, 120);
    c = p.add("or", 240, 20);
    wire(a->getOutput("x"), b->inputs[0]);
    wire(b->getOutput("x"), c->inputs[0]);
    p.tab->updateAll();
  }
  CircuitChild *a, *b, *s, *c;
};

// ---------------------------------------------------------------- clipboard

TEST_F(EditCommands, CopyInOneTabPasteInAnotherTwiceAndReadByAnotherProgram) {
  Page one;
  Sample sample(one);
  one.select({sample.a, sample.b, sample.s});
  one.tab->command_copy();
  settle();

  // Copy puts the text into App::m_ClipboardStore. Three components are selected, but only the a
  // to b wire lies wholly inside the selection, hence one connect. Each copied element is written
  // with simulate="0".
  const std::string text = App::m_ClipboardStore;
  EXPECT_NE(text.find("<lumoxClipboard>"), std::string::npos) << text;
  EXPECT_EQ(count(text, "<component "), 3u) << text;
  EXPECT_EQ(count(text, "<connect "), 1u) << text;
  EXPECT_NE(text.find("from=\"and_0.x\""), std::string::npos) << text;
  EXPECT_EQ(text.find("or_0"), std::string::npos) << "a wire to an element left out: " << text;
  EXPECT_EQ(count(text, "simulate=\"0\""), 3u) << text;
  // Copying changes nothing in the tab.
  EXPECT_EQ(one.steps(), 1u);
  EXPECT_FALSE(one.tab->modified);

  // Another program reads what this one offers.
  const std::string outside = xclipRead();
  EXPECT_EQ(outside, text);

  Page two;
  // The name and_0 is now taken, so the pasted and_0 becomes and_0_0. The pasted and_1 keeps its
  // name because it is free here.
  two.add("and", 300, 200);  // takes the name and_0
  ASSERT_TRUE(two.paste());
  EXPECT_EQ(two.tab->shownCircuit->children.size(), 4u);
  EXPECT_EQ(two.newestStep(), "Einfügen");
  // The label gains " *" once the tab counts as modified.
  EXPECT_TRUE(two.tab->modified);
  EXPECT_NE(two.label.get_text().raw().find(" *"), std::string::npos);
  std::set<std::string> first = two.selectedNames();
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(first.count("and_0"), 0u) << "the element that was there is not selected";
  CircuitChild* a1 = two.child("and_0_0");
  CircuitChild* b1 = two.child("and_1");
  ASSERT_TRUE(a1 && b1);
  EXPECT_TRUE(wired(a1->getOutput("x"), b1->inputs[0]));
  // A paste keeps the coordinates from the text, here 20,20 as in the source tab.
  EXPECT_EQ(a1->posX, 20);
  EXPECT_EQ(a1->posY, 20);
  // The connect in the text names and_0.x, yet the wire goes to the renamed copy and not to the
  // element already called and_0.
  EXPECT_EQ(two.child("and_0")->getOutput("x")->targets.size(), 0u);

  ASSERT_TRUE(two.paste());
  // 4 + 3 = 7 children. The suffixes show the naming: and_0, and_0_0 and and_1 are taken, so the
  // copies become and_0_1, and_1_0 and switch_0_0.
  EXPECT_EQ(two.tab->shownCircuit->children.size(), 7u);
  std::set<std::string> second = two.selectedNames();
  EXPECT_EQ(second.size(), 3u);
  for (const std::string& n : second) EXPECT_EQ(first.count(n), 0u) << n;
  CircuitChild* a2 = two.child("and_0_1");
  CircuitChild* b2 = two.child("and_1_0");
  CircuitChild* s2 = two.child("switch_0_0");
  ASSERT_TRUE(a2 && b2 && s2) << ::testing::PrintToString(two.childNames());
  EXPECT_TRUE(wired(a2->getOutput("x"), b2->inputs[0]));
  EXPECT_TRUE(wired(a1->getOutput("x"), b1->inputs[0])) << "first copies keep their wire";
  EXPECT_EQ(second, (std::set<std::string>{"and_0_1", "and_1_0", "switch_0_0"}));
  EXPECT_EQ(one.tab->shownCircuit->children.size(), 4u) << "the source tab is untouched";
}

TEST_F(EditCommands, CopyWritesTheElementsInSelectionOrder) {
  Page page;
  Sample sample(page);
  // The selection is made in the order s, b, a, and the copied text lists the elements in that
  // same order.
  page.select({sample.s, sample.b, sample.a});
  page.tab->command_copy();
  const std::string& text = App::m_ClipboardStore;
  const size_t s = text.find("name=\"switch_0\""), b = text.find("name=\"and_1\""),
               a = text.find("name=\"and_0\""), wire = text.find("<connect ");
  ASSERT_NE(a, std::string::npos) << text;
  EXPECT_LT(s, b);
  EXPECT_LT(b, a);
  EXPECT_LT(a, wire) << "the wires follow the elements";
  // The gates are written with their int property size of 2, the input count
  // PropertiesBookTheElementAsItBroughtItselfInLine reads back.
  EXPECT_NE(text.find("<size type=\"int\">2</size>"), std::string::npos) << text;

  // Selected pins alone copy nothing.
  App::m_ClipboardStore = "vorher";
  page.selectPin(sample.a->inputs[0]);
  page.tab->command_copy();
  EXPECT_EQ(App::m_ClipboardStore, "vorher");
}

TEST_F(EditCommands, PasteFromAnotherProgramReadsAnyRootAndAddsPins) {
  Page page;
  // The root element has a name other than lumoxClipboard. The text carries an input pin of width
  // 1, one NOT gate and a connect from the pin named in.a to the gate's input a.
  xclipServe(
      "<?xml version=\"1.0\"?>\n<fremd>\n"
      "  <in name=\"a\" width=\"1\"/>\n"
      "  <component name=\"n\" cirid=\"not\" x=\"40\" y=\"50\"/>\n"
      "  <connect from=\"in.a\" to=\"n.a\"/>\n"
      "</fremd>\n");
  // On failure the collected error text is printed with it.
  ASSERT_TRUE(page.paste()) << errors();
  ASSERT_EQ(page.tab->shownCircuit->children.size(), 1u);
  CircuitChild* n = page.child("n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->posX, 40);
  // The pin from the text becomes a new input of the shown circuit, wired to the gate.
  ASSERT_EQ(page.tab->shownCircuit->inputs.size(), 1u);
  EXPECT_TRUE(wired(page.tab->shownCircuit->inputs[0], n->inputs[0]));
  EXPECT_EQ(page.selectedNames(), (std::set<std::string>{"n"}));

  // Well-formed text with no elements still books the step.
  xclipServe("<nichts/>");
  ASSERT_TRUE(page.paste());
  EXPECT_EQ(page.newestStep(), "Einfügen");
  EXPECT_EQ(page.tab->shownCircuit->children.size(), 1u);

  // Not XML at all: the message, and nothing changes.
  DialogScript dialogs;
  dialogs.answer(Gtk::RESPONSE_OK);
  xclipServe("Hallo, das ist kein XML");
  const size_t before = page.steps();
  page.tab->command_paste();
  // The paste answer is asynchronous, so the wait is for the dialog, not for a step; none is
  // booked.
  ASSERT_TRUE(pumpUntil([&] { return !dialogs.seen.empty(); }));
  EXPECT_NE(dialogs.seen[0].message.find("Clipboard"), std::string::npos);
  EXPECT_NE(dialogs.seen[0].message.find(
                "Im Clipboard sind keine Daten, die eingefügt werden können."),
            std::string::npos)
      << dialogs.seen[0].message;
  EXPECT_EQ(page.steps(), before);
  EXPECT_EQ(page.tab->shownCircuit->children.size(), 1u);
  takeClipboardBack();
}

// The answer to a paste is bound to its tab: once the tab is gone it does nothing. Another
// program serves the clipboard, so that the answer comes later through the main loop (this
// process would answer itself at once).
TEST_F(EditCommands, PasteThatArrivesAfterItsTabWasClosedDoesNothing) {
  Page other;
  // Served by xclip, so the answer to each request comes back only through the main loop.
  xclipServe("<r><component name=\"spaet\" cirid=\"and\"/></r>");
  // Each round opens a page, requests a paste and closes the page before the main loop runs. Three
  // answers are therefore pending for tabs that no longer exist.
  for (int round = 0; round < 3; ++round) {
    Page closing;
    closing.tab->command_paste();
    ASSERT_TRUE(closing.tab->shownCircuit->children.empty()) << "the answer came at once";
    // The page closes before the main loop delivers the answer.
  }
  // xclip answers in turn: once a request of our own is answered, the three were delivered.
  Gtk::Clipboard::get()->wait_for_contents(App::target_string);
  // settle delivers whatever is still queued after the blocking request returns.
  settle();
  // The open page never asked, so none of the three late answers lands in it, and its history
  // still holds only the first step.
  EXPECT_TRUE(other.tab->shownCircuit->children.empty());
  EXPECT_EQ(other.steps(), 1u);

  // A tab still open receives its answer as usual.
  ASSERT_TRUE(other.paste());
  EXPECT_NE(other.child("spaet"), nullptr);
  takeClipboardBack();
}

TEST_F(EditCommands, CutBooksDeleteUndoBringsBackAndPasteRestoresPositions) {
  Page page;
  Sample sample(page);
  // This extra step gives undo a state to go back to. After undo, "Aufbau" is the newest step
  // again.
  page.tab->bookUndoStep("Aufbau");
  page.select({sample.b});
  // Cut copies the element, then deletes it and its wires; the step is booked as "Löschen".
  page.tab->command_cut();
  settle();
  EXPECT_EQ(page.child("and_1"), nullptr);
  EXPECT_EQ(page.newestStep(), "Löschen");
  EXPECT_TRUE(page.tab->widget.selectedVisuals.empty());
  EXPECT_EQ(count(App::m_ClipboardStore, "<component "), 1u);
  // Both wires of the cut gate are gone, the one it received and the one it drove.
  EXPECT_EQ(sample.a->getOutput("x")->targets.size(), 0u);
  EXPECT_EQ(sample.c->inputs[0]->source, nullptr);

  page.tab->command_undo();
  settle();
  // Undo rebuilds the circuit, so the gate is looked up again by name instead of through sample.b.
  CircuitChild* back = page.child("and_1");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->posX, 120);
  EXPECT_TRUE(wired(page.child("and_0")->getOutput("x"), back->inputs[0]));
  EXPECT_TRUE(wired(back->getOutput("x"), page.child("or_0")->inputs[0]));
  EXPECT_EQ(page.newestStep(), "Aufbau");

  // Cut again, then paste: the element comes back where it stood.
  page.select({back});
  page.tab->command_cut();
  settle();
  ASSERT_EQ(page.child("and_1"), nullptr);
  // The clipboard still holds the text of the second cut, so the paste brings back and_1 at
  // 120,20.
  ASSERT_TRUE(page.paste());
  CircuitChild* pasted = page.child("and_1");
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->posX, 120);
  EXPECT_EQ(pasted->posY, 20);
}

TEST_F(EditCommands, CloneLaysCopiesOverTheOriginalsSelected) {
  Page page;
  Sample sample(page);
  page.select({sample.a, sample.b});
  const size_t before = page.steps();
  // Clone completes through the main loop like a paste, so the test waits for the step.
  page.tab->command_clone();
  ASSERT_TRUE(pumpUntil([&] { return page.steps() > before; }));
  // 4 + 2 = 6 children, and the step is booked as "Einfügen".
  EXPECT_EQ(page.tab->shownCircuit->children.size(), 6u);
  EXPECT_EQ(page.tab->getCurrentUndoAction(), "Einfügen");
  ASSERT_EQ(page.tab->widget.selectedVisuals.size(), 2u);
  for (CircuitChildVisual* v : page.tab->widget.selectedVisuals) {
    CircuitChild* copy = v->getObj();
    EXPECT_NE(copy, sample.a);
    EXPECT_NE(copy, sample.b);
    // Each selected copy is a new object lying exactly on one of the two originals.
    const bool overA = copy->posX == sample.a->posX && copy->posY == sample.a->posY;
    const bool overB = copy->posX == sample.b->posX && copy->posY == sample.b->posY;
    EXPECT_TRUE(overA || overB) << copy->name;
  }
}

// A SelectionData as the clipboard hands it over, for answers no program would send.
Gtk::SelectionData answer(const std::string& target, const std::string& text) {
  // A raw GtkSelectionData on the stack whose data points into text's buffer. Its type equals the
  // target, with 8 bits per unit, the way text comes over the clipboard.
  GtkSelectionData raw = {};
  raw.selection = GDK_SELECTION_CLIPBOARD;
  raw.target = gdk_atom_intern(target.c_str(), FALSE);
  raw.type = raw.target;
  raw.format = 8;
  raw.data = reinterpret_cast<guchar*>(const_cast<char*>(text.c_str()));
  raw.length = static_cast<gint>(text.size());
  raw.display = gdk_display_get_default();
  return Gtk::SelectionData(&raw, true);
}

TEST_F(EditCommands, AnswerWithAnotherTargetPastesNothing) {
  Page page;
  // The answer is handed straight to the callback, skipping the clipboard. With the STRING target
  // it is refused with an error line: nothing added, no step booked.
  page.tab->on_clipboard_received(answer("STRING", "<a><component name=\"x\" cirid=\"and\"/></a>"));
  EXPECT_NE(errors().find("on_clipboard_received, falsches target\n"), std::string::npos);
  EXPECT_TRUE(page.tab->shownCircuit->children.empty());
  EXPECT_EQ(page.steps(), 1u);
}

// Text from the clipboard comes from any program. Whatever it holds, the paste neither crashes
// nor reads files or the network; text that is no XML document gives the one message.
TEST_F(EditCommands, HostileOrBrokenClipboardTextIsHandledSafely) {
  // Two local files: a secret whose content must never reach the circuit, and a fragment an
  // XInclude would pull in.
  const std::string secretFile = home + "/geheim.txt";
  testsupport::writeFile(secretFile, "GEHEIMNIS");
  const std::string includeFile = home + "/incl.xml";
  testsupport::writeFile(includeFile, "<component name=\"inc\" cirid=\"and\"/>");

  // A listener that would see any fetch over the network.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed port lets the system choose a free one, and getsockname reads it back for the URL.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.dtd";

  // 20000 nested elements; the table expects the message for this text, as for broken text.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  for (int i = 0; i < 20000; ++i) deep += "</a>";
  // l0 is "lol" and each later entity holds ten references to the one before. &l11; would expand
  // to 3 × 10^11 characters; the table expects the message here too.
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 12; ++i)
    laughs += "<!ENTITY l" + std::to_string(i) + " \"&l" + std::to_string(i - 1) + ";&l" +
              std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
              std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
              std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
              std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
              std::to_string(i - 1) + ";\">";
  laughs += "]><r><component name=\"n\" cirid=\"and\"><settings><s>&l11;</s></settings>"
            "</component></r>";

  // wellFormed picks which checks apply: the message with nothing changed, or a booked step with
  // nothing read from outside.
  struct Case {
    std::string name;
    std::string text;
    bool wellFormed;
  };
  const std::vector<Case> cases = {
      {"plain text", "kein XML", false},
      {"empty", "", false},
      {"unclosed", "<a><component name=\"x\" cirid=\"and\"/>", false},
      {"crossed", "<a><b></a></b>", false},
      {"bad bytes", std::string("<a>\xff\xfe</a>"), false},
      {"nul inside", std::string("<a>\0</a>", 8), false},
      {"deep nesting", deep, false},
      {"entity expansion", laughs, false},
      {"external file entity",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretFile +
           "\">]><r><component name=\"e\" cirid=\"text\"><settings><text>&x;</text></settings>"
           "</component></r>",
       true},
      {"external dtd over network",
       "<!DOCTYPE r SYSTEM \"" + url + "\"><r><component name=\"d\" cirid=\"and\"/></r>", true},
      {"entity over network",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r><component name=\"u\" cirid=\"and\">"
           "<settings><s>&x;</s></settings></component></r>",
       true},
      {"xinclude",
       "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"file://" + includeFile +
           "\"/></r>",
       true},
      {"path as type", "<r><component name=\"p\" cirid=\"../../etc/passwd\"/></r>", true},
  };

  // Each case starts from a new page, a new dialog script and cleared error text, so nothing
  // carries over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App::getErrString(true);
    Page page;
    DialogScript dialogs;
    dialogs.answer(Gtk::RESPONSE_OK);
    const size_t before = page.steps();
    // Delivered directly with the accepted UTF8_STRING target, so the text reaches the parser
    // without another program.
    page.tab->on_clipboard_received(answer("UTF8_STRING", c.text));
    settle();
    // Text that is not accepted as XML shows the one message, books nothing and adds nothing.
    if (!c.wellFormed) {
      ASSERT_TRUE(pumpUntil([&] { return !dialogs.seen.empty(); })) << "no message";
      EXPECT_NE(dialogs.seen[0].message.find(
                    "Im Clipboard sind keine Daten, die eingefügt werden können."),
                std::string::npos)
          << dialogs.seen[0].message;
      EXPECT_EQ(page.steps(), before);
      EXPECT_TRUE(page.tab->shownCircuit->children.empty());
    } else {
      EXPECT_TRUE(dialogs.seen.empty());
      EXPECT_EQ(page.steps(), before + 1);
      EXPECT_EQ(page.child("inc"), nullptr) << "nothing was included";
      EXPECT_EQ(page.child("p"), nullptr) << "a type that is a path loads no file";
      const std::string file = home + "/check.cir";
      ASSERT_TRUE(page.tab->saveFile(file));
      EXPECT_EQ(testsupport::readFile(file).find("GEHEIMNIS"), std::string::npos);
    }
    // The accept runs after each case, so a connection from any case is found. A negative result
    // means no connection was waiting.
    sockaddr_in peer = {};
    socklen_t plen = sizeof peer;
    const int conn = accept(listener, reinterpret_cast<sockaddr*>(&peer), &plen);
    EXPECT_LT(conn, 0) << "the paste connected to the network";
    if (conn >= 0) close(conn);
  }
  close(listener);
}

// ---------------------------------------------------------------- delete, select, order

TEST_F(EditCommands, SelectAllAndDeleteOwnPinsButNotElementPins) {
  Page page;
  Sample sample(page);
  // An own input pin of the shown circuit, wired to a's second input.
  CircuitInput* own = page.tab->shownCircuit->addIn("", 1, "i", 0);
  wire(own, sample.a->inputs[1]);
  page.tab->updateAll();

  // Select all takes the four elements and books nothing; the tab stays unmodified.
  page.tab->command_selectall();
  EXPECT_EQ(page.tab->widget.selectedVisuals.size(), 4u);
  EXPECT_EQ(page.steps(), 1u);
  EXPECT_FALSE(page.tab->modified);

  // An element's pin alone: nothing removed, nothing booked.
  page.selectPin(sample.a->inputs[0]);
  page.tab->command_delete();
  EXPECT_EQ(page.tab->shownCircuit->children.size(), 4u);
  EXPECT_EQ(page.steps(), 1u);
  EXPECT_TRUE(page.tab->widget.selectedIOs.empty());
  EXPECT_FALSE(sample.a->inputs[0]->selected);

  // An own pin is deleted with its wire, and the step is booked as "Löschen".
  page.selectPin(own);
  page.tab->command_delete();
  EXPECT_TRUE(page.tab->shownCircuit->inputs.empty());
  EXPECT_EQ(sample.a->inputs[1]->source, nullptr);
  EXPECT_EQ(page.newestStep(), "Löschen");

  // Nothing selected: nothing booked.
  const size_t steps = page.steps();
  page.tab->command_delete();
  EXPECT_EQ(page.steps(), steps);
}

// A tool window that only tells when it is gone.
class Probe : public Updatable {
 public:
  // A tool window registered for one element. Its destructor sets the caller's flag, so the test
  // sees when the tab disposes of it.
  Probe(CircuitTab& tab, CircuitChild* child, bool& gone)
      : Updatable(tab, child, SUBWINDOW_TABLE), gone(gone) {}
  ~Probe() override { gone = true; }
  void updateAll() override {}
  bool& gone;
};

TEST_F(EditCommands, DeletingASubCircuitClosesTheWindowsOfWhatLiesInside) {
  Page page;
  CircuitChild* box = page.add("container", 20, 20);
  CircuitChild* other = page.add("and", 200, 20);
  // The container element is also an EditableCircuit, which lets the test place a gate inside it.
  EditableCircuit* inner = dynamic_cast<EditableCircuit*>(box);
  ASSERT_NE(inner, nullptr);
  CircuitChild* deep = inner->addComponent("not", "", 0, 0);
  ASSERT_NE(deep, nullptr);
  bool deepGone = false, otherGone = false;
  // The tab's list takes both probes; one watches the gate inside the container, the other a
  // top-level gate.
  page.tab->subwindows.push_back(new Probe(*page.tab, deep, deepGone));
  page.tab->subwindows.push_back(new Probe(*page.tab, other, otherGone));

  page.select({box});
  page.tab->command_delete();
  // Deleting the container disposes of the window for the gate inside it. The window for the other
  // gate stays, leaving one in the list.
  EXPECT_TRUE(deepGone);
  EXPECT_FALSE(otherGone);
  EXPECT_EQ(page.tab->subwindows.size(), 1u);
  EXPECT_EQ(page.childNames(), (std::vector<std::string>{"and_0"}));
  EXPECT_EQ(page.newestStep(), "Löschen");
}

TEST_F(EditCommands, OrderBooksOnlyWhenSomethingMoved) {
  Page page;
  Sample sample(page);
  // or_0 is already last, so ORDER_UP has nothing to move and books nothing.
  page.select({sample.c});  // already the last child
  page.tab->command_order(CircuitTab::ORDER_UP);
  EXPECT_EQ(page.steps(), 1u);
  page.select({sample.a});
  page.tab->command_order(CircuitTab::ORDER_UP);
  EXPECT_EQ(page.newestStep(), "Komponente nach oben");
  // "Up" moves an element one place later in the list: [and_0, and_1, switch_0, or_0] becomes
  // [and_1, and_0, switch_0, or_0]. Topmost moves it to the end and bottommost to the front.
  EXPECT_EQ(page.childNames(), (std::vector<std::string>{"and_1", "and_0", "switch_0", "or_0"}));
  page.tab->command_order(CircuitTab::ORDER_TOPMOST);
  EXPECT_EQ(page.newestStep(), "Komponente ganz nach oben");
  EXPECT_EQ(page.childNames().back(), "and_0");
  page.tab->command_order(CircuitTab::ORDER_BOTTOMMOST);
  EXPECT_EQ(page.newestStep(), "Komponente ganz nach unten");
  EXPECT_EQ(page.childNames().front(), "and_0");
}

// ---------------------------------------------------------------- rename and properties

TEST_F(EditCommands, RenameToATakenNameAsksAgainWithTheTypedText) {
  Page page;
  Sample sample(page);
  page.select({sample.b});
  DialogScript dialogs;
  // The three steps answer three dialogs in turn: the rename dialog with a taken name, the error
  // message, and the rename dialog again.
  dialogs.type("and_0");                 // taken
  dialogs.answer(Gtk::RESPONSE_OK);      // the error message
  dialogs.type("zweites");               // then a free name
  page.tab->command_rename();
  // command_rename keeps asking until it gets a free name or a cancel, so all three dialogs have
  // passed when it returns.
  ASSERT_EQ(dialogs.seen.size(), 3u);
  EXPECT_EQ(dialogs.seen[0].title, "Umbenennen");
  EXPECT_EQ(dialogs.seen[0].field, "and_1");
  EXPECT_NE(dialogs.seen[1].message.find("Name schon vorhanden"), std::string::npos);
  EXPECT_EQ(dialogs.seen[2].field, "and_0") << "the typed text stays";
  EXPECT_EQ(sample.b->name, "zweites");
  EXPECT_EQ(sample.a->name, "and_0");
  EXPECT_EQ(page.newestStep(), "Umbenennen");

  // An own pin, cancelled: nothing changes.
  CircuitOutput* out = page.tab->shownCircuit->addOut("", 1, "o");
  page.selectPin(out);
  const size_t steps = page.steps();
  // The text is typed, but the cancel discards it: the name stays and no step is booked.
  dialogs.type("neu", Gtk::RESPONSE_CANCEL);
  page.tab->command_rename();
  EXPECT_EQ(out->name, "o0");
  EXPECT_EQ(page.steps(), steps);
  dialogs.type("y");
  page.tab->command_rename();
  EXPECT_EQ(out->name, "y");
  EXPECT_EQ(page.steps(), steps + 1);
}

TEST_F(EditCommands, PinWidthFromTheDialogCutsTheWires) {
  Page page;
  CircuitChild* node = page.add("node", 100, 100);
  CircuitInput* own = page.tab->shownCircuit->addIn("", 1, "i", 1);
  struct Typed {
    std::string text;
    unsigned short width;
  };
  // Each row gives the typed text and the width expected afterwards. Only 4, 16 and " 7 " change
  // the width, so whole numbers up to 16 are accepted with surrounding spaces. 0, 20, 70000, -3
  // and non-numbers leave the width at 1.
  const std::vector<Typed> table = {{"20", 1}, {"0", 1}, {"abc", 1}, {"-3", 1},
                                    {"16", 16}, {"4", 4}, {" 7 ", 7}, {"70000", 1}};
  for (const Typed& t : table) {
    SCOPED_TRACE(t.text);
    // Every row starts from width 1, a node with one input, and a wire from the own pin to it.
    own->width = 1;
    static_cast<NodeComponent*>(node)->setPinCount(1);
    wire(own, node->inputs[0]);
    page.selectPin(own);
    DialogScript dialogs;
    dialogs.type(t.text);
    const size_t steps = page.steps();
    page.tab->command_properties();
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Anzahl Pins");
    // The dialog offers the current width, 1.
    EXPECT_EQ(dialogs.seen[0].field, "1");
    EXPECT_EQ(own->width, t.width);
    // Every answer, refused or not, removes the pin's wires, leaves the node's input at 0 and
    // books one step.
    EXPECT_TRUE(own->targets.empty());
    EXPECT_EQ(node->inputs[0]->source, nullptr);
    EXPECT_EQ(node->inputs[0]->value, 0);
    EXPECT_EQ(page.steps(), steps + 1);
    EXPECT_EQ(page.newestStep(), "Einstellungen ändern");
  }
}

TEST_F(EditCommands, PropertiesBookTheElementAsItBroughtItselfInLine) {
  Page page;
  CircuitChild* gate = page.add("and", 40, 40);
  page.select({gate});
  // The gate refuses 1000 inputs and keeps its two.
  bool typed = false;
  sigc::connection typer = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          Gtk::Dialog* d = dynamic_cast<Gtk::Dialog*>(w);
          if (!d || !d->is_visible() || d->get_title().raw().find("and_0") == std::string::npos)
            continue;
          std::function<void(Gtk::Widget*)> walk = [&](Gtk::Widget* x) {
            if (Gtk::Entry* e = dynamic_cast<Gtk::Entry*>(x)) {
              if (e->get_text() == "2") {
                e->set_text("1000");
                typed = true;
              }
            } else if (Gtk::Container* c = dynamic_cast<Gtk::Container*>(x)) {
              for (Gtk::Widget* k : c->get_children()) walk(k);
            }
          };
          walk(d);
          d->response(Gtk::RESPONSE_OK);
          // Returning false ends this timeout after its single answer.
          return false;
        }
        return true;
      },
      20);
  page.tab->command_properties();
  // Disconnecting covers the case where the dialog was never found and the timeout is still
  // running.
  typer.disconnect();
  ASSERT_TRUE(typed);
  // The gate refuses 1000 inputs and keeps its size of 2 and its two inputs, yet a step is still
  // booked.
  EXPECT_EQ(gate->properties.get_int("size"), 2);
  EXPECT_EQ(gate->inputs.size(), 2u);
  EXPECT_EQ(page.newestStep(), "Einstellungen ändern");
  // The snapshot holds the element as it stands, not the refused value.
  GeneralUndoItem* step = dynamic_cast<GeneralUndoItem*>(page.tab->undoManager.items.front());
  ASSERT_NE(step, nullptr);
  ToplevelCircuit restored;
  ASSERT_TRUE(restored.loadFile(step->fileName));
  CircuitChild* back = restored.findChildByName("and_0");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->properties.get_int("size"), 2);

  // Several elements: the message, nothing else.
  CircuitChild* other = page.add("or", 140, 40);
  page.select({gate, other});
  DialogScript dialogs;
  dialogs.answer(Gtk::RESPONSE_OK);
  const size_t steps = page.steps();
  page.tab->command_properties();
  ASSERT_EQ(dialogs.seen.size(), 1u);
  EXPECT_NE(dialogs.seen[0].message.find("Noch nicht möglich"), std::string::npos);
  EXPECT_EQ(page.steps(), steps);
}

TEST_F(EditCommands, PropertiesOfTheShownCircuitApplyItsPlan) {
  Page page;
  // The plan is a complex property of the circuit. Values set before the dialog, confirmed
  // unchanged, are passed on to the canvas.
  Complex2* plan = page.tab->circuit->properties.get_complex("plan");
  ASSERT_NE(plan, nullptr);
  plan->set_int("x", 77);
  plan->set_int("y", 33);
  plan->set_double("alpha", 0.5);
  plan->set_bool("over", true);
  DialogScript dialogs;
  dialogs.answer(Gtk::RESPONSE_OK);
  page.tab->command_properties();
  ASSERT_EQ(dialogs.seen.size(), 1u);
  // The title of the circuit's properties dialog contains the circuit's name.
  EXPECT_NE(dialogs.seen[0].title.find(page.tab->circuit->name), std::string::npos);
  EXPECT_EQ(page.tab->widget.planX, 77);
  EXPECT_EQ(page.tab->widget.planY, 33);
  EXPECT_DOUBLE_EQ(page.tab->widget.planAlpha, 0.5);
  EXPECT_TRUE(page.tab->widget.planOver);
  EXPECT_EQ(page.newestStep(), "Einstellungen ändern");

  // Cancel changes nothing.
  const size_t steps = page.steps();
  // Cancelling the same dialog books nothing.
  dialogs.answer(Gtk::RESPONSE_CANCEL);
  page.tab->command_properties();
  EXPECT_EQ(page.steps(), steps);
}

// ---------------------------------------------------------------- wires

TEST_F(EditCommands, CornerNodeOnADrivenInputSitsHalfwayAndTakesTheWire) {
  Page page;
  CircuitChild* a = page.add("and", 20, 20);
  CircuitChild* b = page.add("and", 300, 200);
  CircuitIO* from = a->getOutput("x");
  CircuitIO* to = b->inputs[0];
  wire(from, to);
  page.tab->updateAll();
  settle();
  CircuitChildVisual* va = page.visualOf(a);
  CircuitChildVisual* vb = page.visualOf(b);
  // The midpoint of the wire: the driver sits at a's right edge plus its fromX, and the end at b's
  // left plus the input's toX. Integer division by 2 gives whole pixels.
  const long mx = (va->absX + va->width + from->fromX + vb->absX + to->toX) / 2;
  const long my = (va->absY + from->fromY + vb->absY + to->toY) / 2;

  page.selectPin(to);
  // A corner node on a driven input takes over the wire: the driver feeds the node's input i, and
  // the node's output o feeds the pin.
  page.tab->command_node();
  settle();
  CircuitChild* node = page.child("node_0");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(wired(from, node->getInput("i")));
  EXPECT_TRUE(wired(node->getOutput("o"), to));
  EXPECT_EQ(from->targets.size(), 1u);
  EXPECT_EQ(page.tab->getCurrentUndoAction(), "Ecke einfügen");
  EXPECT_TRUE(page.tab->widget.selectedIOs.empty());
  CircuitChildVisual* vn = page.visualOf(node);
  // The node's centre must lie within 1.5 px of the midpoint, which allows for rounding on both
  // sides.
  EXPECT_NEAR(vn->absX + vn->width / 2.0, mx, 1.5);
  EXPECT_NEAR(vn->absY + vn->height / 2.0, my, 1.5);

  // An unconnected pin: nothing at all happens.
  const size_t steps = page.steps();
  // The second input has no source, so no node is made, nothing is booked and the pin stays
  // selected.
  page.selectPin(b->inputs[1]);
  page.tab->command_node();
  EXPECT_EQ(page.steps(), steps);
  EXPECT_EQ(page.tab->widget.selectedIOs.size(), 1u);
  EXPECT_EQ(page.tab->shownCircuit->children.size(), 3u);
}

TEST_F(EditCommands, CornerNodeOnADrivingPinDrivesAllItsTargets) {
  Page page;
  CircuitChild* a = page.add("not", 20, 100);
  std::vector<CircuitChild*> sinks = {page.add("not", 300, 20), page.add("not", 300, 120),
                                      page.add("not", 300, 220)};
  CircuitIO* from = a->getOutput("x");
  for (CircuitChild* s : sinks) wire(from, s->inputs[0]);
  page.tab->updateAll();
  settle();
  CircuitChildVisual* va = page.visualOf(a);
  // The far end is the average of the three sink positions, sx / 3 and sy / 3. The node sits
  // halfway between the driver and that average.
  long sx = 0, sy = 0;
  for (CircuitChild* s : sinks) {
    CircuitChildVisual* v = page.visualOf(s);
    sx += v->absX + s->inputs[0]->toX;
    sy += v->absY + s->inputs[0]->toY;
  }
  const long mx = (va->absX + va->width + from->fromX + sx / 3) / 2;
  const long my = (va->absY + from->fromY + sy / 3) / 2;

  page.selectPin(from);
  page.tab->command_node();
  settle();
  CircuitChild* node = page.child("node_0");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(wired(from, node->getInput("i")));
  // After the node goes in, the driver feeds only the node, and the node feeds all three sinks.
  EXPECT_EQ(from->targets.size(), 1u);
  for (CircuitChild* s : sinks) EXPECT_TRUE(wired(node->getOutput("o"), s->inputs[0]));
  CircuitChildVisual* vn = page.visualOf(node);
  EXPECT_NEAR(vn->absX + vn->width / 2.0, mx, 1.5);
  EXPECT_NEAR(vn->absY + vn->height / 2.0, my, 1.5);
}

TEST_F(EditCommands, DisconnectEachWay) {
  // Each row names the mode, whether a pin or the middle gate is selected, and which of its two
  // wires must be gone.
  struct Way {
    const char* name;
    CircuitTab::DISCONNECT_ACTION action;
    bool selectPin;  // the middle gate's input (true) or the middle gate itself
    bool inCut, outCut;
  };
  const std::vector<Way> ways = {
      {"all", CircuitTab::DISCONNECT_ALL, false, true, true},
      {"inputs", CircuitTab::DISCONNECT_IN, false, true, false},
      {"outputs", CircuitTab::DISCONNECT_OUT, false, false, true},
      {"selected input pin", CircuitTab::DISCONNECT_SEL, true, true, false},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    Page page;
    CircuitChild* a = page.add("not", 20, 20);
    CircuitChild* b = page.add("not", 120, 20);
    CircuitChild* c = page.add("not", 220, 20);
    wire(a->getOutput("x"), b->inputs[0]);
    wire(b->getOutput("x"), c->inputs[0]);
    if (w.selectPin)
      page.selectPin(b->inputs[0]);
    else
      page.select({b});
    // Every mode books "Verbindungen Trennen" and ends with nothing selected.
    page.tab->command_disconnect(w.action);
    EXPECT_EQ(wired(a->getOutput("x"), b->inputs[0]), !w.inCut);
    EXPECT_EQ(wired(b->getOutput("x"), c->inputs[0]), !w.outCut);
    EXPECT_EQ(page.newestStep(), "Verbindungen Trennen");
    EXPECT_TRUE(page.tab->widget.selectedVisuals.empty());
    EXPECT_TRUE(page.tab->widget.selectedIOs.empty());
  }

  // The selected pin on the canvas side: an own input loses what it drives, an own output its
  // source, an element's output its targets.
  Page page;
  // Own pins of the shown circuit, wired in a chain: in, a, b, out.
  EditableCircuit* shown = page.tab->shownCircuit;
  CircuitInput* in = shown->addIn("", 1, "i", 0);
  CircuitOutput* out = shown->addOut("", 1, "o");
  CircuitChild* a = page.add("not", 20, 20);
  CircuitChild* b = page.add("not", 120, 20);
  wire(in, a->inputs[0]);
  wire(a->getOutput("x"), b->inputs[0]);
  wire(b->getOutput("x"), out);
  page.selectPin(in);
  page.tab->command_disconnect(CircuitTab::DISCONNECT_SEL);
  EXPECT_TRUE(in->targets.empty());
  EXPECT_EQ(a->inputs[0]->source, nullptr);
  page.selectPin(out);
  page.tab->command_disconnect(CircuitTab::DISCONNECT_SEL);
  EXPECT_EQ(out->source, nullptr);
  EXPECT_TRUE(b->getOutput("x")->targets.empty());
  // Cutting at the own output leaves the wire between the gates in place; only the selected pin's
  // wire goes.
  EXPECT_TRUE(wired(a->getOutput("x"), b->inputs[0]));
  page.selectPin(a->getOutput("x"));
  page.tab->command_disconnect(CircuitTab::DISCONNECT_SEL);
  EXPECT_FALSE(wired(a->getOutput("x"), b->inputs[0]));

  // Nothing selected still books the step.
  const size_t steps = page.steps();
  // Even with nothing selected, disconnect books a step, unlike delete.
  page.tab->command_disconnect(CircuitTab::DISCONNECT_ALL);
  EXPECT_EQ(page.steps(), steps + 1);
}

// ---------------------------------------------------------------- pins and drops

TEST_F(EditCommands, AddIOBooksItsStep) {
  Page page;
  // The second input with the name e is stored as e1.
  page.tab->command_addIO(IO_INPUT, "e");
  page.tab->command_addIO(IO_INPUT, "e");
  page.tab->command_addIO(IO_OUTPUT, "");
  ASSERT_EQ(page.tab->shownCircuit->inputs.size(), 2u);
  EXPECT_EQ(page.tab->shownCircuit->inputs[1]->name, "e1");
  EXPECT_EQ(page.newestStep(), "Output hinzufügen");
  // items[1] is the step just before the newest.
  EXPECT_EQ(page.tab->undoManager.items[1]->action, "Input hinzufügen");
}

TEST_F(EditCommands, DropCentresTheElementUnderThePointer) {
  Page page;
  page.tab->componentDrop("and", 100, 80);
  CircuitChild* gate = page.child("and_0");
  ASSERT_NE(gate, nullptr);
  CircuitChildVisual* v = page.visualOf(gate);
  CircuitContainerVisual* shown = page.tab->widget.visual;
  // The pointer position minus the canvas offset (left, top) and half the element's size puts the
  // element's centre under the pointer.
  EXPECT_EQ(gate->posX, 100 - shown->left - v->width / 2);
  EXPECT_EQ(gate->posY, 80 - shown->top - v->height / 2);
  EXPECT_EQ(page.selectedNames(), (std::set<std::string>{"and_0"}));
  EXPECT_EQ(page.newestStep(), "Komponente hinzufügen");
  EXPECT_TRUE(page.tab->modified);

  // Near the corner no coordinate becomes negative.
  page.tab->componentDrop("and", 2, 2);
  CircuitChild* corner = page.child("and_1");
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->posX, 0);
  EXPECT_EQ(corner->posY, 0);
}

TEST_F(EditCommands, DropThatMakesNothingVisibleChangesNothing) {
  Page page;
  // A type that the factory cannot make, or that would name a file outside the circuit folder.
  for (const char* type : {"gibtsnicht", "../../etc/passwd", "/etc/passwd"}) {
    SCOPED_TRACE(type);
    App::getErrString(true);
    page.tab->componentDrop(type, 50, 50);
    EXPECT_TRUE(page.tab->shownCircuit->children.empty());
    EXPECT_NE(errors().find("Komponente oder Visual wurde nicht erzeugt.\n"), std::string::npos);
    EXPECT_EQ(page.steps(), 1u);
  }

  // An element without a visual is taken out again.
  page.tab->widget.setVisual(nullptr);
  page.tab->componentDrop("and", 50, 50);
  page.tab->widget.setVisual(page.tab->visual);
  EXPECT_TRUE(page.tab->shownCircuit->children.empty());
  EXPECT_EQ(page.steps(), 1u);
  EXPECT_FALSE(page.tab->modified);
}

// ---------------------------------------------------------------- new elements computed

// Pixels of the pin red inside the element's box: a NOT gate shows its 1 in its output stub,
// its bubble and its output name.
int redPixels(Page& page, CircuitChild* e) {
  // Settling first makes sure the canvas has drawn the element before its pixels are read.
  settle();
  CircuitChildVisual* v = page.visualOf(e);
  const double zoom = page.tab->widget.zoom;
  // Grabs the element's box from the canvas window, scaled by the zoom. The +1 keeps the right and
  // bottom edges that the integer cast would cut off.
  Glib::RefPtr<Gdk::Pixbuf> shot = Gdk::Pixbuf::create(
      Glib::RefPtr<Gdk::Drawable>(page.tab->widget.get_window()), static_cast<int>(v->absX * zoom),
      static_cast<int>(v->absY * zoom), static_cast<int>(v->width * zoom) + 1,
      static_cast<int>(v->height * zoom) + 1);
  int n = 0;
  for (int y = 0; y < shot->get_height(); ++y)
    for (int x = 0; x < shot->get_width(); ++x) {
      // Each row starts rowstride bytes after the previous one, and each pixel takes n_channels
      // bytes.
      const guint8* p = shot->get_pixels() + y * shot->get_rowstride() + x * shot->get_n_channels();
      // A pixel counts as red when its red channel exceeds both green and blue by more than 60.
      if (p[0] > p[1] + 60 && p[0] > p[2] + 60) ++n;
    }
  return n;
}

// Two NOT gates in a row, the first with an input that no wire reaches.
const char kTwoInverters[] =
    "<r><component name=\"n1\" cirid=\"not\" x=\"40\" y=\"40\"/>"
    "<component name=\"n2\" cirid=\"not\" x=\"160\" y=\"40\"/>"
    "<connect from=\"n1.x\" to=\"n2.a\"/></r>";

// However an element comes onto the canvas, in normal simulation it shows at once what it
// computes, also when no wire reaches its inputs, and what it drives follows.
TEST_F(EditCommands, NewElementsShowWhatTheyComputeAtOnce) {
  {
    SCOPED_TRACE("drop");
    Page page;
    page.tab->componentDrop("not", 120, 100);
    CircuitChild* n = page.child("not_0");
    ASSERT_NE(n, nullptr);
    // A NOT gate with nothing on its input outputs 1 right after the drop. The empty queue shows
    // the computation ran to the end at once.
    EXPECT_EQ(n->getOutputValue("x"), 1);
    EXPECT_GT(redPixels(page, n), 0) << "the canvas shows the 1";
    EXPECT_TRUE(CircuitChild::getDeque().empty());
  }
  {
    SCOPED_TRACE("paste");
    Page page;
    xclipServe(kTwoInverters);
    ASSERT_TRUE(page.paste());
    ASSERT_TRUE(page.child("n1") && page.child("n2"));
    EXPECT_EQ(page.child("n1")->getOutputValue("x"), 1);
    // The paste computes the whole chain: n1 gives 1, n2 receives it and gives 0.
    EXPECT_EQ(page.child("n2")->getInput("a")->value, 1);
    EXPECT_EQ(page.child("n2")->getOutputValue("x"), 0);
    EXPECT_GT(redPixels(page, page.child("n1")), 0);
    EXPECT_TRUE(CircuitChild::getDeque().empty());
    takeClipboardBack();
  }
  {
    SCOPED_TRACE("duplicate");
    Page page;
    CircuitChild* original = page.add("not", 40, 40);
    page.select({original});
    const size_t before = page.steps();
    page.tab->command_clone();
    ASSERT_TRUE(pumpUntil([&] { return page.steps() > before; }));
    ASSERT_EQ(page.tab->widget.selectedVisuals.size(), 1u);
    CircuitChild* copy = page.tab->widget.selectedVisuals.front()->getObj();
    ASSERT_NE(copy, original);
    // The clone of a NOT gate computes its 1 at once, like the original.
    EXPECT_EQ(copy->getOutputValue("x"), 1);
    EXPECT_TRUE(CircuitChild::getDeque().empty());
  }
}

// In step mode adding an element starts no run: a drop queues nothing, a paste only the circuit,
// as before; the ticks then compute the new elements one generation at a time.
TEST_F(EditCommands, InStepModeNewElementsWaitForTheTicks) {
  // Step mode is simtyp 1. On leaving, the guard runs the queue empty and restores 0, even when an
  // ASSERT ends the test early, so later tests start in normal mode with an empty queue.
  struct ModeGuard {
    ModeGuard() { CircuitChild::simtyp = 1; }
    ~ModeGuard() {
      while (!CircuitChild::getDeque().empty()) CircuitChild::step();
      CircuitChild::simtyp = 0;
    }
  } stepMode;
  Page page;
  page.tab->componentDrop("not", 120, 100);
  CircuitChild* dropped = page.child("not_0");
  ASSERT_NE(dropped, nullptr);
  // In step mode the dropped gate has not computed yet, and nothing is queued for it.
  EXPECT_EQ(dropped->getOutputValue("x"), 0);
  EXPECT_TRUE(CircuitChild::getDeque().empty());

  xclipServe(kTwoInverters);
  ASSERT_TRUE(page.paste());
  takeClipboardBack();
  ASSERT_TRUE(page.child("n1") && page.child("n2"));
  CircuitIO* n1 = page.child("n1")->getOutput("x");
  CircuitIO* n2 = page.child("n2")->getOutput("x");
  // After the paste, only the top circuit is queued.
  EXPECT_EQ(CircuitChild::getDeque(), (std::deque<CircuitChild*>{page.tab->circuit}));
  EXPECT_EQ(n1->value, 0);
  CircuitChild::step();  // the circuit queues its children
  EXPECT_EQ(n1->value, 0);
  CircuitChild::step();  // each child once
  EXPECT_EQ(n1->value, 1);
  // The dropped gate is computed in the same generation as the pasted ones.
  EXPECT_EQ(dropped->getOutputValue("x"), 1);
  ASSERT_FALSE(CircuitChild::getDeque().empty()) << "the second inverter follows";
  while (!CircuitChild::getDeque().empty()) CircuitChild::step();
  // Running the queue to the end settles n2 at 0.
  EXPECT_EQ(n2->value, 0);
}

TEST_F(EditCommands, EmbedSaysItIsNotThere) {
  Page page;
  // Embed only writes its error line and books no step.
  page.tab->command_embed();
  EXPECT_NE(errors().find("Embed nicht implementiert\n"), std::string::npos);
  EXPECT_EQ(page.steps(), 1u);
}

}  // namespace
