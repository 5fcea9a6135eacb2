#include "shell/RecoverDlg.h"

#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listviewtext.h>

#include "core/App.h"

namespace {

// The last 40 bytes, moved on to the next whole character so the text stays UTF-8.
std::string shortened(const std::string& path) {
  if (path.size() <= 40) return path;
  std::string::size_type start = path.size() - 40;
  while (start < path.size() && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
  return "..." + path.substr(start);
}

std::string lastComponent(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

RecoverDlg::RecoverDlg(std::vector<std::pair<std::string, std::string>>& list)
    : Gtk::Dialog("Wiederherstellung [BETA]", false, false) {
  add_button("Wiederherstellen", Gtk::RESPONSE_OK);
  add_button("Abbrechen", Gtk::RESPONSE_CANCEL);
  Gtk::VBox* box = get_vbox();
  box->set_spacing(5);
  box->set_border_width(5);
  set_border_width(5);

  Gtk::Label* label = Gtk::manage(new Gtk::Label());
  label->set_markup(
      "<big>Wiederherstellung BETA</big>\n"
      "\n"
      "Das Programm wurde nicht ordnungsgemäß beendet:\n"
      "Es wird versucht, die zuletzt geöffneten Schaltungen wiederherzustellen.\n"
      "\n"
      "Die wiederhergestellten Schaltungen werden als\n"
      "'recovered_[projektname].[originalname].cir' im projektlosen\n"
      "cir-Ordner (" + Glib::Markup::escape_text(App::home_lumox_path) + "/cir) abgelegt.\n"
      "Nach der Wiederherstellung sollten Sie die Schaltung unter richtigem\n"
      "Namen in den entsprechenden Projektordner speichern.\n"
      "<b>Wenn Sie <i>Abbrechen</i> klicken, können Sie die Schaltungen\n"
      "<u>NICHT mehr</u> wiederherstellen!</b>\n"
      "\n"
      "Folgende Dateien werden wiederhergestellt:\n");

  Gtk::ListViewText* view = Gtk::manage(new Gtk::ListViewText(2, false, Gtk::SELECTION_SINGLE));
  view->set_column_title(0, "Erzeugte Datei");
  view->set_column_title(1, "Quelle");
  for (const auto& item : list) {
    const guint row = view->append_text(shortened(item.second));
    view->set_text(row, 1, lastComponent(item.first));
  }
  box->add(*label);
  box->add(*view);
  show_all_children();
}

RecoverDlg::~RecoverDlg() = default;

bool RecoverDlg::run() {
  const int response = Gtk::Dialog::run();
  hide();
  return response == Gtk::RESPONSE_OK;
}
