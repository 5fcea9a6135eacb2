// Reports exceptions that would otherwise end the program: those leaving the main-window phase
// of the start-up and those thrown inside signal handlers.
#pragma once

#include <string>

class ExceptionReport {
 public:
  ExceptionReport() = delete;

  // The text of the exception being handled; call only inside a catch block.
  static std::string currentText();
  // Writes "Exception: " and the text of the exception being handled to standard output.
  static void reportCurrent();
  // Makes the toolkit report exceptions from signal handlers this way; the handler that threw
  // is abandoned and the main loop goes on.
  static void install();
};
