// Free string, file and XML helpers; no state of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glibmm/ustring.h>

#include <libxml/xmlerror.h>

namespace xmlpp {
class DomParser;
class Element;
}

// Removes leading and trailing tabs, line feeds, carriage returns and blanks.
void trim_inplace(std::string& s);

// A name from outside on one line, for a line of the error stream: each line break shows as
// "↵", so it starts no new line there and the name stays recognisable.
std::string oneLineName(const std::string& name);

// True when the folder can be opened for listing.
bool DirectoryExists(const char* path);
// True when the path is a regular file (symbolic links followed).
bool FileExists(const std::string& path);
bool FileNotExists(const std::string& path);
// Opens the file for appending (creating it empty when missing); true when that worked and it is
// a regular file.
bool isFileWritable(const std::string& path);

// Opens path (flags as for open(2); O_CREAT makes a missing file with 0666 less the umask) only
// when it is a regular file, and never waits on a fifo or device to get there. -1 otherwise;
// reason then holds why.
int openRegularFile(const std::string& path, int flags, std::string& reason);
// The whole content of a regular file; false otherwise, with reason. flags adds to O_RDONLY
// (O_NOFOLLOW, say).
bool readRegularFile(const std::string& path, std::string& text, std::string& reason,
                     int flags = 0);
// The whole content of an open file, from its start; false with reason when a read failed.
bool readWholeFile(int fd, std::string& text, std::string& reason);
// Adds text at the end of a regular file, making the file when missing.
bool appendToFile(const std::string& path, const std::string& text, std::string& reason);

// Writes text to a hidden temporary file beside path and renames it over path, so that a failed
// write leaves the old file whole; an existing file keeps its permissions, a symbolic link is
// followed (one that leads nowhere fails). Anything but a regular file there is left alone. A
// success also removes what earlier writes of the same path, killed half way, left behind.
// False when any step failed; reason then holds the text for it.
bool replaceFile(const std::string& path, const std::string& text, std::string& reason);
// Takes the next bytes of a file being written; false once writing failed (the rest is dropped).
typedef std::function<bool(const char* data, size_t size)> FileWrite;
// The same for a text made while it is written, so that it need not be held whole: produce is
// called once and hands its bytes in order to write.
bool replaceFile(const std::string& path, const std::function<void(const FileWrite&)>& produce,
                 std::string& reason);

// Writes text to a new file at path, never over an existing one: written beside it and linked
// to its name once whole. False when any step failed; reason then holds the text (the system's
// "File exists" where a file of that name was there).
bool createFile(const std::string& path, const std::string& text, std::string& reason);

// First child element of that name, or null.
xmlpp::Element* getFirstElement(xmlpp::Element* element, const std::string& name);

// True when the text is a well-formed XML document. Entities are never expanded nor fetched.
bool xmlParseTestMemory(const Glib::ustring& text);

// Sets a parser up for text from outside: never the network, no external DTD or entities, no
// XInclude, no entity expansion.
void makeParserSafe(xmlpp::DomParser& parser);

// Keeps libxml2 from printing parse errors on the process's error output while it lives; the
// parser's exception carries them into the error line.
class QuietXmlErrors {
 public:
  QuietXmlErrors();
  ~QuietXmlErrors();
  QuietXmlErrors(const QuietXmlErrors&) = delete;
  QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

 private:
  static void ignore(void*, const char*, ...) {}
  xmlGenericErrorFunc m_func;
  void* m_context;
};

// Empties out, then appends the pieces between separators; returns the number of fields.
int splitString(std::vector<std::string>& out, const std::string& text, char separator);
