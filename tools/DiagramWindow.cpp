/*
 * Records the circuit's own pin bits over time and shows them as a pulse diagram. The constructor
 * ties the circuit's input and output change signals to on_in_ch and on_out_ch, which look up the
 * child's pin of that name and hand it to samplePin. samplePin splits the pin into bits, and
 * add_point stamps each bit with the recording clock and appends it to its line. Samples are taken
 * only between Rec and Stop. Each burst of samples queues one redraw, and the expose handler
 * passes the lines to DiagramPainter. Stop keeps the lines so that Save can write them through
 * DiagramExport.
 */
#include "tools/DiagramWindow.h"

#include <iostream>

#include <gdk/gdkkeysyms.h>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/markup.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/main.h>
#include <gtkmm/menu.h>
#include <gtkmm/stock.h>
#include <gtkmm/toolbar.h>

#include "core/App.h"
#include "model/CircuitContainer.h"
#include "tools/DiagramExport.h"
#include "tools/DiagramPainter.h"

namespace {

// Toolbar buttons appear in this order. contextMenu looks up the popup under the path
// "/PopupMenu".
const char* kUi =
    "<ui>"
    "  <toolbar name='ToolBar'>"
    "    <toolitem action='Reset'/>"
    "    <toolitem action='Rec'/>"
    "    <toolitem action='Stop'/>"
    "    <separator/>"
    "    <toolitem action='Save'/>"
    "  </toolbar>"
    "  <popup name='PopupMenu'>"
    "  </popup>"
    "</ui>";

const char* kSaveTitle = "Signale speichern";

// The size test runs first so that the subtraction cannot wrap. The compare is case-sensitive, so
// "a.PNG" does not match ".png" and is saved as text.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file name as markup for a dialog.
std::string markupName(const std::string& file) {
  // The name is converted from the file-system encoding to displayable UTF-8, then escaped, so an
  // "&" or "<" in it cannot break the dialog's markup.
  return Glib::Markup::escape_text(Glib::filename_display_name(file)).raw();
}

}  // namespace

DiagramWindow::DiagramWindow(CircuitTab& tab, CircuitContainer* circuit)
    : Updatable(tab, circuit, SUBWINDOW_VIEW),
      recording(false),
      toolbarBox(false, 0),
      mainBox(false, 3),
      areaBox(false, 3),
      redrawQueued(false) {
  set_title(App::name + " | Impulsdiagramm");
  set_default_size(600, 300);

  // The right button opens the menu on release, not on press.
  area.signal_button_release_event().connect(sigc::mem_fun(*this, &DiagramWindow::on_popup_menu));
  area.signal_button_press_event().connect(sigc::mem_fun(*this, &DiagramWindow::on_doubleclick));
  signal_key_release_event().connect(
      sigc::mem_fun(*this, &DiagramWindow::on_my_key_release_event));

  actionGroup = Gtk::ActionGroup::create("");
  // F6 resets. This action is the only one given an accelerator.
  actionGroup->add(Gtk::Action::create("Reset", Gtk::Stock::CLEAR, "Zurücksetzen", "Zurücksetzen"),
                   Gtk::AccelKey("F6"), sigc::mem_fun(*this, &DiagramWindow::on_action_Reset));
  actionGroup->add(Gtk::Action::create("Rec", Gtk::Stock::MEDIA_RECORD, "Aufzeichnung starten",
                                       "Aufzeichnung starten"),
                   sigc::mem_fun(*this, &DiagramWindow::on_action_Rec));
  actionGroup->add(Gtk::Action::create("Stop", Gtk::Stock::MEDIA_STOP, "Aufzeichnung stoppen",
                                       "Aufzeichnung stoppen"),
                   sigc::mem_fun(*this, &DiagramWindow::on_action_Stop));
  actionGroup->add(Gtk::Action::create("Save", Gtk::Stock::SAVE_AS, "Signaldaten abspeichern",
                                       "Signaldaten abspeichern"),
                   sigc::mem_fun(*this, &DiagramWindow::on_action_Save));

  uiManager = Gtk::UIManager::create();
  uiManager->insert_action_group(actionGroup, 0);
  // The accel group must be on the window, or F6 would never reach the action.
  add_accel_group(uiManager->get_accel_group());
  uiManager->add_ui_from_string(kUi);
  // A tool button does not connect its action's accelerator the way a menu item does.
  if (Glib::RefPtr<Gtk::Action> reset = actionGroup->get_action("Reset")) {
    reset->set_accel_group(uiManager->get_accel_group());
    reset->connect_accelerator();
  }

  // If the toolbar cannot be found, the window is still built without one.
  Gtk::Toolbar* toolbar = dynamic_cast<Gtk::Toolbar*>(uiManager->get_widget("/ToolBar"));
  if (toolbar) {
    toolbar->set_toolbar_style(Gtk::TOOLBAR_ICONS);
    toolbarBox.pack_start(*toolbar, Gtk::PACK_EXPAND_WIDGET);
  }
  add(mainBox);
  mainBox.pack_start(toolbarBox, Gtk::PACK_SHRINK);
  mainBox.pack_start(areaBox, Gtk::PACK_EXPAND_WIDGET);
  mainBox.pack_start(statusbar, Gtk::PACK_SHRINK);

  scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller.set_border_width(3);
  scroller.add(area);
  area.signal_expose_event().connect(sigc::mem_fun(*this, &DiagramWindow::on_area_expose_event));
  areaBox.pack_start(scroller, Gtk::PACK_EXPAND_WIDGET);

  statusbar.push("Lumox Impulsdiagramm", 0);

  // Both connections are kept so that the destructor can cut them before the lines are freed, and
  // no sample arrives after that.
  inputConnection =
      circuit->signal_input_changed.connect(sigc::mem_fun(*this, &DiagramWindow::on_in_ch));
  outputConnection =
      circuit->signal_output_changed.connect(sigc::mem_fun(*this, &DiagramWindow::on_out_ch));

  show_all_children();
  // Gives the starting state: not recording, Rec and Save enabled, Stop and Reset disabled.
  on_action_Stop();
}

