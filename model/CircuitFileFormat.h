// Shared pieces of reading circuit files: the version of a file and the property XML form.
#pragma once

namespace xmlpp {
class Element;
}

// The root's "version": missing or empty counts as 1, text that is no number as 0.
int circuitFileVersion(const xmlpp::Element* root);

// Reads property XML in the form of one file version while it lives (new form from version 2).
class PropertyFormScope {
 public:
  explicit PropertyFormScope(int version);
  ~PropertyFormScope();
  PropertyFormScope(const PropertyFormScope&) = delete;
  PropertyFormScope& operator=(const PropertyFormScope&) = delete;

 private:
  bool m_saved;
};
