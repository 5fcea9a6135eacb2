// Error collection and the external editor call; the dialogs that show errors are in AppDialogs.cpp.
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <glibmm/markup.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>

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

std::string App::dialogMarkup(const std::string& title, const std::string& text,
                              const std::string& detail) {
  std::string markup = "<big>" + title + "</big>\n\n" + text;
  if (!detail.empty()) markup += "\n\n<i>" + detail + "</i>";
  return markup;
}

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
