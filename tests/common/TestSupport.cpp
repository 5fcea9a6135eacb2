#include "tests/common/TestSupport.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

static std::string g_home;

void initHome() {
  char tmpl[] = "/tmp/lumox-test-XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  g_home = dir;
  setenv("HOME", dir, 1);
}

const std::string& homeDir() { return g_home; }

std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = g_home + "/" + prefix + "-XXXXXX";
  char* dir = mkdtemp(&tmpl[0]);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  return dir;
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

void pumpEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace testsupport
