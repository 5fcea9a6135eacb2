// The circuit list below the palette: the circuit files of the current circuit folder, with
// open, rename and delete.
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include <glibmm/fileutils.h>
#include <glibmm/markup.h>
#include <glibmm/miscutils.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/imagemenuitem.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "core/NameCheck.h"
#include "shell/MainWindow.h"

// Lists the circuit files of the circuit folder and lets the user open, rename or delete the
// selected one, from a right-click menu or by activating a row. reloadCircuits reads the folder,
// keeps the names that isCircuitFileName accepts, sorts them bytewise and shows them without their
// last four bytes. The handlers pass the shown name to App::getCirFilename to get the file they
// act on. Every command that changes the folder reloads the list and then shows the errors
// App::fetchError collected under a context phrase. Renames go through renameNoReplace, which does
// not replace an existing file.
bool sort_predicate(const std::string& a, const std::string& b) {
  // std::string compares as unsigned bytes, so a UTF-8 letter sorts after every ASCII byte.
  return a.compare(b) < 0;
}

// Accepts names of at least five bytes that end in the extension and do not start with a dot.
// "a.cir" passes, while ".x.cir" fails on the leading dot. The length test also keeps the compare
// offset from going below zero for short names like "ir".
bool MainWindow::isCircuitFileName(const std::string& name) {
  static const std::string ext = ".cir";
  return name.size() >= 5 && name[0] != '.' &&
         name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

// Maps the outcome to RENAME_DONE, RENAME_EXISTS or RENAME_FAILED, using errno from whichever call
// failed.
MainWindow::RenameResult MainWindow::renameNoReplace(const std::string& from, const std::string& to) {
  // The kernel refuses the rename when the target exists, so no other program can slip a file in
  // between a check and the rename.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return RENAME_DONE;
  if (errno == EEXIST) return RENAME_EXISTS;
  // Only the errors that mean the flag or the call is not supported fall through to the link path;
  // any other error, such as a missing source, ends here as a failure.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return RENAME_FAILED;
  // File systems without that flag: a hard link is refused for an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? RENAME_EXISTS : RENAME_FAILED;
  // If the old name cannot be removed, the new link is removed again, so the file is left under
  // its old name alone and the caller sees a failure.
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return RENAME_FAILED;
  }
  return RENAME_DONE;
}

// Fills the popup menu with rename, delete and open items and connects the list's right-click and
// row activation; calling it again would append a second set of items. Both list handlers are
// connected with after set to true, so they run after the list's default handling.
void MainWindow::buildCircuitListMenu() {
  Gtk::MenuItem* ren = Gtk::manage(new Gtk::MenuItem(App::t("Umbenennen")));
  ren->signal_activate().connect(sigc::mem_fun(*this, &MainWindow::on_cirmenu_ren));
  Gtk::ImageMenuItem* del = Gtk::manage(new Gtk::ImageMenuItem(Gtk::Stock::DELETE));
  del->signal_activate().connect(sigc::mem_fun(*this, &MainWindow::on_cirmenu_del));
  Gtk::ImageMenuItem* edi = Gtk::manage(new Gtk::ImageMenuItem(Gtk::Stock::OPEN));
  edi->signal_activate().connect(sigc::mem_fun(*this, &MainWindow::on_cirmenu_edi));
  m_CircuitListMenu.append(*ren);
  m_CircuitListMenu.append(*del);
  m_CircuitListMenu.append(*edi);
  m_CircuitListMenu.show_all();

  m_CircuitList.signal_button_release_event().connect(
      sigc::mem_fun(*this, &MainWindow::on_cirlist_button_release_event), true);
  m_CircuitList.signal_row_activated().connect(
      sigc::mem_fun(*this, &MainWindow::on_circuit_row_activated), true);
}

void MainWindow::reloadCircuits() {
  // Cleared first, so a reload replaces the entries instead of adding to them.
  m_CircuitList.clear_items();
  std::vector<std::string> names;
  try {
    Glib::Dir dir(App::cir_path);
    for (Glib::DirIterator it = dir.begin(); it != dir.end(); ++it)
      if (isCircuitFileName(*it)) names.push_back(*it);
  } catch (const Glib::FileError&) {
    // An unreadable folder shows an empty list.
  }
  std::sort(names.begin(), names.end(), sort_predicate);
  // Drops the four bytes of the extension, so "and.cir" is shown as "and".
  for (const std::string& name : names) m_CircuitList.append(name.substr(0, name.size() - 4));
  App::fetchError("Beim Laden der Schaltungspalette", *this);
}

