// Error collection, message dialogs, clipboard callbacks and the external editor call.
#include <iostream>
#include <vector>

#include <glib.h>
#include <glibmm/markup.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/selectiondata.h>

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

void runCentred(Gtk::MessageDialog& dialog) {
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

  std::string result;
  std::string::size_type pos = start;
  while (pos <= text.size()) {
    std::string::size_type end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) {
      result += "\n<span weight=\"heavy\">  \xC2\xB7 </span> ";
      result += escapeLine(text.substr(pos, end - pos));
      result += "\n<span size=\"xx-small\"> </span>";
    }
    pos = end + 1;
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
