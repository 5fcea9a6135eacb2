// The device against the stand-in board: opening, report framing, reader thread, wake-up.
#include "iow/IOWarrior.h"

#include "StandInBoard.h"
#include "tests/common/TestSupport.h"

#include <memory>

using standin::Board;
using standin::Bytes;
using standin::StdoutCapture;

namespace {

int owner;

class IOWarriorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Glib::init();
    baseThreads = standin::threadCount();
  }
  void TearDown() override { EXPECT_TRUE(standin::threadsBackTo(baseThreads)); }

  int baseThreads = 0;
};

std::string openedLines() {
  return std::string("Öffne IO-Warrior unter ") + Board::prefix() + "0 ...\n... OK.\n";
}

TEST_F(IOWarriorTest, MissingBoardStaysClosedAndItsReaderEndsAtOnce) {
  Board board;
  board.present = false;
  std::unique_ptr<IOWarrior> dev;
  {
    StdoutCapture out;
    dev.reset(new IOWarrior(0, &owner));
    EXPECT_EQ(std::string("Öffne IO-Warrior unter ") + Board::prefix() +
                  "0 ...\n... fehlgeschlagen.\nIOW: Hardware nicht geöffnet!\n",
              out.text());
  }
  EXPECT_EQ(Board::prefix() + std::string("0"), dev->path);
  EXPECT_FALSE(dev->isOpen());
  EXPECT_EQ(0xFFFFFFFFUL, dev->getInVal());
  EXPECT_EQ(0UL, dev->IowKitWrite(0, const_cast<char*>("\0\1\2\3\4"), 5));

  StdoutCapture out;
  dev->startThread();
  ASSERT_TRUE(standin::pumpUntil([&] { return !dev->isRunning(); }));
  dev.reset();
  // The thread ended by itself: it is joined without a stop line.
  EXPECT_EQ("IOW: startThread\nIOW: Thread Ende.\n", out.text());
}

// The real driver calls against ordinary files: a missing device file, and a file that opens but
// does not answer the info request.
TEST_F(IOWarriorTest, DefaultDriverFailsOnFilesThatAreNoDevice) {
  const std::string dir = testsupport::makeTempDir("iow");
  testsupport::writeFile(dir + "/plain1", "");
  IOWarrior::Driver d = IOWarrior::defaultDriver();
  d.pathPrefix = dir + "/plain";
  IOWarrior::setDriver(d);
  struct Case {
    int number;
    std::string lines;
  } cases[] = {
      {0, "... fehlgeschlagen.\nIOW: Hardware nicht geöffnet!\n"},
      {1, "... OK.\n... fehlgeschlagen.\nIOW: Hardware nicht geöffnet!\n"},
  };
  for (const Case& c : cases) {
    StdoutCapture out;
    IOWarrior dev(c.number, &owner);
    const std::string text = out.text();
    EXPECT_EQ("Öffne IO-Warrior unter " + dir + "/plain" + std::to_string(c.number) + " ...\n" +
                  c.lines,
              text);
    EXPECT_FALSE(dev.isOpen());
  }
  IOWarrior::setDriver(IOWarrior::defaultDriver());
  EXPECT_EQ("/dev/usb/iowarrior", IOWarrior::driver().pathPrefix);
  EXPECT_EQ(1000UL, IOWarrior::driver().readTimeout);
}

