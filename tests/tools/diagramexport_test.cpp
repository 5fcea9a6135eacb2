// The pulse diagram's files: CSV and text byte for byte, the PNG picture, and files that cannot
// be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <glib/gstdio.h>

#include <cairomm/surface.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/common/BoundedRun.h"
#include "tests/common/TestSupport.h"
#include "tools/DiagramExport.h"

using testsupport::readFile;

namespace {

// One line as the test spells it out: its kind, its name and its points in the given order, which
// the export keeps.
struct LineSpec {
  IO_TYPE type;
  std::string name;
  std::vector<DiagramPoint> points;
};

// Builds one owned DiagramLine per spec in spec order; that order is the column order of the CSV
// and the block order of the text.
DiagramLines makeLines(const std::vector<LineSpec>& specs) {
  DiagramLines lines;
  for (const LineSpec& s : specs)
    lines.push_back(std::unique_ptr<DiagramLine>(new DiagramLine{s.points, s.name, s.type}));
  return lines;
}

// Two lines a (input) and q 0 (output), each with two points.
DiagramLines exampleLines() {
  return makeLines({{IO_INPUT, "a", {{3, true}, {1000, false}}},
                    {IO_OUTPUT, "q 0", {{5, false}, {1002, true}}}});
}

// The CSV has one row per distinct time, sorted, and each column holds the line's latest value at
// or before that time. For example, row 5 still shows a as 1 from time 3, and q 0 takes its 0 at
// 5. The text lists each line's own points unmerged. Every CSV field, the header's included, ends
// in ", ".
TEST(DiagramExportTest, TheExampleTableAsCsvAndText) {
  const DiagramLines lines = exampleLines();
  const DiagramExport out(lines);
  EXPECT_EQ(
      "Zeit, IN a, OUT q 0, \n"
      "3, 1, 0, \n"
      "5, 1, 0, \n"
      "1000, 0, 0, \n"
      "1002, 0, 1, \n",
      out.csv());
  EXPECT_EQ(
      "IN a\n"
      "3 1\n"
      "1000 0\n"
      "OUT q 0\n"
      "5 0\n"
      "1002 1\n",
      out.text());
}

TEST(DiagramExportTest, RowsMergeTheLinesByTime) {
  struct Case {
    const char* what;
    std::vector<LineSpec> lines;
    std::string csv;
    std::string text;
  };
  // The LL suffixes keep the literals 64-bit. 2^31 = 2147483648 and 2^32 + 5 = 4294967301 must
  // come out unshortened.
  const std::vector<Case> cases = {
      {"two lines at one time show their own values, whichever comes first",
       {{IO_OUTPUT, "x", {{7, false}, {9, true}}}, {IO_INPUT, "y", {{9, false}, {7, true}}}},
       "Zeit, OUT x, IN y, \n7, 0, 1, \n9, 1, 0, \n",
       "OUT x\n7 0\n9 1\nIN y\n9 0\n7 1\n"},
      {"the later of two points of one line at one time wins the row; the text lists both",
       {{IO_INPUT, "a", {{4, true}, {4, false}, {6, true}}}},
       "Zeit, IN a, \n4, 0, \n6, 1, \n",
       "IN a\n4 1\n4 0\n6 1\n"},
      {"a line without a point yet is 0, and keeps its last value in later rows",
       {{IO_INPUT, "a", {{1, true}}}, {IO_OUTPUT, "b", {{2, true}, {5, false}}}},
       "Zeit, IN a, OUT b, \n1, 1, 0, \n2, 1, 1, \n5, 1, 0, \n",
       "IN a\n1 1\nOUT b\n2 1\n5 0\n"},
      {"times past 2^31 and 2^32 microseconds are written in full",
       {{IO_INPUT, "t", {{2147483647, true}, {2147483648LL, false}, {4294967296LL + 5, true},
                         {3000000000000LL, false}}}},
       "Zeit, IN t, \n2147483647, 1, \n2147483648, 0, \n4294967301, 1, \n3000000000000, 0, \n",
       "IN t\n2147483647 1\n2147483648 0\n4294967301 1\n3000000000000 0\n"},
      {"an input and an output of one name are two columns",
       {{IO_INPUT, "s", {{0, true}}}, {IO_OUTPUT, "s", {{0, false}}}},
       "Zeit, IN s, OUT s, \n0, 1, 0, \n",
       "IN s\n0 1\nOUT s\n0 0\n"},
      {"no lines: the bare header, no rows", {}, "Zeit, \n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets fresh lines, because DiagramLines holds unique_ptrs and cannot be copied out
    // of the table.
    const DiagramLines lines = makeLines(c.lines);
    const DiagramExport out(lines);
    EXPECT_EQ(c.csv, out.csv());
    EXPECT_EQ(c.text, out.text());
  }
}

TEST(DiagramExportTest, FilesAreWrittenInFullOrReportedAsFailed) {
  const std::string dir = testsupport::makeTempDir("export");
  const std::string file = dir + "/signale.csv";
  // The file is filled first with 10000 bytes, so a write that did not truncate would leave a tail
  // of x after "kurz\n".
  testsupport::writeFile(file, std::string(10000, 'x'));
  ASSERT_TRUE(DiagramExport::writeFile(file, "kurz\n"));
  EXPECT_EQ("kurz\n", readFile(file));  // truncated, not appended

  // 1 << 20 = 1048576 bytes, far more than one small write, so the whole content has to reach the
  // file.
  const std::string big(1 << 20, 'z');
  ASSERT_TRUE(DiagramExport::writeFile(file, big));
  EXPECT_EQ(big, readFile(file));

  struct Case {
    const char* what;
    std::string path;
    std::string content;
  };
  // Each path must make writeFile return false: a parent folder that does not exist, a directory,
  // and /dev/full, which opens but fails every write.
  const std::vector<Case> failures = {
      {"missing folder", dir + "/fehlt/signale.csv", "x\n"},
      {"a folder", dir, "x\n"},
      // A device is no file to replace, whatever the content.
      {"full device, small content", "/dev/full", "Zeit, \n"},
      {"full device, large content", "/dev/full", big},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DiagramExport::writeFile(c.path, c.content));
  }
  {
    // The limit object lives only for this block. The 1048581 bytes of "kurz\n" + big exceed its
    // 1000 bytes, so the write has to report failure.
    testsupport::FileSizeLimit limit(1000);
    EXPECT_FALSE(DiagramExport::writeFile(file, "kurz\n" + big));
  }
  // The failed write left the previous content, big, untouched.
  EXPECT_EQ(big, readFile(file));
}

// An export killed half way over an earlier one leaves the earlier one whole; a fifo of that
// name is refused rather than waited on.
TEST(DiagramExportTest, AnExportReplacesItsFileWhole) {
  const std::string dir = testsupport::makeTempDir("killed");
  const std::string file = dir + "/signale.csv";
  const std::string old(5000, 'a');
  testsupport::writeFile(file, old);
  // The earlier 5000 a bytes survive a write of 5000 b bytes that is killed at 1000 bytes, so
  // writeFile does not write into the target in place.
  EXPECT_TRUE(testsupport::killedAtFileSize(
      1000, [&] { DiagramExport::writeFile(file, std::string(5000, 'b')); }));
  EXPECT_EQ(old, readFile(file));
  EXPECT_TRUE(testsupport::killedAtFileSize(
      1000, [&] { DiagramExport(exampleLines()).writePng(dir + "/signale.png", 600, 180); }));
  // A killed PNG export leaves no file under the target name.
  EXPECT_FALSE(g_file_test((dir + "/signale.png").c_str(), G_FILE_TEST_EXISTS));
  // The next export of each name takes what the killed ones left.
  ASSERT_TRUE(DiagramExport::writeFile(file, "neu\n"));
  EXPECT_EQ("neu\n", readFile(file));
  ASSERT_TRUE(DiagramExport(exampleLines()).writePng(dir + "/signale.png", 600, 180));
  // Only the two target names remain, so the killed exports leave no other files in the folder.
  EXPECT_EQ(testsupport::listDir(dir), (std::vector<std::string>{"signale.csv", "signale.png"}));

  const std::string fifo = dir + "/pipe.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a fifo for writing blocks until a reader appears. runBounded turns a hang into ended
  // == false instead of stalling the test.
  const testsupport::BoundedResult r = testsupport::runBounded(
      [&] { return std::string(DiagramExport::writeFile(fifo, "x\n") ? "geschrieben" : "abgelehnt"); });
  ASSERT_TRUE(r.ended) << "blocked";
  EXPECT_EQ(r.output, "abgelehnt");
}

TEST(DiagramExportTest, PngHasTheGivenSizeAndTheTraceColours) {
  const std::string dir = testsupport::makeTempDir("png");
  const std::string file = dir + "/bild.png";
  const DiagramLines lines = exampleLines();
  ASSERT_TRUE(DiagramExport(lines).writePng(file, 600, 180));

  Cairo::RefPtr<Cairo::ImageSurface> png = Cairo::ImageSurface::create_from_png(file);
  ASSERT_EQ(600, png->get_width());
  ASSERT_EQ(180, png->get_height());
  EXPECT_EQ(Cairo::FORMAT_RGB24, png->get_format());
  png->flush();
  const unsigned char* data = png->get_data();
  const int stride = png->get_stride();
  auto rgb = [&](int x, int y) {
    const unsigned char* p = data + y * stride + x * 4;  // native-endian BGRx
    return std::make_tuple(int(p[2]), int(p[1]), int(p[0]));
  };
  using RGB = std::tuple<int, int, int>;
  // 8-bit values of the painter's grey 0.1, band 0.2 and the two trace colours.
  const RGB background{25, 25, 25}, band{51, 51, 51}, input{128, 230, 128}, output{230, 128, 230};
  // Label column 20 px, so the axis starts at 30; shorter than 5000 µs, so it spans 5000 µs.
  const double scale = (600 - 40) / 5000.0;
  auto x = [&](double t) { return static_cast<int>(30 + t * scale); };
  // Line a (baseline 40): high from 3 to 1000 µs, low after it.
  EXPECT_EQ(input, rgb(x(500), 20));
  EXPECT_EQ(input, rgb(x(3000), 40));
  EXPECT_EQ(band, rgb(x(3000), 20));
  // Line q 0 (baseline 70): low until 1002 µs, high after it, up to 10 px before the edge.
  EXPECT_EQ(output, rgb(x(500), 70));
  // 585 is still on the trace, which ends at 590. The pixel at 595 is past it.
  EXPECT_EQ(output, rgb(585, 50));
  EXPECT_EQ(band, rgb(x(500), 50));
  EXPECT_EQ(background, rgb(595, 50));
  EXPECT_EQ(background, rgb(300, 150));  // below the last band

  // writePng reports false both for a device that accepts no bytes and for a missing folder.
  EXPECT_FALSE(DiagramExport(lines).writePng("/dev/full", 600, 180));
  EXPECT_FALSE(DiagramExport(lines).writePng(dir + "/fehlt/bild.png", 600, 180));
}

}  // namespace
