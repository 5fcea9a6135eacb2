/*
 * Gives the test programs a private temporary HOME and small helpers below it: folders, reading
 * and writing files, sorted listings, polling and a circuit text. initHome must run before
 * makeTempDir, which builds on the folder it records in g_home. FileSizeLimit lowers the file size
 * limit of the whole process while the object lives, and killedAtFileSize lowers it only in a
 * forked child, where the signal may end the child and not the test.
 */
#include "tests/common/TestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

static std::string g_home;

void initHome() {
  // mkdtemp replaces the six X in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/lumox-test-XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  g_home = dir;
  setenv("HOME", dir, 1);
}

const std::string& homeDir() { return g_home; }

std::string circuitUsing(const std::vector<std::string>& types) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<schaltung name=\"c\" version=\"2\">\n"
      "  <settings type=\"complex\"/>\n  <circuit>\n"
      "    <in name=\"a\" value=\"0\" pinCount=\"1\"/>\n"
      "    <out name=\"y\" pinCount=\"1\"/>\n";
  int i = 0;
  for (const std::string& t : types)
    text += "    <component name=\"e" + std::to_string(i++) + "\" cirid=\"" + t +
            "\" simulate=\"1\" x=\"10\" y=\"10\"/>\n";
  return text + "  </circuit>\n</schaltung>\n";
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process;
  // the old handler is kept for the destructor.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &m_oldAction);
  getrlimit(RLIMIT_FSIZE, &m_old);
  struct rlimit small = m_old;
  small.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &m_old);
  sigaction(SIGXFSZ, &m_oldAction, nullptr);
}

bool killedAtFileSize(rlim_t bytes, const std::function<void()>& work) {
  // Pending output is flushed so the child does not inherit it in its buffers and write it a
  // second time.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The default action terminates the child, even when the parent ignores the signal.
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit small;
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    work();
    // _exit ends the child without running the test process's static destructors or atexit
    // handlers.
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that finished work and exited normally gives false.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

bool waitUntil(const std::function<bool()>& done, int seconds) {
  const gint64 end = g_get_monotonic_time() + gint64(seconds) * G_USEC_PER_SEC;
  while (!done()) {
    // One last check, so a condition met during the final sleep still counts.
    if (g_get_monotonic_time() > end) return done();
    g_usleep(10000);
  }
  return true;
}

std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = g_home + "/" + prefix + "-XXXXXX";
  char* dir = mkdtemp(&tmpl[0]);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  return dir;
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) names.push_back(name);
    g_dir_close(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace testsupport