DiagramWindow::~DiagramWindow() {
  inputConnection.disconnect();
  outputConnection.disconnect();
  clear_lines();
}

void DiagramWindow::updateAll() {}

void DiagramWindow::on_action_all() { std::cout << "Unhandled Aktion!" << std::endl; }

// Only button 3 is taken. Other buttons return false and pass the event on.
bool DiagramWindow::on_popup_menu(GdkEventButton* event) {
  if (event->button != 3) return false;
  contextMenu(3);
  return true;
}

// A left press returns true, which ends that event's handling. Any other button passes on.
bool DiagramWindow::on_doubleclick(GdkEventButton* event) { return event->button == 1; }

void DiagramWindow::on_action_ZoomIn() {}
void DiagramWindow::on_action_ZoomOut() {}
void DiagramWindow::on_action_Zoom100() {}
void DiagramWindow::on_action_Refresh() {}

// Reset clears the lines and restarts the clock, but recording stays as it was. The button is
// enabled only while recording.
void DiagramWindow::on_action_Reset() { reset_lines(); }

// recording must be true before init_lines, because add_point drops every sample while it is false
// and the first pass would record nothing. Save stays disabled until Stop.
void DiagramWindow::on_action_Rec() {
  recording = true;
  clear_lines();
  init_lines();
  setSensitive("Rec", false);
  setSensitive("Stop", true);
  setSensitive("Reset", true);
  setSensitive("Save", false);
}

// The lines are kept, so Save writes the recording just stopped.
void DiagramWindow::on_action_Stop() {
  recording = false;
  setSensitive("Stop", false);
  setSensitive("Rec", true);
  setSensitive("Reset", false);
  setSensitive("Save", true);
}

// The Menu key opens the context menu with button 0, as for a keyboard request.
bool DiagramWindow::on_my_key_release_event(GdkEventKey* event) {
  if (event->keyval != GDK_Menu) return false;
  contextMenu(0);
  return true;
}

// An unknown action name is ignored.
void DiagramWindow::setSensitive(const std::string& name, bool sensitive) {
  if (Glib::RefPtr<Gtk::Action> action = actionGroup->get_action(name))
    action->set_sensitive(sensitive);
}

// ---- recording ----

void DiagramWindow::add_point(const std::string& name, bool value, IO_TYPE type) {
  if (!recording) return;
  // elapsed returns the seconds as a double and puts the microseconds past the whole second in
  // micros. For example, 2.000345 s gives seconds 2 (truncated by the cast) and micros 345, so the
  // time is 2000345 µs.
  unsigned long micros = 0;
  const double seconds = timer.elapsed(micros);
  const DiagramPoint point{static_cast<std::int64_t>(seconds) * 1000000 +
                               static_cast<std::int64_t>(micros),
                           value};
  // A line is matched by both kind and name, so an input and an output with the same name stay
  // separate lines.
  DiagramLine* line = nullptr;
  for (const auto& l : lines) {
    if (l->type == type && l->name == name) {
      line = l.get();
      break;
    }
  }
  if (!line) {
    // New lines go to the end, so lines keep the order of their first sample, which is also their
    // top-to-bottom order in the diagram.
    lines.push_back(std::unique_ptr<DiagramLine>(new DiagramLine{{}, name, type}));
    line = lines.back().get();
  }
  line->points.push_back(point);
  // Only the first sample since the last expose queues a draw. The expose handler clears the flag
  // again.
  if (!redrawQueued) {
    redrawQueued = true;
    area.queue_draw();
  }
}

// A pin of width 0 or 1 gives one line under its plain name. A wider pin gives one line per bit,
// named "name 0" upwards. For example, width 3 with value 5 gives "a 0"=1, "a 1"=0, "a 2"=1.
void DiagramWindow::samplePin(const CircuitIO& pin, IO_TYPE type) {
  if (pin.width <= 1) {
    add_point(pin.name, (pin.value & 1u) != 0, type);
    return;
  }
  for (int bit = 0; bit < pin.width; ++bit)
    add_point(pin.name + " " + std::to_string(bit), bit < 16 && ((pin.value >> bit) & 1u) != 0,
              type);
}

