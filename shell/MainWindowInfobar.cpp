// The info bar's links and the messages that appear shortly after start.
#include <iostream>
#include <string>

#include <glibmm/markup.h>
#include <gtk/gtk.h>

#include "core/App.h"
#include "core/Helpers.h"
#include "shell/MainWindow.h"
#include "shell/NewsRequest.h"

namespace {

// Placeholders like the news host: whoever ships the program puts in real addresses.
const char kChangeLogAddress[] = "https://lumox.invalid/aenderungen.html";
// Follows links clicked in the info bar and other labels, and fills the info bar with the messages
// shown shortly after start. followLink handles links in the program's own scheme itself, lets
// only the addresses NewsRequest::isFollowableLink accepts reach gtk_show_uri, and reports
// failures over the given window at once. start_msg_timeout shows a welcome text when the stored
// version differs from the running one and resets the start count. It then shows news when the
// settings ask for it, and a feedback request on the start counts asksForFeedback picks. It
// returns false, so a glib timeout running it fires once.
const char kContactAddress[] = "feedback@lumox.invalid";

const char kHelpCirc[] =
    "Eine Schaltung muss nach einer kurzen Simulationszeit einen stabilen Zustand erreichen.\n"
    "Dieses Problem entsteht, wenn eine zirkuläre Schaltung sich nicht 'einpendelt', sondern\n"
    "bei jedem Durchlauf den Zustand ändert.";

// At the starts 10, 11, 20, 21, ... 50, then 100, 101, 200, 201, ...
bool asksForFeedback(int n) {
  // For example, n=21 gives d=10 and 21%10=1, so it asks. n=55 gives d=100 and 55%100=55, so it
  // does not. n=101 gives 1, so it asks. The first check rules out 0 and 1.
  if (n <= 1) return false;
  const int d = n < 51 ? 10 : 100;
  return n % d <= 1;
}

std::string welcomeText() {
  const std::string& v = App::version;
  // Its two links in the program's scheme, new-project and example, are handled by followLink.
  return "<big>" + App::t("Willkommen bei Lumox") + " " + v + "</big>\n" +
         App::t("Vermutlich haben Sie") + " <b>Lumox " + v + "</b>" +
         App::t(" zum ersten Mal gestartet.") + " " + App::t("Bitte informieren Sie sich über") +
         " <a href='" + kChangeLogAddress + "'>" + App::t("wichtige Änderungen") + "</a>.\n\n" +
         App::t("Vorgeschlagene Aktionen:") + " <a href='lumox:new-project'>" +
         App::t("Neues Projekt") + "</a> | <a href='lumox:example'>" + App::t("Beispiel öffnen") +
         "</a>";
}

std::string feedbackText() {
  return App::t("Vielen Dank, dass Sie Lumox benutzen. Bitte erzählen Sie mir von Ihren "
                "Eindrücken:") +
         " <a href='mailto:" + kContactAddress + "'>" + kContactAddress + "</a>.";
}

}  // namespace

bool MainWindow::on_infobar_link(const Glib::ustring& uri) { return followLink(uri, *this); }

bool MainWindow::followLink(const Glib::ustring& uri, Gtk::Window& reportOver) {
  static const std::string scheme = "lumox:";
  const std::string link = uri;
  // The scheme with nothing after it is not taken as an own link and goes through the checks
  // below.
  if (link.size() > scheme.size() && link.compare(0, scheme.size(), scheme) == 0) {
    const std::string rest = link.substr(scheme.size());
    std::cout << "uri-click: " << rest << std::endl;
    if (rest == "new-project") {
      // Each known command closes the info bar before acting; help:circ shows the explanation in
      // its place.
      on_infobar_close();
      on_action_ProjectNew();
    } else if (rest == "example") {
      on_infobar_close();
      on_action_Open();
    } else if (rest == "help:circ") {
      on_infobar_close();
      open_infobar(Gtk::MESSAGE_INFO, kHelpCirc, false);
    }
    // An unknown one is not handed on either: the label would give it to the desktop.
    return true;
  }
  // A failure is told at once, while the user still knows which link it was.
  const std::string shown = oneLineName(link);
  // Escaped because the title is shown as markup.
  const std::string title = "Beim Öffnen des Verweises " + Glib::Markup::escape_text(shown).raw();
  // Other schemes (file, javascript, a program's own handler) could reach anything on the
  // machine; handled here, so the label does not open them itself.
  if (!NewsRequest::isFollowableLink(link)) {
    std::cerr << "Der Link " << shown
              << " wird nicht geöffnet: nur http-, https- und mailto-Adressen sind erlaubt."
              << std::endl;
    App::fetchError(title, reportOver);
    return true;
  }
  GError* error = nullptr;
  // On failure the GError is printed and then freed.
  if (!gtk_show_uri(gdk_screen_get_default(), link.c_str(), gtk_get_current_event_time(),
                    &error)) {
    std::cerr << "Der Link " << shown << " konnte nicht geöffnet werden: "
              << (error ? error->message : "") << std::endl;
    if (error) g_error_free(error);
    App::fetchError(title, reportOver);
    // Returning false leaves the link to the label's default handling.
    return false;
  }
  return true;
}

bool MainWindow::start_msg_timeout() {
  Complex2* intern = App::m_pInternSettings;
  // Without the internal settings there is no version to compare and no count, so no message is
  // shown.
  if (intern == nullptr) return false;
  try {
    // A version change counts as a first start: the welcome text is shown and the start count
    // starts again at 0.
    if (intern->get_string("current_version") != App::version) {
      open_infobar(Gtk::MESSAGE_INFO, welcomeText(), false);
      intern->set_string("current_version", App::version);
      intern->set_int("start_times", 0);
    }
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }

  bool news = false;
  try {
    news = App::settings.get_bool("update_msg");
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
  if (news) {
    const std::string body = m_NewsRequest.fetch();
    // An empty body shows nothing; the fetch's errors are reported either way.
    if (!body.empty()) open_infobar(Gtk::MESSAGE_INFO, NewsRequest::messageText(body), false);
    App::fetchError("lumox.version", *this);
  }

  int n = 0;
  try {
    // If reading fails, n stays 0, which asksForFeedback rejects.
    n = intern->get_int("start_times");
  } catch (const std::string& s) {
    std::cerr << s << std::endl;
  }
  std::cout << App::t("Programm zum") << " " << n << ". " << App::t("Mal gestartet.") << std::endl;
  if (asksForFeedback(n)) open_infobar(Gtk::MESSAGE_INFO, feedbackText(), false);
  return false;
}
