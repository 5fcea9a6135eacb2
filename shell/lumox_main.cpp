// The program's entry: collects the error stream for the whole run, then starts and ends.
#include <iostream>

#include "core/App.h"

int main(int argc, char** argv) {
  std::streambuf* oldErr = std::cerr.rdbuf(App::err_os.rdbuf());
  App::init(argc, argv);
  App::end();
  // Echoes whatever error text nobody has shown yet.
  App::getErrString(true);
  std::cerr.rdbuf(oldErr);
  return 0;
}
