// "make run" from a fresh clone builds the program and its data folder, and nothing else.
#include <gtest/gtest.h>

#include <glibmm/spawn.h>

#include <sstream>
#include <string>
#include <vector>

TEST(MakeRun, BuildsOnlyTheProgramAndItsData) {
  // Printed, not run: what the rule would do.
  const std::vector<std::string> argv = {"make", "-n", "-C", LUMOX_SOURCE_DIR, "run"};
  std::string out, err;
  int status = -1;
  Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, sigc::slot<void>(), &out, &err, &status);
  ASSERT_EQ(status, 0) << err;
  std::istringstream lines(out);
  std::string line;
  int builds = 0;
  while (std::getline(lines, line)) {
    if (line.find("cmake --build") == std::string::npos) continue;
    ++builds;
    const std::string::size_type targets = line.find(" --target ");
    ASSERT_NE(targets, std::string::npos) << line;
    std::istringstream names(line.substr(targets + 10));
    std::string name;
    while (names >> name) EXPECT_TRUE(name == "lumox" || name == "lumox_data") << line;
  }
  EXPECT_EQ(builds, 1) << out;
}

// The program is started in the folder make was called in, so that ARGS may name a file
// relative to it; it finds its data folder from its own location.
TEST(MakeRun, StartsTheProgramWhereMakeWasCalled) {
  const std::vector<std::string> argv = {"make", "-n", "-C", LUMOX_SOURCE_DIR, "run",
                                         "ARGS=some/file.cir"};
  std::string out, err;
  int status = -1;
  Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, sigc::slot<void>(), &out, &err, &status);
  ASSERT_EQ(status, 0) << err;
  std::istringstream lines(out);
  std::string line, run;
  while (std::getline(lines, line))
    if (line.find("/bin/lumox some/file.cir") != std::string::npos) run = line;
  ASSERT_FALSE(run.empty()) << out;
  EXPECT_EQ(run.find("cd "), std::string::npos) << run;
  EXPECT_NE(run.find(" /"), std::string::npos) << "the program by its full path: " << run;
}
