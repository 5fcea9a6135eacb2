// The render tool as a program: a picture of a circuit, or a clear refusal when the circuit
// is too large for one.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <sys/wait.h>

#include <cairomm/surface.h>
#include <glibmm/fileutils.h>
#include <glibmm/spawn.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

// Runs the render-circuit program from the build tree on two circuit files and checks its exit
// status, its error stream and the PNG it writes. kFar holds one gate at the largest int x
// position and is written into a temporary folder; the shipped half-adder example is the other
// case. The output file is deleted before each run, so whether it exists afterwards shows what
// that run wrote: a picture wider than 100 pixels on status 0, and no file on status 1.
const char* kFar = R"(<?xml version="1.0"?>
<schaltung name="weit" version="2">
  <settings type="complex"/>
  <circuit>
    <component name="g" cirid="and" simulate="1" x="2147483647" y="0"/>
  </circuit>
</schaltung>
)";

}  // namespace

TEST(RenderTool, PicturesACircuitOrRefusesOneTooLarge) {
  const std::string dir = testsupport::makeTempDir("render");
  testsupport::writeFile(dir + "/weit.cir", kFar);
  const struct {
    std::string file;
    int status;
    const char* message;  // in the error stream
  } cases[] = {
      {std::string(LUMOX_SOURCE_DIR) + "/data/cir/halbaddierer.cir", 0, ""},
      {dir + "/weit.cir", 1, "zu groß für ein Bild"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string png = dir + "/out.png";
    g_unlink(png.c_str());
    const std::vector<std::string> argv = {std::string(LUMOX_BUILD_DIR) + "/tests/render-circuit",
                                           c.file, png};
    std::string out, err;
    int wait = -1;
    Glib::spawn_sync("", argv, Glib::SpawnFlags(0), sigc::slot<void>(), &out, &err, &wait);
    // WEXITSTATUS only means something after a normal exit, so a child ended by a signal fails
    // here first, with its error text attached.
    ASSERT_TRUE(WIFEXITED(wait)) << err;
    EXPECT_EQ(WEXITSTATUS(wait), c.status) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(Glib::file_test(png, Glib::FILE_TEST_EXISTS), c.status == 0);
    if (c.status == 0) {
      EXPECT_GT(Cairo::ImageSurface::create_from_png(png)->get_width(), 100);
    }
  }
}
