// The main window's actions and the UI definition that makes its menus, toolbar and popups.
#include <iostream>

#include <gtkmm/accelkey.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "shell/MainWindow.h"

namespace {

// Pointer to a MainWindow member taking and returning nothing; called through an object it
// dispatches virtually, since every handler in the table is virtual.
typedef void (MainWindow::*Handler)();

// Picks how createActions makes the action's label from the row; a stock item, where the row names
// one, still gives the icon whatever the kind.
enum LabelKind {
  // createActions leaves the label empty for this kind, which lets the stock item supply its own
  // label.
  STOCK_LABEL,  // the stock item's own label
  TRANSLATED,   // App::t(text)
  // Used for the Disconnect submenu entries, which App::t never sees and so read the same in every
  // language.
  LITERAL,      // text as it stands
};

// One action: how it is labelled, drawn, reached by keyboard and handled; createActions reads each
// row once.
struct ActionRow {
  // The action's name; each action='...' in kUiDefinition refers to a row by it, so renaming only
  // one side leaves that menu or tool item without its action.
  const char* name;
  LabelKind kind;
  // Only TRANSLATED and LITERAL rows read this; STOCK_LABEL rows leave it empty.
  const char* label;
  // Added after translation, so it is never translated itself: Synth shows
  // App::t("Schaltungs-Synthese") followed by " [BETA]". Other kinds ignore it.
  const char* suffix;  // appended to a translated label
  // Every STOCK_LABEL row names one, since such a row's label comes only from the stock item;
  // TRANSLATED rows with a stock item, such as Undo, Edit and Clone, take just its icon.
  const char* stock;   // null: none
  // Read only for rows with a handler; a header row is added without any accelerator.
  const char* accel;   // null: the stock item's default
  // Passed to the action as it stands, not through App::t, unlike the label.
  const char* tooltip;
  // A header row's action is added with no slot, so activating it runs nothing here.
  Handler handler;  // null: a menu header
};

// In the order of creation.
const ActionRow kActions[] = {
    {"MenuFile", TRANSLATED, "_Datei", "", nullptr, nullptr, "", nullptr},
    {"New", STOCK_LABEL, "", "", GTK_STOCK_NEW, nullptr, "Neue Schaltung", &MainWindow::on_action_New},
    {"Open", STOCK_LABEL, "", "", GTK_STOCK_OPEN, nullptr, "Schaltung öffnen", &MainWindow::on_action_Open},
    {"Quit", STOCK_LABEL, "", "", GTK_STOCK_QUIT, nullptr, "Beenden", &MainWindow::on_action_Quit},
    {"ReloadCircuits", TRANSLATED, "Palette neuladen", "", nullptr, "<shift>F5",
     "Reload component palette.", &MainWindow::on_action_ReloadCircuits},
    {"Save", STOCK_LABEL, "", "", GTK_STOCK_SAVE, nullptr, "Schaltung speichern.", &MainWindow::on_action_Save},
    {"SaveAs", STOCK_LABEL, "", "", GTK_STOCK_SAVE_AS, nullptr,
     "Schaltung unter einem bestimmten Namen speichern.", &MainWindow::on_action_SaveAs},
    {"Reload", STOCK_LABEL, "", "", GTK_STOCK_REVERT_TO_SAVED, "<control>r",
     "Zurücksetzen zum gespeicherten Zustand.", &MainWindow::on_action_Reload},
    {"MenuProject", TRANSLATED, "_Projekt", "", nullptr, nullptr, "", nullptr},
    {"ProjectNew", TRANSLATED, "Neues Projekt ...", "", nullptr, nullptr, ".", &MainWindow::on_action_ProjectNew},
    {"ProjectOpen", TRANSLATED, "Projekt öffnen ...", "", nullptr, nullptr, ".", &MainWindow::on_action_ProjectOpen},
    {"ProjectClose", TRANSLATED, "Projekt schließen", "", nullptr, nullptr, ".", &MainWindow::on_action_ProjectClose},
    {"ProjectSave", TRANSLATED, "Projekt speichern", "", nullptr, nullptr, ".", &MainWindow::on_action_ProjectSave},
    {"ProjectImport", TRANSLATED, "Komponenten importieren ...", "", nullptr, nullptr, ".",
     &MainWindow::on_action_ProjectImport},
    {"RecentProjectsMenu", TRANSLATED, "Zuletzt geöffnete Projekte", "", nullptr, nullptr, "", nullptr},
    {"MenuAnsicht", TRANSLATED, "_Ansicht", "", nullptr, nullptr, "", nullptr},
    {"Refresh", STOCK_LABEL, "", "", GTK_STOCK_REFRESH, "F5", "Schaltung aktualisieren", &MainWindow::on_action_Refresh},
    {"Show", TRANSLATED, "Anzeigen", "", nullptr, nullptr, "<b>Komponente anzeigen</b>", &MainWindow::on_action_Show},
    {"Table", TRANSLATED, "Wertetabelle", "", nullptr, nullptr, "<b>Wertetabelle anzeigen</b>",
     &MainWindow::on_action_Table},
    {"ZoomIn", STOCK_LABEL, "", "", GTK_STOCK_ZOOM_IN, "plus", "Anzeige vergrößern", &MainWindow::on_action_ZoomIn},
    {"ZoomOut", STOCK_LABEL, "", "", GTK_STOCK_ZOOM_OUT, "minus", "Anzeige verkleinern", &MainWindow::on_action_ZoomOut},
    {"Zoom100", STOCK_LABEL, "", "", GTK_STOCK_ZOOM_100, "numbersign", "Normale Anzeige", &MainWindow::on_action_Zoom100},
    {"SubMenuAnordnung", TRANSLATED, "Anordnung", "", nullptr, nullptr, "", nullptr},
    {"Anordnung", TRANSLATED, "Anordnung", "", GTK_STOCK_DND_MULTIPLE, nullptr, "Anordnung",
     &MainWindow::on_action_Anordnung},
    {"Up", STOCK_LABEL, "", "", GTK_STOCK_GO_UP, nullptr, "", &MainWindow::on_action_Up},
    {"Down", STOCK_LABEL, "", "", GTK_STOCK_GO_DOWN, nullptr, "", &MainWindow::on_action_Down},
    {"Topmost", STOCK_LABEL, "", "", GTK_STOCK_GOTO_TOP, nullptr, "", &MainWindow::on_action_Topmost},
    {"Bottommost", STOCK_LABEL, "", "", GTK_STOCK_GOTO_BOTTOM, nullptr, "", &MainWindow::on_action_Bottommost},
    {"MenuAction", TRANSLATED, "A_ktion", "", nullptr, nullptr, "", nullptr},
    {"Synth", TRANSLATED, "Schaltungs-Synthese", " [BETA]", nullptr, nullptr,
     "Schaltung aus logischer Funktion erzeugen.", &MainWindow::on_action_Synth},
    {"Diagram", TRANSLATED, "Impulsdiagramm", " [BETA]", nullptr, nullptr, "Impulsdiagramm aufzeichnen.",
     &MainWindow::on_action_Diagram},
    {"Editor", TRANSLATED, "Mit Texteditor öffnen", "", nullptr, nullptr, "Im Texteditor öffnen.",
     &MainWindow::on_action_Editor},
    {"Edit", TRANSLATED, "Komponente bearbeiten", "", GTK_STOCK_EDIT, "F4",
     "Schaltung der Komponente zum Bearbeiten öffnen.", &MainWindow::on_action_Edit},
    {"Embed", TRANSLATED, "Komponente einbetten", "", nullptr, nullptr,
     "Komponente in eingebettete Komponente umwandlen.", &MainWindow::on_action_Embed},
    {"Properties", STOCK_LABEL, "", "", GTK_STOCK_PROPERTIES, "F3", "Einstellungen für die Komponente.",
     &MainWindow::on_action_Properties},
    // "Esc" names no key, so Stop gets no shortcut and Escape stays with the canvas.
    {"Stop", STOCK_LABEL, "", "", GTK_STOCK_STOP, "Esc", "", &MainWindow::on_action_Stop},
    {"MenuEdit", TRANSLATED, "_Bearbeiten", "", nullptr, nullptr, "", nullptr},
    {"Undo", TRANSLATED, "Rückgängig", "", GTK_STOCK_UNDO, "<control>z", "Rückgängig", &MainWindow::on_action_Undo},
    {"SelectAll", STOCK_LABEL, "", "", GTK_STOCK_SELECT_ALL, "<control>a", "", &MainWindow::on_action_SelectAll},
    {"Cut", STOCK_LABEL, "", "", GTK_STOCK_CUT, "<control>x", "", &MainWindow::on_action_Cut},
    {"Copy", STOCK_LABEL, "", "", GTK_STOCK_COPY, "<control>c", "", &MainWindow::on_action_Copy},
    {"Paste", STOCK_LABEL, "", "", GTK_STOCK_PASTE, "<control>v", "", &MainWindow::on_action_Paste},
    {"Clone", TRANSLATED, "Duplizieren", "", GTK_STOCK_COPY, "<control>d", "Duplizieren.", &MainWindow::on_action_Clone},
    {"Delete", STOCK_LABEL, "", "", GTK_STOCK_DELETE, "Delete", "Markiertes Objekt löschen.",
     &MainWindow::on_action_Delete},
    {"Rename", TRANSLATED, "Umbenennen", " ...", nullptr, "F2", "Markiertes Objekt umbenennen.",
     &MainWindow::on_action_Rename},
    {"Node", TRANSLATED, "Ecke einfügen", "", nullptr, "<control><shift>n",
     "In der Mitte der Verbindung eine Eck-Komponente einfügen.", &MainWindow::on_action_Node},
    {"AddIn", TRANSLATED, "Eingang hinzufügen", "", nullptr, "<control><shift>i", "Neuen Eingang hinzufügen.",
     &MainWindow::on_action_AddIn},
    {"AddOut", TRANSLATED, "Ausgang hinzufügen", "", nullptr, "<control><shift>o", "Neuen Ausgang hinzufügen.",
     &MainWindow::on_action_AddOut},
    {"Disconnect", STOCK_LABEL, "", "", GTK_STOCK_DISCONNECT, nullptr, "", nullptr},
    {"DisconnectAll", LITERAL, "Alle", "", nullptr, "<shift>Delete",
     "Alle Verbindungen vom markierten Objekt entfernen.", &MainWindow::on_action_DisconnectAll},
    {"DisconnectIn", LITERAL, "Eingänge", "", nullptr, nullptr, "tooltip", &MainWindow::on_action_DisconnectIn},
    {"DisconnectOut", LITERAL, "Ausgänge", "", nullptr, nullptr, "tooltip", &MainWindow::on_action_DisconnectOut},
    {"DisconnectSel", LITERAL, "Gewählter Anschluss", "", nullptr, nullptr, "tooltip",
     &MainWindow::on_action_DisconnectSel},
    {"MenuHelp", TRANSLATED, "_Hilfe", "", nullptr, nullptr, "", nullptr},
    {"Settings", STOCK_LABEL, "", "", GTK_STOCK_PREFERENCES, nullptr, "Programm-Einstellungen",
     &MainWindow::on_action_Settings},
    {"Help", STOCK_LABEL, "", "", GTK_STOCK_HELP, "F1", "", &MainWindow::on_action_Help},
    {"Info", STOCK_LABEL, "", "", GTK_STOCK_INFO, nullptr, "", &MainWindow::on_action_Info},
};

// Menus, toolbar and two popups built from the actions above. One action may appear in several
// places, such as Cut in the Edit menu and PopupMenu or ZoomIn in the View menu and the toolbar,
// and every place follows that one action's sensitivity. The name attributes MenuBar, ToolBar,
// ProjectMenu and RecentProjects are what buildMenus' widget paths use; the expanding separator at
// the toolbar's end takes up its remaining width.
const char kUiDefinition[] =
    "<ui>"
    "  <menubar name='MenuBar'>"
    "    <menu action='MenuFile' name='FileMenu'>"
    "      <menuitem action='New'/>"
    "      <menuitem action='Open'/>"
    "      <menuitem action='Save'/>"
    "      <menuitem action='SaveAs'/>"
    "      <menuitem action='Reload'/>"
    "      <separator/>"
    "      <menuitem action='ReloadCircuits'/>"
    "      <separator/>"
    "      <menuitem action='Settings'/>"
    "      <separator/>"
    "      <menuitem action='Quit'/>"
    "    </menu>"
    "    <menu action='MenuEdit'>"
    "      <menuitem action='Undo'/>"
    "      <separator/>"
    "      <menuitem action='Cut'/>"
    "      <menuitem action='Copy'/>"
    "      <menuitem action='Paste'/>"
    "      <menuitem action='Clone'/>"
    "      <separator/>"
    "      <menuitem action='SelectAll'/>"
    "      <menuitem action='Delete'/>"
    "      <menuitem action='Rename'/>"
    "      <menuitem action='Node'/>"
    "      <menu action='Disconnect'>"
    "        <menuitem action='DisconnectAll'/>"
    "        <menuitem action='DisconnectIn'/>"
    "        <menuitem action='DisconnectOut'/>"
    "        <menuitem action='DisconnectSel'/>"
    "      </menu>"
    "      <separator/>"
    "      <menuitem action='AddIn'/>"
    "      <menuitem action='AddOut'/>"
    "    </menu>"
    "    <menu action='MenuAction'>"
    "      <menuitem action='Show'/>"
    "      <menuitem action='Edit'/>"
    "      <menuitem action='Editor'/>"
    "      <menuitem action='Synth'/>"
    "      <menuitem action='Table'/>"
    "      <menuitem action='Diagram'/>"
    "      <menuitem action='Properties'/>"
    "    </menu>"
    "    <menu action='MenuAnsicht' name='AnsichtMenu'>"
    "      <menuitem action='Refresh'/>"
    "      <separator/>"
    "      <menu action='SubMenuAnordnung'>"
    "        <menuitem action='Up'/>"
    "        <menuitem action='Down'/>"
    "        <menuitem action='Topmost'/>"
    "        <menuitem action='Bottommost'/>"
    "      </menu>"
    "      <separator/>"
    "      <menuitem action='Zoom100'/>"
    "      <menuitem action='ZoomIn'/>"
    "      <menuitem action='ZoomOut'/>"
    "    </menu>"
    "    <menu action='MenuProject' name='ProjectMenu'>"
    "      <menu action='RecentProjectsMenu' name='RecentProjects'>"
    "        <placeholder name='RecentProjectsList'/>"
    "      </menu>"
    "      <menuitem action='ProjectOpen'/>"
    "      <menuitem action='ProjectNew'/>"
    "      <menuitem action='ProjectSave'/>"
    "      <menuitem action='ProjectClose'/>"
    "      <menuitem action='ProjectImport'/>"
    "    </menu>"
    "    <menu action='MenuHelp'>"
    "      <menuitem action='Help'/>"
    "      <menuitem action='Info'/>"
    "    </menu>"
    "  </menubar>"
    "  <toolbar name='ToolBar'>"
    "    <toolitem action='New'/>"
    "    <toolitem action='Open'/>"
    "    <toolitem action='Save'/>"
    "    <toolitem action='SaveAs'/>"
    "    <toolitem action='Reload'/>"
    "    <toolitem action='Undo' name='Undo'/>"
    "    <separator/>"
    "    <toolitem action='ZoomIn'/>"
    "    <toolitem action='ZoomOut'/>"
    "    <toolitem action='Zoom100'/>"
    "    <separator/>"
    "    <separator expand='true'/>"
    "  </toolbar>"
    "  <popup name='AnordnungMenu' action='SubMenuAnordnung'>"
    "    <menuitem action='Up'/>"
    "    <menuitem action='Down'/>"
    "    <menuitem action='Topmost'/>"
    "    <menuitem action='Bottommost'/>"
    "  </popup>"
    "  <popup name='PopupMenu'>"
    "    <menuitem action='Show'/>"
    "    <separator/>"
    "    <menu action='Disconnect'>"
    "      <menuitem action='DisconnectAll'/>"
    "      <menuitem action='DisconnectIn'/>"
    "      <menuitem action='DisconnectOut'/>"
    "      <menuitem action='DisconnectSel'/>"
    "    </menu>"
    "    <menu action='SubMenuAnordnung'>"
    "      <menuitem action='Up'/>"
    "      <menuitem action='Down'/>"
    "      <menuitem action='Topmost'/>"
    "      <menuitem action='Bottommost'/>"
    "    </menu>"
    "    <separator/>"
    "    <menuitem action='Cut'/>"
    "    <menuitem action='Copy'/>"
    "    <menuitem action='Paste'/>"
    "    <menuitem action='Clone'/>"
    "    <separator/>"
    "    <menuitem action='Delete'/>"
    "    <menuitem name='DisconnectItem' action='Disconnect'/>"
    "    <menuitem action='Node'/>"
    "    <menuitem action='Rename'/>"
    "    <separator/>"
    "    <menuitem action='Properties'/>"
    "    <menuitem action='Edit'/>"
    "  </popup>"
    "</ui>";

}  // namespace

