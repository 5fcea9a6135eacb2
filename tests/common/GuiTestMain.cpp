// Main of the GUI test programs: a temporary HOME, one Gtk::Main for the whole process and the
// property editors, which tests also use without a dialog.
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include "core/PropertyEditors.h"

namespace testsupport { void initHome(); }

int main(int argc, char** argv) {
  testsupport::initHome();
  ::testing::InitGoogleTest(&argc, argv);
  Gtk::Main kit(argc, argv);
  installPropertyWidgets();
  return RUN_ALL_TESTS();
}
