// The text form in which copied elements travel through the desktop clipboard: one XML
// document whose root holds a circuit body.
#pragma once

#include <string>

class CircuitContainer;

class ClipboardText {
 public:
  ClipboardText() = delete;

  enum ReadResult {
    READ_OK = 0,
    READ_NOT_XML = 1,  // the text is not a well-formed XML document
    READ_NO_ROOT = 2,
  };

  // The root element of the written form.
  static const char rootName[];

  // The formatted document with the body of clip (pins, elements, connections) under the root.
  static std::string write(CircuitContainer& clip);

  // Reads the body under the root of any well-formed document into target, properties in the
  // older property form. The text comes from other programs: entities are never expanded and
  // nothing is fetched (no DTD, no XInclude, no network).
  static ReadResult read(const std::string& text, CircuitContainer& target);
};
