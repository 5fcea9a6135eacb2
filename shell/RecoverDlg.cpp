#include "shell/RecoverDlg.h"

#include <algorithm>

#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/scrolledwindow.h>

#include "core/App.h"

namespace {

// The last 40 bytes, moved on to the next whole character so the text stays UTF-8.
std::string shortened(const std::string& path) {
  if (path.size() <= 40) return path;
  std::string::size_type start = path.size() - 40;
  while (start < path.size() && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
  return "..." + path.substr(start);
}

// With room for the cell's padding.
int textWidth(Gtk::Widget& widget, const std::string& text) {
  int width = 0, height = 0;
  widget.create_pango_layout(text + "MM")->get_pixel_size(width, height);
  return width;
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
  // Rows of one height and columns as wide as their widest text: the list need not measure
  // every row before it shows, however many the lock file lists.
  std::string longest[2] = {view->get_column(0)->get_title(), view->get_column(1)->get_title()};
  for (const auto& item : list) {
    const std::string texts[2] = {shortened(item.second), lastComponent(item.first)};
    const guint row = view->append_text(texts[0]);
    view->set_text(row, 1, texts[1]);
    for (int c = 0; c < 2; ++c)
      if (texts[c].size() > longest[c].size()) longest[c] = texts[c];
  }
  for (int c = 0; c < 2; ++c) {
    Gtk::TreeViewColumn* column = view->get_column(c);
    column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    column->set_fixed_width(textWidth(*view, longest[c]));
  }
  view->set_fixed_height_mode(true);
  // A lock file may list any number of tabs: past a third of the screen the list scrolls, so
  // the dialog and its buttons stay on the screen.
  Gtk::ScrolledWindow* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_NEVER);
  scroll->set_shadow_type(Gtk::SHADOW_IN);
  scroll->add(*view);
  view->show();  // a hidden child takes no room
  const int whole = scroll->size_request().height;
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_size_request(-1, std::min(whole, std::max(100, get_screen()->get_height() / 3)));
  box->add(*label);
  box->add(*scroll);
  show_all_children();
}

RecoverDlg::~RecoverDlg() = default;

bool RecoverDlg::run() {
  const int response = Gtk::Dialog::run();
  hide();
  return response == Gtk::RESPONSE_OK;
}
