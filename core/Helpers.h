// Free string, file and XML helpers; no state of their own.
#pragma once

#include <string>
#include <vector>

#include <glibmm/ustring.h>

namespace xmlpp {
class Element;
}

// Removes leading and trailing tabs, line feeds, carriage returns and blanks.
void trim_inplace(std::string& s);

// True when the folder can be opened for listing.
bool DirectoryExists(const char* path);
// True when the path is a regular file (symbolic links followed).
bool FileExists(const std::string& path);
bool FileNotExists(const std::string& path);
// Opens the file for appending (creating it empty when missing); true when that worked.
bool isFileWritable(const std::string& path);

// First child element of that name, or null.
xmlpp::Element* getFirstElement(xmlpp::Element* element, const std::string& name);

// True when the text is a well-formed XML document. Entities are never expanded nor fetched.
bool xmlParseTestMemory(const Glib::ustring& text);

// Empties out, then appends the pieces between separators; returns the number of fields.
int splitString(std::vector<std::string>& out, const std::string& text, char separator);
