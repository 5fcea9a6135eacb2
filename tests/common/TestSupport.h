// Small helpers shared by the test programs.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The temporary HOME of this test process (made by the test main before GLib reads HOME).
const std::string& homeDir();

// A fresh empty folder below the temporary HOME.
std::string makeTempDir(const std::string& prefix = "t");

std::string readFile(const std::string& path);
// The names in a folder without "." and "..", sorted; empty for a folder that cannot be read.
std::vector<std::string> listDir(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// A circuit file's text: one input, one output and an element of each of the given types.
std::string circuitUsing(const std::vector<std::string>& types);

// Runs the GTK main loop until no events are pending (GUI tests only: defined in GuiSupport.cpp).
void pumpEvents();

// How long a test waits for something that has to come: long enough for a loaded machine. Every
// wait ends as soon as its condition holds.
constexpr int kPatienceSeconds = 60;

// Checks done every few milliseconds, without a main loop, until it holds or the patience is
// used up; whether it holds.
bool waitUntil(const std::function<bool()>& done, int seconds = kPatienceSeconds);

// While it lives, no file of this process may grow beyond the given size: writes past it fail
// with EFBIG, for root too. Output to files (a redirected standard output) fails meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit m_old;
  struct sigaction m_oldAction;
};

// Runs work in a child process in which a file write past bytes kills the process (SIGXFSZ),
// like a save killed half way; true when the child was killed so. The child's standard output
// and error go nowhere.
bool killedAtFileSize(rlim_t bytes, const std::function<void()>& work);

// Source folder of the test fixtures (tests/).
inline std::string dataDir() { return LUMOX_TEST_DATA; }

}  // namespace testsupport