// Turns kActions into actions in m_refActionGroup in table order, then loads kUiDefinition into
// the UI manager; the constructor inserts the group into the UI manager before calling this, so
// the definition's action names can be found there.
void MainWindow::createActions() {
  for (const ActionRow& row : kActions) {
    Glib::ustring label;
    // Example: Rename gives App::t("Umbenennen") + " ...", the dots staying the same in every
    // language.
    if (row.kind == TRANSLATED)
      label = App::t(row.label) + row.suffix;
    else if (row.kind == LITERAL)
      label = row.label;
    // With a stock id the action also takes the stock icon; without one it has a label only.
    Glib::RefPtr<Gtk::Action> action =
        row.stock ? Gtk::Action::create(row.name, Gtk::StockID(row.stock), label, row.tooltip)
                  : Gtk::Action::create(row.name, label, row.tooltip);

    // Headers such as MenuFile or Disconnect are registered by name only, so the UI definition can
    // still use them for menus.
    if (row.handler == nullptr) {
      m_refActionGroup->add(action);
      continue;
    }
    // Through the virtual table, so a derived window's handler runs.
    const Handler handler = row.handler;
    // Copies the handler out of the row and captures this; activating, for example, Save then
    // calls on_action_Save on this window.
    Gtk::Action::SlotActivate slot = [this, handler]() { (this->*handler)(); };
    // Rows with a stock item and no accel, such as New and Open, get their shortcut only from the
    // stock item.
    if (row.accel == nullptr) {
      m_refActionGroup->add(action, slot);
    } else {
      // An accelerator text that names no key leaves the action without a shortcut.
      m_refActionGroup->add(action, Gtk::AccelKey(row.accel), slot);
    }
  }
  // Runs after every action exists. A malformed definition throws Glib::Error; it is reported and
  // the window goes on without menus, since buildMenus then finds no widgets and packs none.
  try {
    m_refUIManager->add_ui_from_string(kUiDefinition);
  } catch (const Glib::Error& e) {
    // The error stream gets the parser's message; the exception goes no further, so the
    // constructor carries on.
    std::cerr << "Menüs konnten nicht erzeugt werden: " << e.what() << std::endl;
  }
}
