// The dialog that asks for the name of a new project and shows where it will live.
#pragma once

#include <string>

#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/table.h>

class NewProject : public Gtk::Dialog {
 public:
  NewProject();
  ~NewProject() override;

  std::string getProjectName();
  // Work folder + "/projekte/" + name, and that folder + "/" + name + ".lumox".
  std::string getProjectFolder();
  std::string getProjectFile();
  void on_project_name_changed();

  Gtk::Label m_HeaderLabel;
  Gtk::Label m_NameLabel;
  Gtk::Entry m_NameEntry;
  Gtk::Label m_FileLabel;
  Gtk::Entry m_FileEntry;
  Gtk::Label m_FolderLabel;
  Gtk::Entry m_FolderEntry;
  Gtk::Label m_DescriptionLabel;
  Gtk::Entry m_DescriptionEntry;
  Gtk::Table m_Table;
};
