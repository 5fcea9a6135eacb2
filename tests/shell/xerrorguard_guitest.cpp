// X errors under a real X server: those about windows of another program are logged and the
// program goes on; an error about its own window still ends it through the toolkit's handler.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

#include <gdkmm/window.h>
#include <gtkmm/window.h>

#include "core/App.h"
#include "shell/XErrorGuard.h"
#include "tests/common/TestSupport.h"

// Xlib's short macro names clash with the C++ toolkit's headers: it comes after them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

Display* ownDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

class XErrorGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XErrorGuard::install();
    oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
    App::err_os.str("");
    // Windows of another program: one that is gone, one that lives but is not shown.
    other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    gone = XCreateSimpleWindow(other, root, 0, 0, 10, 10, 0, 0, 0);
    hidden = XCreateSimpleWindow(other, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(other, gone);
    XSync(other, False);
  }
  void TearDown() override {
    if (other != nullptr) XCloseDisplay(other);
    std::cerr.rdbuf(oldErr);
    App::err_os.str("");
  }

  Display* other = nullptr;
  Window gone = 0, hidden = 0;
  std::streambuf* oldErr = nullptr;
};

}  // namespace

TEST_F(XErrorGuardTest, QueriesAboutForeignWindowsAreLogged) {
  const struct {
    const char* name;
    const char* error;
    std::function<void(Display*)> query;
  } cases[] = {
      {"pointer over a vanished window", "BadWindow",
       [this](Display* d) {
         Window r, c;
         int rx, ry, x, y;
         unsigned int mask;
         XQueryPointer(d, gone, &r, &c, &rx, &ry, &x, &y, &mask);
       }},
      {"attributes of a vanished window", "BadWindow",
       [this](Display* d) {
         XWindowAttributes a;
         XGetWindowAttributes(d, gone, &a);
       }},
      {"size of a vanished window", "BadDrawable",
       [this](Display* d) {
         Window r;
         int x, y;
         unsigned int w, h, b, depth;
         XGetGeometry(d, gone, &r, &x, &y, &w, &h, &b, &depth);
       }},
      {"picture of a window not shown", "BadMatch",
       [this](Display* d) {
         XImage* image = XGetImage(d, hidden, 0, 0, 5, 5, AllPlanes, ZPixmap);
         if (image != nullptr) XDestroyImage(image);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App::err_os.str("");
    c.query(ownDisplay());
    XSync(ownDisplay(), False);
    const std::string logged = App::err_os.str();
    EXPECT_NE(logged.find("X-Fehler übergangen"), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.error), std::string::npos) << logged;
  }
  // The program goes on with its display.
  Gtk::Window window;
  window.show();
  testsupport::pumpEvents();
  EXPECT_TRUE(window.get_window());
}

TEST_F(XErrorGuardTest, OtherErrorsStillEndTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Its own window, destroyed behind the toolkit's back: not a foreign window.
  EXPECT_EXIT(
      {
        Gtk::Window window;
        window.show();
        testsupport::pumpEvents();
        const Window id = GDK_WINDOW_XID(window.get_window()->gobj());
        XDestroyWindow(ownDisplay(), id);
        XWindowAttributes a;
        XGetWindowAttributes(ownDisplay(), id, &a);
        XSync(ownDisplay(), False);
      },
      ::testing::ExitedWithCode(1), "X Window System error");
  // A bad value, no window at all.
  EXPECT_EXIT(
      {
        XCreateSimpleWindow(ownDisplay(), DefaultRootWindow(ownDisplay()), 0, 0, 0, 0, 0, 0, 0);
        XSync(ownDisplay(), False);
      },
      ::testing::ExitedWithCode(1), "X Window System error");
}
