#include <gtest/gtest.h>
#include "tests/common/TestSupport.h"
#include <glibmm/miscutils.h>

// The test main must hand GLib a temporary HOME, never the real one.
TEST(TestFrame, HomeIsTemporary) {
  EXPECT_EQ(Glib::get_home_dir(), testsupport::homeDir());
  EXPECT_EQ(testsupport::homeDir().rfind("/tmp/lumox-test-", 0), 0u);
}
