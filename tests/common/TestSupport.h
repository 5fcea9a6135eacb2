// Small helpers shared by the test programs.
#pragma once
#include <string>

namespace testsupport {

// The temporary HOME of this test process (made by the test main before GLib reads HOME).
const std::string& homeDir();

// A fresh empty folder below the temporary HOME.
std::string makeTempDir(const std::string& prefix = "t");

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Runs the GTK main loop until no events are pending (GUI tests only).
void pumpEvents();

// Source folder of the test fixtures (tests/).
inline std::string dataDir() { return LUMOX_TEST_DATA; }

}  // namespace testsupport
