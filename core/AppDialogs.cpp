// Message, error and question dialogs and the clipboard callbacks: the widget side of App.
#include <algorithm>
#include <iostream>
#include <string>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/viewport.h>

#include "core/App.h"

namespace {

// A long list would make the dialog taller than the screen, its button out of reach: then the
// text scrolls in an area of half the screen's height.
void boundMessageHeight(Gtk::MessageDialog& dialog) {
  Gtk::VBox* area = dialog.get_message_area();
  Gtk::Container* holder = area ? area->get_parent() : nullptr;
  if (holder == nullptr) return;
  const int limit = std::max(200, dialog.get_screen()->get_height() / 2);
  const Gtk::Requisition wanted = area->size_request();
  if (wanted.height <= limit) return;
  Gtk::ScrolledWindow* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_size_request(-1, limit);
  area->reference();
  holder->remove(*area);
  scroll->add(*area);
  area->unreference();
  if (Gtk::Viewport* port = dynamic_cast<Gtk::Viewport*>(scroll->get_child())) {
    port->set_shadow_type(Gtk::SHADOW_NONE);
    port->show();
  }
  if (Gtk::Box* box = dynamic_cast<Gtk::Box*>(holder))
    box->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  else
    holder->add(*scroll);
  scroll->show();
}

// Names from outside may be one long word: lines wrap, inside a word where they must, so the
// dialog stays as wide as the screen at most. No hyphen is added where a name is broken, as it
// would read as part of the name.
void wrapLongLines(Gtk::MessageDialog& dialog) {
  Gtk::VBox* area = dialog.get_message_area();
  if (area == nullptr) return;
  for (Gtk::Widget* child : area->get_children())
    if (Gtk::Label* label = dynamic_cast<Gtk::Label*>(child)) {
      label->set_line_wrap(true);
      label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      PangoAttrList* attributes = pango_attr_list_new();
      pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
      gtk_label_set_attributes(label->gobj(), attributes);
      pango_attr_list_unref(attributes);
    }
}

void runCentred(Gtk::MessageDialog& dialog) {
  wrapLongLines(dialog);
  boundMessageHeight(dialog);
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  dialog.run();
}

}  // namespace

void App::fetchError(const std::string& title) {
  const std::string text = getErrString(true);
  if (!text.empty()) error(title, text, "", nullptr);
}

void App::fetchError(const std::string& title, Gtk::Window& parent) {
  const std::string text = getErrString(true);
  if (!text.empty()) error(title, text, "", &parent);
}

void App::error(const std::string& title, const std::string& text, const std::string& detail,
                Gtk::Window* parent) {
  Gtk::MessageDialog dialog(dialogMarkup(title, text, detail), true, Gtk::MESSAGE_ERROR,
                            Gtk::BUTTONS_OK, false);
  if (parent) dialog.set_transient_for(*parent);
  runCentred(dialog);
}

void App::error(const std::string& title, const std::string& text, const std::string& detail,
                Gtk::Window& parent) {
  error(title, text, detail, &parent);
}

void App::message(const std::string& title, const std::string& text, const std::string& detail,
                  Gtk::Window& parent) {
  Gtk::MessageDialog dialog(parent, dialogMarkup(title, text, detail), true, Gtk::MESSAGE_INFO,
                            Gtk::BUTTONS_OK, false);
  runCentred(dialog);
}

bool App::question(const std::string& title, const std::string& text, const std::string& detail,
                   Gtk::Window& parent) {
  Gtk::MessageDialog dialog(parent, dialogMarkup(title, text, detail), true,
                            Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_YES_NO, true);
  wrapLongLines(dialog);
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  return dialog.run() == Gtk::RESPONSE_YES;
}

bool App::question(const std::string& title, const std::string& text, const std::string& detail) {
  if (pWindow && pDialogParent) return question(title, text, detail, *pDialogParent);
  // Without a main window the question stands alone rather than failing.
  Gtk::MessageDialog dialog(dialogMarkup(title, text, detail), true, Gtk::MESSAGE_QUESTION,
                            Gtk::BUTTONS_YES_NO, true);
  wrapLongLines(dialog);
  dialog.set_position(Gtk::WIN_POS_CENTER);
  return dialog.run() == Gtk::RESPONSE_YES;
}

void App::on_clipboard_get(Gtk::SelectionData& data, unsigned int /*info*/) {
  if (data.get_target() == target_string) {
    data.set_text(m_ClipboardStore);
  } else {
    g_warning("ExampleWindow::on_clipboard_get(): Unexpected clipboard target format.");
  }
}

void App::on_clipboard_clear() { std::cout << "on_clipboard_clear" << std::endl; }

