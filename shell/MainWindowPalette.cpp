// The component palette and the drag and drop between palette, circuit list and canvas.
#include <iostream>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/toolitem.h>
#include <gtkmm/toolitemgroup.h>

#include "core/App.h"
#include "core/Complex2.h"
#include "core/Helpers.h"
#include "core/NameCheck.h"
#include "shell/MainWindow.h"

namespace {

// Each group starts folded with a flat header. Gtk::manage hands ownership to the palette, so the
// returned pointer stays valid while the palette holds the group.
Gtk::ToolItemGroup* addGroup(Gtk::ToolPalette& palette, const std::string& title) {
  Gtk::ToolItemGroup* group = Gtk::manage(new Gtk::ToolItemGroup(title));
  group->set_collapsed(true);
  group->set_header_relief(Gtk::RELIEF_NONE);
  palette.add(*group);
  return group;
}

// A missing or mistyped setting hides its row rather than stopping the palette.
bool paletteSetting(const std::string& path) {
  // The cast happens only after the type check. A bool that reads false hides the row without any
  // notice.
  TypedBase* value = App::settings.get_prop_path(path);
  if (value && value->type == TypedBase::TYPE_BOOL)
    return *static_cast<PropValue2<bool>*>(value)->value;
  std::cout << "PropPath '" << path << "' nicht gefunden!" << std::endl;
  return false;
}

// Gtk::Image shows a placeholder for a missing file and reports nothing.
void setIcon(Gtk::ToolButton& button, const std::string& typeName) {
  // The icon is looked up as etc_lumox_path + "/" + type + ".png", so "and" needs a file named
  // and.png.
  button.set_icon_widget(*Gtk::manage(new Gtk::Image(App::etc_lumox_path + "/" + typeName + ".png")));
}

}  // namespace

void MainWindow::init_palette() {
  Gtk::ToolItemGroup* io = addGroup(m_Palette, App::t("Ein- / Ausgang"));
  Gtk::ToolItemGroup* gates = addGroup(m_Palette, App::t("Logik-Gatter"));
  Gtk::ToolItemGroup* special = addGroup(m_Palette, App::t("Spezial-Komponenten"));

  // Row 0 builds the input button and its prefix entry, row 1 the output ones. The three arrays
  // are read by the same index, so they must keep the same length and order.
  Gtk::Entry** entries[] = {&m_pInputPrefixEntry, &m_pOutputPrefixEntry};
  const char* kinds[] = {"in", "out"};
  const char* prefixes[] = {"x", "y"};
  for (int row = 0; row < 2; ++row) {
    Gtk::ToolButton* button = Gtk::manage(new Gtk::ToolButton(kinds[row]));
    io->insert(*button);
    // The "out" button starts the second row.
    gtk_container_child_set(GTK_CONTAINER(io->gobj()), GTK_WIDGET(button->gobj()), "new-row",
                            row == 1 ? TRUE : FALSE, static_cast<void*>(nullptr));
    Gtk::Entry* entry = Gtk::manage(new Gtk::Entry());
    entry->set_text(prefixes[row]);
    entry->set_width_chars(5);
    *entries[row] = entry;
    Gtk::ToolItem* item = Gtk::manage(new Gtk::ToolItem());
    item->add(*entry);
    io->insert(*item);
    // A button click and Enter in the entry run the same handler with the kind and the tool item.
    // Both are connected to run after the default handlers.
    const sigc::slot<void> click =
        sigc::bind(sigc::mem_fun(*this, &MainWindow::on_palette_io_click), std::string(kinds[row]),
                   item);
    button->signal_clicked().connect(click, true);
    entry->signal_activate().connect(click, true);
  }

  for (const char* type : {"and", "or", "nand", "nor", "xor", "not"}) addToGatterPalette(type, gates);

  // Each entry is one special component. A non-null setting names the bool that must read true for
  // the row to appear.
  struct Row {
    const char* type;
    const char* display;
    const char* description;
    const char* setting;  // null: always shown
  };
  const Row rows[] = {
      {"node", "Ecke", "Um eine Leitung um die Ecke zu führen.", nullptr},
      {"adapter", "Adapter", "Adapter zwischen Einzel- und Mehrfachleitungen.", nullptr},
      {"digit2", "7-Segment-Anzeige", "Jedes Segment wird einzeln angesteuert (7 Eingänge).",
       nullptr},
      {"digit", "7-Segment-Anzeige",
       "Mit 4-Bit-Decoder: Als Eingang dient eine 4 Bit breite Binärzahl.", nullptr},
      {"letter", "Buchstaben-Anzeige", "ASCII-Code Decoder.", nullptr},
      {"clock", "Taktgeber", "Intervall ist über Eigenschaften einstellbar.", nullptr},
      {"one", "Konstante Eins", "", nullptr},
      {"zero", "Konstante Null", nullptr, nullptr},
      {"switch", "Schalter", "Anzahl der Schalter ist über die Eigenschaften einstellbar.", nullptr},
      {"led", "LED",
       "Die Farbe ist über die Eigenschaften einstellbar: rot, violett, blau, grün, gelb, orange.",
       nullptr},
      {"text", "Text", "Text und Schriftgröße sind über die Eigenschaften einstellbar.", nullptr},
      {"indicator", "Bitanzeigen",
       "Die Anzahl der Anschlüsse ist über die Eigenschaften einstellbar.", nullptr},
      {"container", "Eingebettete Schaltung",
       "Eine integrierte Schaltung direkt in diese Schaltung einbetten. Für diese Komponente muss "
       "dann keine Datei geladen werden.",
       nullptr},
      {"function", "Logische Funktion",
       "Funktionsterm ist über die Eigenschaften einstellbar: &amp;(and) |(or) !(not) ^(xor) und "
       "Klammersetzung.",
       "palette/function_component"},
      {"ram", "Speicher", "", "palette/ram_component"},
      {"iow", "IOWarrior Schnittstelle", "Für den IOWarrior 40 von <i>Code Mercenaries</i>.",
       "palette/iow_component"},
  };
  for (const Row& row : rows) {
    if (row.setting && !paletteSetting(row.setting)) continue;
    // There are three description cases. A null text builds the hint from two translated texts, an
    // empty text leaves the description empty, and any other text is translated as it stands.
    std::string description;
    if (!row.description)  // the one description made of two texts
      description = App::t("Hinweis") + ": " +
                    App::t("Ein offener Eingang liefert i.d.R. auch eine logische Null.");
    else if (*row.description)
      description = App::t(row.description);
    // Descriptions go into tooltip markup, so they must be valid Pango markup; this is why the
    // function row writes &amp;.
    addToSpecialPalette(App::t(row.display), row.type, description, special);
  }

  // Errors gathered while building are reported under one heading, and then the circuit list is
  // filled by reloading the circuits.
  App::fetchError("Beim Erzeugen der Palette");
  on_action_ReloadCircuits();
}

