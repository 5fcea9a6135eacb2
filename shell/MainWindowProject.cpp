// Projects in the main window: the project commands, switching from one project to another,
// the window title and the menu of recent projects.
#include <iostream>

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "core/NameCheck.h"
#include "shell/MainWindow.h"
#include "shell/NewProject.h"
#include "shell/Project.h"

namespace {

// The chosen file of an open dialog, or empty when it was not answered with Open.
std::string chooseFile(Gtk::Window& parent, const std::string& title, const std::string& folder) {
  // A modal open dialog starts in the given folder. run() blocks until it is answered, and both
  // Cancel and closing the window count as not Open.
  Gtk::FileChooserDialog dialog(parent, title, Gtk::FILE_CHOOSER_ACTION_OPEN);
  dialog.set_current_folder(folder);
  dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog.add_button(Gtk::Stock::OPEN, Gtk::RESPONSE_OK);
  if (dialog.run() != Gtk::RESPONSE_OK) return std::string();
  return dialog.get_filename();
}

}  // namespace

void MainWindow::setProject(Project* project) {
  // The pointer is taken over. The circuit and plan folders move under the project folder before
  // the reload, so the reload reads this project's circuits. A null project only refreshes the
  // title and the actions.
  m_pProject = project;
  if (project) {
    App::cir_path = project->getProjectFolderPath() + "/cir";
    App::plan_path = project->getProjectFolderPath() + "/plan";
    on_action_ReloadCircuits();
    App::addToRecentProjects(project->getProjectFilePath());
    updateRecentProjectsMenu();
  }
  updateWindowTitle();
  updateUI();
}

bool MainWindow::closeProject() {
  // The project is saved before the tabs close, even when closing is then cancelled. Only when
  // every tab has closed is the project deleted and are the folders set back to the home ones.
  if (m_pProject) m_pProject->save();
  const bool closed = closeAllTabs();
  if (closed && m_pProject) {
    delete m_pProject;
    m_pProject = nullptr;
    App::cir_path = App::home_lumox_path + "/cir";
    App::plan_path = App::home_lumox_path + "/plan";
    on_action_ReloadCircuits();
  }
  updateWindowTitle();
  updateUI();
  return closed;
}

void MainWindow::openProject(std::string path) {
  if (!FileExists(path)) {
    std::cerr << "Projektdatei nicht vorhanden." << std::endl;
  } else if (closeProject()) {
    setProject(new Project(path, true));
    // A tab name joined to the circuit folder must stay inside it.
    std::vector<std::string> refused;
    // Empty names and "." are skipped silently. Other names that fail isPlainName are collected
    // and reported after the loop.
    for (const std::string& name : m_pProject->getOpenTabs()) {
      if (name.empty() || name == ".") continue;
      if (!isPlainName(name)) {
        refused.push_back(name);
        continue;
      }
      openCircuit(App::cir_path + "/" + name, "");
      // The loop stops once no project is set any more.
      if (m_pProject == nullptr) break;
    }
    for (const std::string& name : refused)
      std::cerr << "Der Tab \"" << name
                << "\" der Projektdatei ist kein einfacher Dateiname und wird nicht geöffnet."
                << std::endl;
  }
  // Collected errors are shown for every outcome, including a missing file.
  App::fetchError("Projekt öffnen", *this);
}

void MainWindow::updateWindowTitle() {
  set_title(App::name + " [" + (m_pProject ? m_pProject->getName() : std::string()) + "]");
}

void MainWindow::on_action_ProjectNew() {
  std::string name, file;
  {
    NewProject dialog;
    if (dialog.run() == Gtk::RESPONSE_OK) {
      name = dialog.getProjectName();
      file = dialog.getProjectFile();
    }
  }
  if (!name.empty()) {
    if (!isPlainName(name)) {
      std::cerr << "Der Projektname \"" << name
                << "\" ist kein einfacher Name (ohne \"/\" und nicht mit \".\" am Anfang); das"
                   " Projekt wird nicht erstellt."
                << std::endl;
    } else if (closeProject()) {
      // The new project is saved first and then opened from its file like any other, so
      // openProject sets its folders and recent entry.
      Project project(file, false);
      project.setName(name);
      if (project.save()) openProject(project.getProjectFilePath());
    }
  }
  App::fetchError("Projekt erzeugen", *this);
}

void MainWindow::on_action_ProjectOpen() {
  const std::string path = chooseFile(*this, "Projekt öffnen...", App::home_lumox_path + "/projekte");
  if (!path.empty()) openProject(path);
}

void MainWindow::on_action_ProjectSave() {
  if (m_pProject) m_pProject->save();
}

void MainWindow::on_action_ProjectClose() { closeProject(); }

void MainWindow::on_action_ProjectImport() {
  if (m_pProject == nullptr) return;
  const std::string path = chooseFile(*this, "Komponente importieren ...", App::home_lumox_path);
  // The circuit list is reloaded even when the chooser was cancelled.
  if (!path.empty()) m_pProject->importToProject(path);
  on_action_ReloadCircuits();
}

void MainWindow::updateRecentProjectsMenu() {
  if (m_pRecentMenu == nullptr) return;
  const std::vector<std::string> recent = App::getRecentProjects();
  // The old items are removed, and then one item per path is appended in reverse order, so the
  // list's last entry comes first in the menu.
  for (Gtk::Widget* child : m_pRecentMenu->get_children()) m_pRecentMenu->remove(*child);
  for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
    Gtk::MenuItem* item = Gtk::manage(new Gtk::MenuItem(*it, false));
    item->show();
    item->signal_activate().connect(
        sigc::bind(sigc::mem_fun(*this, &MainWindow::on_recent_project_activate), *it));
    m_pRecentMenu->append(*item);
  }
}

void MainWindow::on_recent_project_activate(const std::string& path) {
  // The menu item that holds path goes when the menu is rebuilt.
  const std::string project = path;
  // A missing file is taken off the recent list first. openProject is still called and reports the
  // missing file itself.
  if (!FileExists(project)) {
    App::removeFromRecentProjects(project);
    updateRecentProjectsMenu();
    std::cerr << "Das Projekt " << project
              << " ist nicht mehr vorhanden und wurde aus der Liste der zuletzt geöffneten"
                 " Projekte entfernt."
              << std::endl;
  }
  openProject(project);
}
