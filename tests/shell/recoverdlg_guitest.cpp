// The recovery dialog with a lock file of very many tabs: it fits the screen, buttons included,
// and its list scrolls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/listviewtext.h>
#include <gtkmm/scrolledwindow.h>

#include "shell/RecoverDlg.h"
#include "tests/common/GuiSupport.h"

namespace {

// Searches depth first through nested containers and returns the first list view found, or nullptr
// if no container holds one.
Gtk::ListViewText* findList(Gtk::Widget& widget) {
  if (Gtk::ListViewText* list = dynamic_cast<Gtk::ListViewText*>(&widget)) return list;
  if (Gtk::Container* container = dynamic_cast<Gtk::Container*>(&widget))
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::ListViewText* list = findList(*child)) return list;
  return nullptr;
}

}  // namespace

TEST(RecoverDialogSize, ManyTabsScrollWithinTheScreen) {
  // Three rows fit easily; a hundred thousand rows are far more than any screen can show.
  for (const std::size_t rows : {std::size_t(3), std::size_t(100000)}) {
    SCOPED_TRACE(rows);
    std::vector<std::pair<std::string, std::string>> list;
    for (std::size_t i = 0; i < rows; ++i)
      list.emplace_back("/w/undo-" + std::to_string(i) + "-0.tmp",
                        "/w/cir/recovered_." + std::to_string(i) + ".cir");
    RecoverDlg dialog(list);
    Gtk::ListViewText* view = findList(dialog);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), rows);
    EXPECT_NE(dynamic_cast<Gtk::ScrolledWindow*>(view->get_parent()), nullptr);

    struct {
      bool seen = false;
      int screen = 0, height = 0, buttonsBottom = 0, listHeight = 0;
      bool scrolls = false;
    } fit;
    // The measurements run from an idle callback because sizes and the window origin exist only
    // once the dialog is running and shown; settle lets the layout finish first, and the final
    // cancel ends run().
    Glib::signal_idle().connect_once([&] {
      testsupport::settle();
      fit.seen = true;
      fit.screen = dialog.get_screen()->get_height();
      int x = 0, y = 0;
      dialog.get_window()->get_origin(x, y);
      fit.height = dialog.get_height();
      for (Gtk::Widget* b : dialog.get_action_area()->get_children()) {
        const Gtk::Allocation a = b->get_allocation();
        // Adds the window's screen origin to each button's allocation, so the largest bottom edge
        // is in screen coordinates and can be compared with the screen height.
        fit.buttonsBottom = std::max(fit.buttonsBottom, y + a.get_y() + a.get_height());
      }
      fit.listHeight = view->get_parent()->get_allocation().get_height();
      if (Gtk::ScrolledWindow* scroll = dynamic_cast<Gtk::ScrolledWindow*>(view->get_parent())) {
        const Gtk::Adjustment* v = scroll->get_vadjustment();
        // The list scrolls when its content (upper) is taller than the visible page.
        fit.scrolls = v->get_upper() > v->get_page_size();
      }
      dialog.response(Gtk::RESPONSE_CANCEL);
    });
    // The cancel from the idle callback makes run() return false.
    EXPECT_FALSE(dialog.run());
    ASSERT_TRUE(fit.seen);
    EXPECT_LE(fit.height, fit.screen);
    EXPECT_GT(fit.buttonsBottom, 0);
    EXPECT_LE(fit.buttonsBottom, fit.screen);
    // A short list is shown whole, a long one scrolls in a third of the screen.
    EXPECT_EQ(fit.scrolls, rows > 100);
    // The cap holds for both sizes, so even the short list never takes more than a third of the
    // screen.
    EXPECT_LE(fit.listHeight, fit.screen / 3);
  }
}
