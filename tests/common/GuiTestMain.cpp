// Main of the GUI test programs: a temporary HOME and one Gtk::Main for the whole process.
#include <gtest/gtest.h>
#include <gtkmm/main.h>

namespace testsupport { void initHome(); }

int main(int argc, char** argv) {
  testsupport::initHome();
  ::testing::InitGoogleTest(&argc, argv);
  Gtk::Main kit(argc, argv);
  return RUN_ALL_TESTS();
}
