// Main of the headless test programs: a temporary HOME, never the real one.
#include <gtest/gtest.h>

namespace testsupport { void initHome(); }

int main(int argc, char** argv) {
  testsupport::initHome();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
