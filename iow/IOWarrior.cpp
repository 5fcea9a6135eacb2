#include "iow/IOWarrior.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The driver's info request: read direction, type 0xC0, number 3, 40 bytes.
const unsigned long IOW_GETINFO = _IOR(0xC0, 3, IOWInfo);
static_assert(_IOR(0xC0, 3, IOWInfo) == 0x8028C003UL, "info request number");

typedef std::lock_guard<std::mutex> Lock;

// Progress lines go to standard output (never to the collected error stream, which only the
// main thread may touch).
void say(const std::string& line) { std::cout << line << std::endl; }

IOWarrior::Driver& currentDriver() {
  static IOWarrior::Driver d = IOWarrior::defaultDriver();
  return d;
}

}  // namespace

IOWarrior::Driver IOWarrior::defaultDriver() {
  Driver d;
  d.open = [](const std::string& p) {
    int r;
    do {
      r = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    } while (r < 0 && errno == EINTR);
    return r;
  };
  d.getInfo = [](int f, IOWInfo& i) {
    int r;
    do {
      r = ::ioctl(f, IOW_GETINFO, &i);
    } while (r < 0 && errno == EINTR);
    return r == 0;
  };
  return d;
}

const IOWarrior::Driver& IOWarrior::driver() { return currentDriver(); }

void IOWarrior::setDriver(const Driver& d) { currentDriver() = d; }

IOWarrior::IOWarrior(int number, void* owner_)
    : deviceNumber(number), readTimeout(driver().readTimeout), owner(owner_), access(driver()) {
  std::memset(&info, 0, sizeof(info));
  // Connected first, so it runs before the components' slots and a report that arrives while
  // they run wakes the loop again.
  dispatcher.connect(sigc::mem_fun(*this, &IOWarrior::on_wake));
  openDevice();
  if (isOpen()) {
    outVal = 0;
    WriteSimple(0);
  } else {
    say("IOW: Hardware nicht geöffnet!");
  }
}

IOWarrior::~IOWarrior() {
  bool running;
  {
    Lock lock(mutex);
    running = !stopped;
  }
  if (running)
    stopThread();
  else
    joinEnded();
  Lock lock(mutex);
  closeDescriptors();
}

void IOWarrior::openDevice() {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << access.pathPrefix << deviceNumber;
  path = os.str();
  say("Öffne IO-Warrior unter " + path + " ...");

  Lock lock(mutex);
  fd = access.open ? access.open(path) : -1;
  if (fd < 0) {
    fd = -1;
    say("... fehlgeschlagen.");
    return;
  }
  say("... OK.");
  std::memset(&info, 0, sizeof(info));
  // A report size of 0 or above 8 fits no record: such a device would make the reader spin.
  if (access.getInfo && access.getInfo(fd, info) && info.reportSize >= 1 && info.reportSize <= 8) {
    writeFd = fd;
  } else {
    ::close(fd);
    fd = writeFd = -1;
    say("... fehlgeschlagen.");
  }
}

void IOWarrior::joinEnded() {
  if (thread) {
    thread->join();
    thread = nullptr;
  }
}

void IOWarrior::startThread() {
  {
    Lock lock(mutex);
    if (!stopped) return;
  }
  joinEnded();
  say("IOW: startThread");
  {
    Lock lock(mutex);
    stopped = false;
  }
  try {
    thread = Glib::Threads::Thread::create(sigc::mem_fun(*this, &IOWarrior::run));
  } catch (const Glib::Threads::ThreadError& e) {
    {
      Lock lock(mutex);
      stopped = true;
    }
    thread = nullptr;
    std::cerr << "IOW: Lesethread konnte nicht gestartet werden: " << e.what() << std::endl;
  }
}

void IOWarrior::stopThread() {
  say("IOW: stopThread");
  {
    Lock lock(mutex);
    stopped = true;
  }
  joinEnded();
}

