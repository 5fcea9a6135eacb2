/*
 * Turns the exception currently being handled into text and prints it. install registers
 * reportCurrent once with glibmm, which hands it exceptions that escape signal handlers.
 */
#include "shell/ExceptionReport.h"

#include <exception>
#include <iostream>

#include <glibmm/exception.h>
#include <glibmm/exceptionhandler.h>

std::string ExceptionReport::currentText() {
  try {
    // Rethrows the active exception so it can be sorted by type. This is valid only while an
    // exception is being handled.
    throw;
  } catch (const Glib::Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "";
  } catch (...) {
    return "unbekannte Ausnahme";
  }
}

void ExceptionReport::reportCurrent() {
  const std::string text = currentText();
  std::cout << "Exception: " << text << std::endl;
}

void ExceptionReport::install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Glib::add_exception_handler(sigc::ptr_fun(&ExceptionReport::reportCurrent));
}