void DiagramWindow::init_lines() {
  // Restarting the clock puts this pass at about time 0, so every recording starts at the
  // diagram's left edge.
  timer.start();
  for (CircuitInput* pin : child->inputs) samplePin(*pin, IO_INPUT);
  for (CircuitOutput* pin : child->outputs) samplePin(*pin, IO_OUTPUT);
  // The height leaves one extra 30-pixel row. For example, 3 lines ask for 120 px, while the
  // painter's last baseline lies at 40 + 2·30 = 100 with the trace reaching y + 4. A width of -1
  // leaves the width free.
  area.set_size_request(-1, static_cast<int>(lines.size() + 1) * 30);
  // Also when nothing was sampled: the lines of the last recording are gone.
  area.queue_draw();
}

// Destroying the unique_ptrs frees every line. No redraw is queued here.
void DiagramWindow::clear_lines() { lines.clear(); }

void DiagramWindow::reset_lines() {
  clear_lines();
  init_lines();
}

// The bool argument is not used. The pin's current value is read again, and each of its bits gets
// a point, even bits that did not change.
void DiagramWindow::on_in_ch(const std::string& name, bool) {
  if (CircuitInput* pin = child->getInput(name)) samplePin(*pin, IO_INPUT);
}

void DiagramWindow::on_out_ch(const std::string& name, bool) {
  if (CircuitOutput* pin = child->getOutput(name)) samplePin(*pin, IO_OUTPUT);
}

// ---- drawing ----

void DiagramWindow::draw_me(Cairo::RefPtr<Cairo::Context> cr, int width, int height) {
  DiagramPainter(lines).draw(cr, width, height);
}

bool DiagramWindow::on_area_expose_event(GdkEventExpose* event) {
  // The flag is cleared first, so samples that arrive after this draw queue another one.
  redrawQueued = false;
  if (!area.get_realized()) return true;
  Cairo::RefPtr<Cairo::Context> cr = area.get_window()->create_cairo_context();
  if (event) {
    // Clipping to the exposed rectangle lets DiagramPainter skip the lines and trace points
    // outside it.
    cr->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
    cr->clip();
  }
  // The allocation is the whole area, including what the scroller hides, so time is scaled over
  // the full width.
  const Gtk::Allocation size = area.get_allocation();
  draw_me(cr, size.get_width(), size.get_height());
  return true;
}

void DiagramWindow::contextMenu(int button) {
  if (Gtk::Menu* menu = dynamic_cast<Gtk::Menu*>(uiManager->get_widget("/PopupMenu")))
    menu->popup(button, gtk_get_current_event_time());
}

// ---- saving ----

std::string DiagramWindow::chooseFile() {
  // GTK's own overwrite check is off. The loop below asks through App::question instead, with the
  // name as markup.
  Gtk::FileChooserDialog dialog(*this, "Signale speichern...", Gtk::FILE_CHOOSER_ACTION_SAVE);
  dialog.set_current_folder(App::home_lumox_path);
  dialog.set_do_overwrite_confirmation(false);
  dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog.add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_OK);
  std::string file;
  for (;;) {
    if (dialog.run() != Gtk::RESPONSE_OK) {
      file.clear();
      break;
    }
    file = dialog.get_filename();
    // An empty name runs the dialog again.
    if (file.empty()) continue;
    if (!Glib::file_test(file, Glib::FILE_TEST_EXISTS)) break;
    // Declining the overwrite shows the dialog again. Cancel returns an empty string.
    if (App::question("Datei existiert bereits",
                      "Die unten genannte Datei existiert bereits.\nSoll Sie überschrieben werden?",
                      markupName(file), dialog))
      break;
  }
  // Hides the dialog before a write or error message follows.
  dialog.hide();
  return file;
}

void DiagramWindow::on_action_Save() {
  // With no lines there is nothing to write, so no file is asked for.
  if (lines.empty()) {
    App::message(kSaveTitle, "Keine Signale zum Speichern vorhanden.",
                 "Klicken Sie 'Aufzeichnung starten', um Signale aufzuzeichnen.", *this);
    return;
  }
  const std::string file = chooseFile();
  if (file.empty()) return;

  const DiagramExport output(lines);
  bool written;
  // The suffix picks the format: ".png" gives a picture, ".csv" a table, and any other name gives
  // the text list.
  if (endsWith(file, ".png")) {
    int width = 0, height = 0;
    // Once the area is realized, its window gives the size. Before that, its allocation does.
    if (area.get_window()) {
      area.get_window()->get_size(width, height);
    } else {
      width = area.get_allocation().get_width();
      height = area.get_allocation().get_height();
    }
    written = output.writePng(file, width, height);
  } else if (endsWith(file, ".csv")) {
    written = DiagramExport::writeFile(file, output.csv());
  } else {
    written = DiagramExport::writeFile(file, output.text());
  }
  // The error is shown only for a failed write. A cancelled dialog has already returned above.
  if (!written)
    App::error(kSaveTitle, "Die Datei konnte nicht geschrieben werden.", markupName(file), *this);
}