void IOWarrior::run() {
  {
    Lock lock(mutex);
    if (stopped) return;
  }
  // Only this thread changes the descriptors while it runs.
  if (fd >= 0) {
    _IOWKIT56_IO_REPORT record;
    for (;;) {
      {
        Lock lock(mutex);
        if (stopped) break;
      }
      const long got = ReadSimple(&record);
      // End of file or a read error: the board is gone; waiting again would only spin.
      if (got < 0) break;
      if (got == 0) continue;
      unsigned long word = 0;
      for (int i = 7; i >= 0; --i) word = (word << 8) | record.Bytes[i];
      bool wake;
      {
        Lock lock(mutex);
        inVal = word;
        wake = !wakePending;
        wakePending = true;
      }
      // Outside the mutex, and at most one in the pipe: a busy main loop can never block the
      // reader while it holds what the main thread waits for.
      if (wake) dispatcher.emit();
    }
  }
  say("IOW: Thread Ende.");
  Lock lock(mutex);
  closeDescriptors();
  stopped = true;
}

void IOWarrior::on_wake() {
  Lock lock(mutex);
  wakePending = false;
}

void IOWarrior::setOutVal(unsigned long value) {
  outVal = value;
  WriteSimple(value);
}

void IOWarrior::WriteSimple(unsigned long value) {
  char buffer[9];
  buffer[0] = 0;
  buffer[1] = buffer[2] = buffer[3] = static_cast<char>(0xFF);
  buffer[4] = static_cast<char>(~value & 0xFF);
  buffer[5] = buffer[6] = buffer[7] = buffer[8] = static_cast<char>(0xFF);
  IowKitWrite(0, buffer, sizeof(buffer));
}

unsigned long IOWarrior::IowKitWrite(unsigned long, char* buffer, unsigned long length) {
  if (!buffer) return 0;
  // Under the mutex: the reader closes the descriptor when the board goes away.
  Lock lock(mutex);
  if (writeFd < 0) return 0;
  const unsigned long n = info.reportSize;
  unsigned long consumed = 0;
  while (consumed + n + 1 <= length) {
    ssize_t w;
    do {
      w = ::write(writeFd, buffer + consumed + 1, n);
    } while (w < 0 && errno == EINTR);
    if (w < 0 || static_cast<unsigned long>(w) != n) break;
    consumed += n + 1;
  }
  return consumed;
}

long IOWarrior::ReadSimple(_IOWKIT56_IO_REPORT* record) {
  std::memset(record, 0, sizeof(*record));
  return IowKitRead(0, reinterpret_cast<char*>(record), sizeof(*record));
}

long IOWarrior::IowKitRead(unsigned long, char* buffer, unsigned long length) {
  if (!buffer || fd < 0) return 0;
  const unsigned long n = info.reportSize;
  unsigned long filled = 0;
  const long ended = -1;
  while (filled + n + 1 <= length) {
    pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    p.revents = 0;
    const int r = ::poll(&p, 1, static_cast<int>(readTimeout));
    if (r < 0) {
      if (errno == EINTR) continue;
      return filled ? static_cast<long>(filled) : ended;
    }
    if (r == 0) break;  // time-out
    if (!(p.revents & POLLIN)) return filled ? static_cast<long>(filled) : ended;
    buffer[filled] = 0;
    ssize_t got;
    do {
      got = ::read(fd, buffer + filled + 1, n);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return filled ? static_cast<long>(filled) : ended;
    if (static_cast<unsigned long>(got) != n) break;
    filled += n + 1;
  }
  return static_cast<long>(filled);
}

unsigned long IOWarrior::getInVal() {
  Lock lock(mutex);
  return inVal;
}

bool IOWarrior::isOpen() {
  Lock lock(mutex);
  return fd >= 0 && writeFd >= 0;
}

bool IOWarrior::isRunning() {
  Lock lock(mutex);
  return !stopped;
}

void IOWarrior::closeDescriptors() {
  if (writeFd >= 0)
    ::close(writeFd);
  else if (fd >= 0)
    ::close(fd);
  fd = writeFd = -1;
}
