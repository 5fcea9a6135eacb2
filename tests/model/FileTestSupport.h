// Shared pieces of the circuit file, editing and copy tests.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "core/App.h"
#include "model/CircuitChild.h"
#include "tests/common/TestSupport.h"

namespace filetest {

// Collects what is written to std::cerr while it lives.
class CerrCapture {
 public:
  CerrCapture() : m_old(std::cerr.rdbuf(m_text.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(m_old); }
  std::string text() const { return m_text.str(); }
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }

 private:
  std::ostringstream m_text;
  std::streambuf* m_old;
};

inline std::string fixture(const std::string& name) {
  return testsupport::dataDir() + "/model/fixtures/" + name;
}

// Sub-circuit files are looked up in the fixtures' "cir" folder; no queue left over.
inline void useFixtureCircuits() {
  App::cir_path = fixture("cir");
  App::missingComponents.clear();
  while (!CircuitChild::getDeque().empty()) CircuitChild::clear_list(CircuitChild::getDeque().front());
  CircuitChild::simtyp = 0;
  CircuitChild::timeoutDelta = 1000000;
}

}  // namespace filetest
