// The shortcut list, the settings dialog and the about box of the main window.
#include <iostream>
#include <string>
#include <vector>

#include <gtkmm/accelkey.h>
#include <gtkmm/accelmap.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stock.h>

#include "core/App.h"
#include "core/PropertyDialog2.h"
#include "shell/LinkClicks.h"
#include "shell/MainWindow.h"

namespace {

// The toolkit names these keys; the user knows them by their sign.
Glib::ustring shownShortcut(const Glib::ustring& abbrev) {
  // Builds three dialogs of the main window: a list of the keys bound to the window's actions, the
  // settings dialog and an about box whose links go through followLink. shownShortcut replaces the
  // toolkit's names for plus, minus and the number sign with the signs and passes every other name
  // through unchanged. The settings and about dialogs end by showing the errors collected by
  // App::fetchError.
  if (abbrev == "plus") return "+";
  if (abbrev == "minus") return "-";
  if (abbrev == "numbersign") return "#";
  return abbrev;
}

// Placeholders like the news host: whoever ships the program puts in real addresses.
const char kHomePage[] = "https://lumox.invalid/";
const char kMail[] = "feedback@lumox.invalid";
const char kInfoPage[] = "lumox.invalid/info";

}  // namespace

void MainWindow::on_action_Help() {
  Gtk::Dialog dialog("Tastenkürzel", *this, true, false);
  dialog.add_button(Gtk::Stock::CLOSE, 2);
  Gtk::ListViewText list(2, false, Gtk::SELECTION_SINGLE);
  list.set_column_title(0, "Befehl");
  list.set_column_title(1, "Kürzel");

  // Read from the accelerator map, so the list shows what the keys really do.
  for (const Glib::RefPtr<Gtk::Action>& action : m_refActionGroup->get_actions()) {
    // Built in the "<Actions>/group/action" form under which the accelerator map stores action
    // keys.
    const Glib::ustring path = "<Actions>/" + m_refActionGroup->get_name() + "/" + action->get_name();
    Gtk::AccelKey key;
    // Actions without a map entry or with an empty key name are skipped, so only bound keys are
    // listed.
    if (!Gtk::AccelMap::lookup_entry(path, key)) continue;
    const Glib::ustring abbrev = Gtk::AccelKey(key.get_key(), key.get_mod()).get_abbrev();
    if (abbrev.empty()) continue;
    const guint row = list.append_text(path);
    list.set_text(row, 1, shownShortcut(abbrev));
  }

  dialog.get_vbox()->pack_start(list);
  dialog.show_all_children();
  dialog.run();
}

void MainWindow::on_action_Settings() {
  PropertyDialog2 dialog("Einstellungen", *this, App::settings);
  App::provideUiText(dialog);
  // Writes back only when OK was pressed and something changed. A thrown string stops the
  // remaining steps of writeback, save and live update.
  if (dialog.run() == Gtk::RESPONSE_OK && dialog.hasChanged()) {
    try {
      dialog.writeback(false);
      App::saveSettings();
      App::updateLiveSettings();
    } catch (const std::string& s) {
      std::cerr << s << std::endl;
      std::cout << s << std::endl;
    }
  }
  dialog.hide();
  App::fetchError("Einstellungen Speichern", *this);
}

void MainWindow::on_action_Info() {
  Gtk::MessageDialog dialog(*this, "<span size='xx-large'>" + App::name + "</span>", true,
                            Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, false);
  const std::string mail = kMail;
  const std::string info = kInfoPage;
  dialog.set_secondary_text(
      "<b>Didaktische Schaltungssimulation</b>\n"
      "\n"
      "© 2026 <a href='" + std::string(kHomePage) + "'>Lumox-Team</a>, freie Software unter der "
      "GNU General Public License, Version 3 oder später.\n"
      "Kontakt: <a href='mailto:" + mail + "'>" + mail + "</a>.\n"
      "Weitere Infos: <a href='https://" + info + "'>" + info + "</a>.\n"
      "\n"
      "Version " + App::version,
      true);

  std::vector<Gtk::Label*> labels;
  // The message area's labels hold the primary and secondary text. Link handlers go on the first
  // and the last label, and only once if they are the same label.
  for (Gtk::Widget* child : dialog.get_message_area()->get_children())
    if (Gtk::Label* label = dynamic_cast<Gtk::Label*>(child)) labels.push_back(label);
  std::vector<sigc::connection> links;
  if (!labels.empty()) {
    // Before the label's own handling, which would open any link at all.
    const auto follow = [this, &dialog](const Glib::ustring& uri) {
      return followLink(uri, dialog);
    };
    links.push_back(labels.front()->signal_activate_link().connect(follow, false));
    if (labels.back() != labels.front())
      links.push_back(labels.back()->signal_activate_link().connect(follow, false));
    for (Gtk::Label* label : labels) LinkClicks::followFirstClick(*label);
  }

  dialog.run();
  // The handlers hold a reference to the dialog, so they are disconnected while it still exists.
  for (sigc::connection& c : links)
    if (c.connected()) c.disconnect();
  dialog.hide();
  App::fetchError("Beim Info Anzeigen", *this);
}
