// The device registry: sharing by owner, reference counts, deletion with the last user.
#include "iow/IOWFactory.h"
#include "iow/IOWarrior.h"

#include "StandInBoard.h"

using standin::Board;
using standin::StdoutCapture;

namespace {

// Only the addresses are used, as two different owner keys.
int circuitA;
int circuitB;

class IOWFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Glib::init();
    baseThreads = standin::threadCount();
  }
  void TearDown() override {
    EXPECT_TRUE(IOWFactory::m_IOWs.empty());
    EXPECT_TRUE(standin::threadsBackTo(baseThreads));
  }
  int baseThreads = 0;
};

TEST_F(IOWFactoryTest, OneDevicePerNumberSharedByItsOwnerOnly) {
  Board board;
  StdoutCapture out;
  // The first request opens the device, registers it and gives it a count of one.
  IOWarrior* first = IOWFactory::getDevice(0, &circuitA);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(1, first->refCount);
  EXPECT_EQ(&circuitA, first->owner);
  EXPECT_TRUE(first->isOpen());

  EXPECT_EQ(first, IOWFactory::getDevice(0, &circuitA));
  EXPECT_EQ(2, first->refCount);
  EXPECT_EQ(1, board.opens);  // shared, not opened again

  // Another owner is refused while the device is held, and the count does not change.
  EXPECT_EQ(nullptr, IOWFactory::getDevice(0, &circuitB));
  EXPECT_EQ(2, first->refCount);
  ASSERT_EQ(1u, IOWFactory::m_IOWs.size());

  first->startThread();
  IOWFactory::unregisterDevice(0);
  EXPECT_EQ(1, first->refCount);
  // While one reference remains, the reader keeps running and the board stays open.
  EXPECT_FALSE(board.deviceClosed(50));
  IOWFactory::unregisterDevice(0);  // the last reference deletes it and stops its reader
  EXPECT_TRUE(IOWFactory::m_IOWs.empty());
  EXPECT_TRUE(board.deviceClosed());
  IOWFactory::unregisterDevice(0);  // nothing registered: nothing happens

  // Free again: another circuit gets it now.
  IOWarrior* other = IOWFactory::getDevice(0, &circuitB);
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(&circuitB, other->owner);
  IOWFactory::unregisterDevice(0);
}

TEST_F(IOWFactoryTest, FailedDeviceStaysRegisteredAndIsNotOpenedAgain) {
  Board board;
  board.present = false;
  StdoutCapture out;
  // A device that failed to open is still registered and returned.
  IOWarrior* dev = IOWFactory::getDevice(0, &circuitA);
  ASSERT_NE(nullptr, dev);
  EXPECT_FALSE(dev->isOpen());
  board.present = true;
  // Later requests return the same object without a new open, even once the board is present, so
  // it stays closed. Two requests need two unregister calls.
  EXPECT_EQ(dev, IOWFactory::getDevice(0, &circuitA));
  EXPECT_EQ(1, board.opens);
  EXPECT_FALSE(dev->isOpen());
  IOWFactory::unregisterDevice(0);
  IOWFactory::unregisterDevice(0);
}

TEST_F(IOWFactoryTest, ReleaseKeepsTheOrderOfTheOtherDevices) {
  IOWarrior::Driver d;
  d.pathPrefix = "/stand-in/none";
  // No device opens, yet each number is still registered for its owner.
  d.open = [](const std::string&) { return -1; };
  IOWarrior::setDriver(d);
  StdoutCapture out;
  IOWarrior* a = IOWFactory::getDevice(3, &circuitA);
  IOWarrior* b = IOWFactory::getDevice(1, &circuitA);
  IOWarrior* c = IOWFactory::getDevice(2, &circuitB);
  IOWFactory::unregisterDevice(1);
  // Removing the middle entry keeps the other two in the order they were registered.
  EXPECT_EQ((std::vector<IOWarrior*>{a, c}), IOWFactory::m_IOWs);
  (void)b;
  IOWFactory::unregisterDevice(3);
  IOWFactory::unregisterDevice(2);
  IOWarrior::setDriver(IOWarrior::defaultDriver());
}

}  // namespace
