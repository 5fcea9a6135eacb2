/*
 * A modal dialog asks for a new project's name and shows, in read-only entries, the folder and
 * project file derived from it under home_lumox_path; the description entry is shown but disabled.
 * Each change of the name rewrites the file and folder entries through on_project_name_changed.
 * After run() returns OK, the caller reads getProjectName and getProjectFile.
 */
#include "shell/NewProject.h"

#include <gtkmm/box.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "shell/MainWindow.h"

namespace {

void attachRow(Gtk::Table& table, int row, Gtk::Label& label, const std::string& text,
               Gtk::Entry& entry) {
  label.set_text(App::t(text) + ":");
  label.set_alignment(1.0, 0.0);
  // Labels sit right-aligned in column 0 and keep their width, while entries in column 1 take the
  // spare width.
  table.attach(label, 0, 1, row, row + 1, Gtk::FILL, Gtk::SHRINK | Gtk::FILL);
  table.attach(entry, 1, 2, row, row + 1, Gtk::EXPAND | Gtk::FILL, Gtk::SHRINK | Gtk::FILL);
}

}  // namespace

NewProject::NewProject() : Gtk::Dialog(App::t("Neues Projekt erstellen"), true, true), m_Table(5, 2, false) {
  if (App::pWindow) set_transient_for(*App::pWindow);
  set_default_size(600, -1);
  set_border_width(5);
  add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  add_button(Gtk::Stock::OK, Gtk::RESPONSE_OK);

  m_HeaderLabel.set_alignment(0.5, 0.5);
  m_HeaderLabel.set_use_markup(true);
  m_HeaderLabel.set_markup("<big>" + App::t("Neues Projekt erstellen") + "</big>\n");

  m_Table.set_row_spacings(5);
  m_Table.set_col_spacings(5);
  attachRow(m_Table, 0, m_NameLabel, "Projekt-Name", m_NameEntry);
  attachRow(m_Table, 1, m_FileLabel, "Projekt-Datei", m_FileEntry);
  attachRow(m_Table, 2, m_FolderLabel, "Projekt-Ordner", m_FolderEntry);
  attachRow(m_Table, 3, m_DescriptionLabel, "Projekt-Beschreibung", m_DescriptionEntry);
  m_FileEntry.set_sensitive(false);
  m_FolderEntry.set_sensitive(false);
  m_DescriptionEntry.set_sensitive(false);

  Gtk::VBox* box = get_vbox();
  box->pack_start(m_HeaderLabel, Gtk::PACK_EXPAND_WIDGET, 0);
  box->pack_start(m_Table, Gtk::PACK_EXPAND_WIDGET, 0);

  // This is called once before the signal is connected, so the file and folder entries are already
  // filled for the empty name at the start.
  on_project_name_changed();
  m_NameEntry.signal_changed().connect(sigc::mem_fun(*this, &NewProject::on_project_name_changed));
  show_all_children();
}

NewProject::~NewProject() = default;

std::string NewProject::getProjectName() { return m_NameEntry.get_text(); }

std::string NewProject::getProjectFolder() {
  return App::home_lumox_path + "/projekte/" + getProjectName();
}

std::string NewProject::getProjectFile() {
  // For the name "demo" this gives home_lumox_path + "/projekte/demo/demo.lumox".
  return getProjectFolder() + "/" + getProjectName() + ".lumox";
}

void NewProject::on_project_name_changed() {
  m_FileEntry.set_text(getProjectFile());
  m_FolderEntry.set_text(getProjectFolder());
}
