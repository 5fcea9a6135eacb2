// Error collection, message dialogs, clipboard callbacks and the external editor call.
#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <glibmm/markup.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/viewport.h>

#include "core/App.h"

namespace {

// Collected lines are plain text (file names, parser messages) and must not be read as markup.
std::string escapeLine(const std::string& line) {
  std::string valid = line;
  if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
    gchar* fixed = g_utf8_make_valid(line.data(), static_cast<gssize>(line.size()));
    valid = fixed;
    g_free(fixed);
  }
  return Glib::Markup::escape_text(valid);
}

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

void runCentred(Gtk::MessageDialog& dialog) {
  boundMessageHeight(dialog);
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  dialog.run();
}

}  // namespace

std::string App::getErrString(bool clear) {
  std::string text = err_os.str();
  if (clear) {
    err_os.str(std::string());
    err_os.clear();
  }
  const std::string::size_type start = text.find_first_not_of(" \t\n");
  if (start == std::string::npos) return std::string();

  // A fault met again and again is one line with its count, in the order first met.
  std::vector<std::pair<std::string, int>> lines;
  std::map<std::string, size_t> seen;
  std::string::size_type pos = start;
  while (pos <= text.size()) {
    std::string::size_type end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) {
      std::string line = text.substr(pos, end - pos);
      auto found = seen.find(line);
      if (found != seen.end()) {
        ++lines[found->second].second;
      } else {
        seen.emplace(line, lines.size());
        lines.emplace_back(std::move(line), 1);
      }
    }
    pos = end + 1;
  }
  std::string result;
  for (const auto& line : lines) {
    result += "\n<span weight=\"heavy\">  \xC2\xB7 </span> ";
    result += escapeLine(line.first);
    if (line.second > 1) result += " (" + std::to_string(line.second) + "-mal)";
    result += "\n<span size=\"xx-small\"> </span>";
  }
  std::cout << "ERROR: " << std::endl << result << std::endl;
  return result;
}

void App::fetchError(const std::string& title) {
  const std::string text = getErrString(true);
  if (!text.empty()) error(title, text, "", nullptr);
}

void App::fetchError(const std::string& title, Gtk::Window& parent) {
  const std::string text = getErrString(true);
  if (!text.empty()) error(title, text, "", &parent);
}

std::string App::dialogMarkup(const std::string& title, const std::string& text,
                              const std::string& detail) {
  std::string markup = "<big>" + title + "</big>\n\n" + text;
  if (!detail.empty()) markup += "\n\n<i>" + detail + "</i>";
  return markup;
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
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  return dialog.run() == Gtk::RESPONSE_YES;
}

bool App::question(const std::string& title, const std::string& text, const std::string& detail) {
  if (pWindow && pDialogParent) return question(title, text, detail, *pDialogParent);
  // Without a main window the question stands alone rather than failing.
  Gtk::MessageDialog dialog(dialogMarkup(title, text, detail), true, Gtk::MESSAGE_QUESTION,
                            Gtk::BUTTONS_YES_NO, true);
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

int App::startProgramm(std::string& program, std::string& argument) {
  std::vector<std::string> argv;
  try {
    argv = Glib::shell_parse_argv(program);
  } catch (const Glib::Error&) {
    return 1;
  }
  if (argv.empty()) return 1;
  // The path is one more argument of its own; no shell ever sees it.
  argv.push_back(argument);
  try {
    Glib::spawn_async(std::string(), argv, Glib::SPAWN_SEARCH_PATH);
  } catch (const Glib::Error&) {
    return 2;
  }
  return 0;
}