TEST_F(IOWarriorTest, RefusedInfoOrUnusableReportSizeCountsAsNotOpened) {
  struct Case {
    std::uint32_t size;
    bool answer;
    bool opened;
  } cases[] = {{4, false, false}, {0, true, false}, {9, true, false}, {64, true, false},
               {1, true, true},    {4, true, true},  {8, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Board board(c.size);
    board.answerInfo = c.answer;
    StdoutCapture out;
    std::unique_ptr<IOWarrior> dev(new IOWarrior(0, &owner));
    const std::string text = out.text();
    EXPECT_EQ(c.opened, dev->isOpen());
    if (c.opened) {
      EXPECT_EQ(openedLines(), text);
      EXPECT_EQ(c.size, dev->info.reportSize);
    } else {
      EXPECT_EQ(openedLines() + "... fehlgeschlagen.\nIOW: Hardware nicht geöffnet!\n", text);
      // The refused descriptor is closed, not leaked.
      EXPECT_TRUE(board.deviceClosed());
    }
  }
}

TEST_F(IOWarriorTest, OutputReportsAreFramedByReportSize) {
  struct Case {
    std::uint32_t size;
    unsigned long value;
    unsigned long consumed;
    std::vector<Bytes> reports;
  } cases[] = {
      {4, 0x01, 5, {{0xFF, 0xFF, 0xFF, 0xFE}}},
      {4, 0x00, 5, {{0xFF, 0xFF, 0xFF, 0xFF}}},
      {4, 0x1A5, 5, {{0xFF, 0xFF, 0xFF, 0x5A}}},  // only the low byte counts
      {8, 0x01, 9, {{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}}},
      {2, 0x01, 9, {{0xFF, 0xFF}, {0xFE, 0xFF}, {0xFF, 0xFF}}},
      {3, 0x01, 8, {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Board board(c.size);
    StdoutCapture out;
    IOWarrior dev(0, &owner);
    // Construction drives port 3 all ones.
    std::vector<Bytes> first = board.drain();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Bytes(c.size, 0xFF), first[0]);

    dev.setOutVal(c.value);
    EXPECT_EQ(c.value, dev.outVal);
    EXPECT_EQ(c.reports, board.drain());

    char buffer[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(c.consumed, dev.IowKitWrite(0, buffer, 9));
    EXPECT_EQ(0UL, dev.IowKitWrite(0, buffer, c.size));  // shorter than one framed report
    EXPECT_EQ(0UL, dev.IowKitWrite(0, nullptr, 9));
    board.drain();
  }
}

TEST_F(IOWarriorTest, ReadTakesWholeReportsIntoTheRecord) {
  Board board(2);
  StdoutCapture out;
  IOWarrior dev(0, &owner);
  board.drain();
  ASSERT_TRUE(board.send({0x11, 0x22}));
  ASSERT_TRUE(board.send({0x33, 0x44}));
  ASSERT_TRUE(board.send({0x55, 0x66}));
  _IOWKIT56_IO_REPORT r;
  EXPECT_EQ(9, dev.ReadSimple(&r));
  const unsigned char expected[9] = {0, 0x11, 0x22, 0, 0x33, 0x44, 0, 0x55, 0x66};
  EXPECT_EQ(0, std::memcmp(expected, &r, 9));

  // One report, then the time-out: only that report's bytes.
  ASSERT_TRUE(board.send({0x77, 0x88}));
  std::memset(&r, 0xAA, sizeof(r));
  EXPECT_EQ(3, dev.ReadSimple(&r));
  const unsigned char partial[9] = {0, 0x77, 0x88, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(partial, &r, 9));

  EXPECT_EQ(0, dev.ReadSimple(&r));  // time-out before the first report
  char small[2];
  EXPECT_EQ(0, dev.IowKitRead(0, small, 2));
  EXPECT_EQ(0, dev.IowKitRead(0, nullptr, 9));
}

TEST_F(IOWarriorTest, ShortReportIsDroppedAndEndOfFileIsReported) {
  Board board(4);
  StdoutCapture out;
  IOWarrior dev(0, &owner);
  ASSERT_TRUE(board.send({0x01, 0x02}));
  _IOWKIT56_IO_REPORT r;
  EXPECT_EQ(0, dev.ReadSimple(&r));
  // A longer message is cut to one report, as the driver does.
  ASSERT_TRUE(board.send({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
  EXPECT_EQ(5, dev.ReadSimple(&r));
  EXPECT_EQ(0x04, r.Bytes[3]);
  EXPECT_EQ(0x00, r.Bytes[4]);
  board.unplug();
  EXPECT_EQ(-1, dev.ReadSimple(&r));
  EXPECT_EQ(-1, dev.ReadSimple(&r));
}

TEST_F(IOWarriorTest, ReaderStoresInputWordAndWakesTheMainLoop) {
  Board board(4);
  StdoutCapture out;
  IOWarrior dev(0, &owner);
  int wakes = 0;
  unsigned long seen = 0;
  dev.dispatcher.connect([&] {
    ++wakes;
    seen = dev.getInVal();
  });
  dev.startThread();
  dev.startThread();  // a running reader is kept
  ASSERT_TRUE(board.send({0xFE, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(standin::pumpUntil([&] { return wakes == 1; }));
  EXPECT_EQ(0xFFFFFFFEUL, seen);
  ASSERT_TRUE(board.send({0x12, 0x34, 0x56, 0x78}));
  ASSERT_TRUE(standin::pumpUntil([&] { return wakes == 2; }));
  EXPECT_EQ(0x78563412UL, seen);
  // A short report stores nothing and wakes nobody.
  ASSERT_TRUE(board.send({0x00}));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  standin::pump();
  EXPECT_EQ(2, wakes);
  EXPECT_EQ(0x78563412UL, dev.getInVal());
  EXPECT_TRUE(dev.isRunning());

  dev.stopThread();
  EXPECT_FALSE(dev.isRunning());
  EXPECT_FALSE(dev.isOpen());
  EXPECT_TRUE(board.deviceClosed());
  EXPECT_EQ(openedLines() + "IOW: startThread\nIOW: stopThread\nIOW: Thread Ende.\n", out.text());
}

// Without the main loop running, the reader must neither block nor flood the loop: one wake-up
// stays pending, later words are still stored, and stopping works.
TEST_F(IOWarriorTest, BusyMainLoopGetsOneWakeUpAndNeverBlocksTheReader) {
  Board board(4);
  StdoutCapture out;
  IOWarrior dev(0, &owner);
  int wakes = 0;
  dev.dispatcher.connect([&] { ++wakes; });
  dev.startThread();
  const int reports = 20000;  // far more than the dispatcher's pipe holds
  for (int i = 1; i <= reports; ++i)
    ASSERT_TRUE(board.send({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0}));
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(standin::kPatienceMs);
  while (dev.getInVal() != static_cast<unsigned long>(reports) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(static_cast<unsigned long>(reports), dev.getInVal());
  standin::pump();
  EXPECT_EQ(1, wakes);
  ASSERT_TRUE(board.send({1, 2, 3, 4}));
  ASSERT_TRUE(standin::pumpUntil([&] { return wakes == 2; }));
  dev.stopThread();
}

TEST_F(IOWarriorTest, UnpluggedBoardEndsTheReaderWithoutWaitingForTheTimeOut) {
  Board board(4, 600000);  // a reader that only looked at its time-out would hang here
  StdoutCapture out;
  std::unique_ptr<IOWarrior> dev(new IOWarrior(0, &owner));
  board.drain();
  dev->startThread();
  ASSERT_TRUE(board.send({0x0F, 0, 0, 0}));
  ASSERT_TRUE(standin::pumpUntil([&] { return dev->getInVal() == 0x0FUL; }));
  board.unplug();
  ASSERT_TRUE(standin::pumpUntil([&] { return !dev->isRunning(); }));
  EXPECT_FALSE(dev->isOpen());
  EXPECT_EQ(0x0FUL, dev->getInVal());  // the last word stays
  dev->setOutVal(1);                   // closed: nothing is written, nothing breaks
  // A new start finds the device closed and ends at once.
  dev->startThread();
  ASSERT_TRUE(standin::pumpUntil([&] { return !dev->isRunning(); }));
  dev.reset();
  EXPECT_EQ(openedLines() + "IOW: startThread\nIOW: Thread Ende.\nIOW: startThread\nIOW: Thread Ende.\n",
            out.text());
}

TEST_F(IOWarriorTest, DestroyingARunningDeviceStopsItsReader) {
  Board board(4, 200);
  StdoutCapture out;
  std::unique_ptr<IOWarrior> dev(new IOWarrior(0, &owner));
  dev->startThread();
  ASSERT_TRUE(board.send({0x01, 0, 0, 0}));  // once it is stored, the reader is in its loop
  ASSERT_TRUE(standin::pumpUntil([&] { return dev->getInVal() == 1UL; }));
  dev.reset();
  EXPECT_TRUE(board.deviceClosed());
  EXPECT_EQ(openedLines() + "IOW: startThread\nIOW: stopThread\nIOW: Thread Ende.\n", out.text());
}

// Start, stop, unplug and destruction in every order: no thread stays, no descriptor leaks.
TEST_F(IOWarriorTest, StressStartStopUnplugLeavesNoThread) {
  int wakes = 0;
  for (int i = 0; i < 40; ++i) {
    Board board(4, 5);
    StdoutCapture out;
    std::unique_ptr<IOWarrior> dev(new IOWarrior(0, &owner));
    dev->dispatcher.connect([&] { ++wakes; });
    dev->startThread();
    board.send({static_cast<std::uint8_t>(i), 0, 0, 0});
    if (i % 2) standin::pump();
    switch (i % 5) {
      case 0:
        dev->stopThread();
        dev->startThread();
        break;
      case 1:
        board.unplug();
        break;
      case 2:
        dev->stopThread();
        break;
      case 3:
        board.unplug();
        dev->startThread();
        dev->setOutVal(3);
        break;
      default:
        dev->setOutVal(static_cast<unsigned long>(i));
        break;
    }
    dev.reset();
    out.text();
    EXPECT_TRUE(board.deviceClosed(200)) << i;
    EXPECT_TRUE(standin::threadsBackTo(baseThreads)) << i;
  }
  standin::pump();  // wake-ups left by deleted devices are dropped
}

}  // namespace