Gtk::ToolButton* MainWindow::addToPalette(const std::string& displayName,
                                          const std::string& typeName,
                                          const std::string& description,
                                          Gtk::ToolItemGroup* group) {
  // A drop reads the type back from the label.
  Gtk::ToolButton* button = Gtk::manage(new Gtk::ToolButton(typeName));
  // The display name is shown in bold above the description. The returned button lets callers add
  // an icon.
  button->set_tooltip_markup("<b>" + displayName + "</b>\n" + description);
  group->insert(*button);
  return button;
}

Gtk::ToolButton* MainWindow::addToSpecialPalette(const std::string& displayName,
                                                 const std::string& typeName,
                                                 const std::string& description,
                                                 Gtk::ToolItemGroup* group) {
  Gtk::ToolButton* button = addToPalette(displayName, typeName, description, group);
  setIcon(*button, typeName);
  return button;
}

Gtk::ToolButton* MainWindow::addToGatterPalette(const std::string& typeName,
                                                Gtk::ToolItemGroup* group) {
  // A gate has no separate display name or description: its type stands for all three.
  Gtk::ToolButton* button = addToPalette(typeName, typeName, typeName, group);
  setIcon(*button, typeName);
  return button;
}

void MainWindow::on_list_drag_data_get(const Glib::RefPtr<Gdk::DragContext>&,
                                       Gtk::SelectionData& data, guint, guint) {
  // A drag from the circuit list carries the name of the list's selected entry as plain text.
  data.set_text(getCirListSelection());
}

// Whitespace around the text is trimmed first, so " and " becomes "and". A text that is not a
// plain name is logged and turned into an empty name, and an empty result means nothing is to be
// added, just as with an all-blank drop.
std::string MainWindow::droppedCircuitName(const std::string& text) {
  std::string name = text;
  trim_inplace(name);
  if (!name.empty() && !isPlainName(name)) {
    std::cerr << "Der abgelegte Text \"" << name
              << "\" ist kein Schaltungsname; es wurde nichts hinzugefügt." << std::endl;
    name.clear();
  }
  return name;
}