void MainWindow::on_action_ReloadCircuits() { reloadCircuits(); }

// Reads column 0 of the first selected row, or returns an empty string when nothing is selected,
// which every caller treats as no selection.
std::string MainWindow::getCirListSelection() {
  const Gtk::ListViewText::SelectionList rows = m_CircuitList.get_selected();
  if (rows.empty()) return "";
  return m_CircuitList.get_text(rows[0], 0);
}

bool MainWindow::on_cirlist_button_release_event(GdkEventButton* event) {
  // Only the right button is taken; returning false for other buttons leaves them to the list.
  if (!event || event->button != 3) return false;
  m_CircuitListMenu.popup(3, event->time);
  return true;
}

void MainWindow::on_circuit_row_activated(const Gtk::TreePath&, Gtk::TreeViewColumn*) {
  on_cirmenu_edi();
}

// With no row selected the commands have no circuit to act on; the bare ".cir" is none.
void MainWindow::on_cirmenu_edi() {
  const std::string name = getCirListSelection();
  if (name.empty()) return;
  openCircuit(App::getCirFilename(name), "");
}

void MainWindow::on_cirmenu_del() {
  const std::string name = getCirListSelection();
  if (name.empty()) return;
  const std::string file = App::getCirFilename(name);
  if (!App::question("Schaltung löschen?",
                     "Soll die Schaltung <b>" + Glib::Markup::escape_text(name) +
                         "</b> wirklich gelöscht werden?\n\nDabei wird folgende Datei von der "
                         "Festplatte gelöscht:",
                     Glib::Markup::escape_text(file), *this))
    return;
  ::unlink(file.c_str());
  // Reloaded even if unlink failed, so the list shows what the folder really holds.
  on_action_ReloadCircuits();
}

void MainWindow::on_cirmenu_ren() {
  const std::string name = getCirListSelection();
  if (name.empty()) return;
  const std::string file = App::getCirFilename(name);

  // Modal; the loop below runs it again after each rejected name, so the entry keeps the text the
  // user typed.
  Gtk::Dialog dialog("Schaltung umbenennen", *this, true, true);
  Gtk::Label label;
  label.set_markup("Geben Sie den neuen Namen ein:\n\n(Diese Datei wird umbenannt:\n<i>" +
                   Glib::Markup::escape_text(file) + "</i>)");
  Gtk::Entry entry;
  entry.set_text(name);
  entry.set_activates_default(true);
  dialog.get_vbox()->pack_start(label, Gtk::PACK_EXPAND_WIDGET, 0);
  dialog.get_vbox()->pack_start(entry, Gtk::PACK_EXPAND_WIDGET, 0);
  dialog.add_button(Gtk::Stock::APPLY, Gtk::RESPONSE_OK);
  dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  dialog.show_all_children();

  // Cancel or closing the dialog leaves the loop without renaming. An invalid or taken name shows
  // an error and runs the dialog again. Success or any other failure ends the loop.
  while (dialog.run() == Gtk::RESPONSE_OK) {
    const std::string newName = entry.get_text();
    // The name becomes a path: it must stay inside the circuit folder.
    if (!isPlainName(newName)) {
      App::error("Fehler",
                 "Der Name <b>" + Glib::Markup::escape_text(newName) +
                     "</b> ist kein gültiger Schaltungsname.",
                 "", *this);
      continue;
    }
    const RenameResult result = renameNoReplace(file, App::getCirFilename(newName));
    if (result == RENAME_EXISTS) {
      App::error("Fehler", "Name schon vorhanden.", "", *this);
      continue;
    }
    if (result == RENAME_FAILED)
      App::error("Fehler", "Datei konnte nicht umbenannt werden.", "", *this);
    break;
  }
  dialog.hide();
  on_action_ReloadCircuits();
  App::fetchError("Beim Ändern des Namens einer Schaltung", *this);
}
