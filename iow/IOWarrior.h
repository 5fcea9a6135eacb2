// One IOWarrior USB I/O board reached through the Linux driver's character device.
#pragma once

#include <glibmm/dispatcher.h>
#include <glibmm/threads.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class IOWComponent;

// The driver's information record as its info request fills it. Only the last field is used.
struct IOWInfo {
  std::uint8_t unused[36];    // maker, product, serial number, revision, speed, power, interface
  std::uint32_t reportSize;   // data bytes of one report of the interface
};
static_assert(sizeof(IOWInfo) == 40, "the driver's info record has 40 bytes");

// One input record: a report-id byte and eight data bytes (port 0 in Bytes[0]).
struct _IOWKIT56_IO_REPORT {
  unsigned char ReportID;
  unsigned char Bytes[8];
};
static_assert(sizeof(_IOWKIT56_IO_REPORT) == 9, "the input record has nine bytes");

class IOWarrior {
 public:
  // How devices are reached. The default talks to the kernel driver; tests put a stand-in board
  // here. Change it only while no device exists.
  struct Driver {
    std::string pathPrefix = "/dev/usb/iowarrior";
    std::function<int(const std::string& path)> open;   // descriptor, or -1
    std::function<bool(int fd, IOWInfo& info)> getInfo; // the driver's info request
    unsigned long readTimeout = 1000;                   // milliseconds
  };
  static Driver defaultDriver();
  static const Driver& driver();
  static void setDriver(const Driver& d);

  IOWarrior(int number, void* owner);
  virtual ~IOWarrior();
  IOWarrior(const IOWarrior&) = delete;
  IOWarrior& operator=(const IOWarrior&) = delete;

  void openDevice();
  void startThread();
  void stopThread();
  void run();

  void setOutVal(unsigned long value);
  void WriteSimple(unsigned long value);
  // Result: buffer bytes consumed, report-id bytes included.
  unsigned long IowKitWrite(unsigned long pipe, char* buffer, unsigned long length);
  // Result: buffer bytes filled, report-id bytes included; 0 on time-out; -1 when the device
  // ended (end of file or a read error) before any report was read.
  long ReadSimple(_IOWKIT56_IO_REPORT* record);
  long IowKitRead(unsigned long pipe, char* buffer, unsigned long length);

  // The input word, read under the mutex.
  unsigned long getInVal();
  // Both descriptors open (the reader closes them when it ends).
  bool isOpen();
  // A reader thread is running (the stop flag is clear).
  bool isRunning();

  Glib::Dispatcher dispatcher;
  std::string path;
  int deviceNumber;
  IOWInfo info;
  int refCount = 0;
  unsigned long readTimeout;
  unsigned long outVal = 0;
  IOWComponent* writer = nullptr;
  void* owner;

 private:
  void on_wake();
  void joinEnded();
  // Closes the device's descriptors; the caller holds the mutex.
  void closeDescriptors();

  Driver access;
  // Guards the stop flag, the input word, the wake-up flag and the descriptors. A pthread mutex,
  // not GLib's futex one, so that the thread sanitizer can check what it guards.
  std::mutex mutex;
  int fd = -1;
  int writeFd = -1;
  Glib::Threads::Thread* thread = nullptr;
  bool stopped = true;
  unsigned long inVal = 0xFFFFFFFFUL;
  // A wake-up sits in the dispatcher's pipe and its slots have not run yet.
  bool wakePending = false;
};
