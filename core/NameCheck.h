// The check for names that become part of a file path (component types, projects, tabs, ...).
#pragma once

#include <string>

// True for a plain name: not empty, no "/", no NUL and not beginning with ".".
// Such a name stays inside the folder it is joined to and never names a hidden file.
bool isPlainName(const std::string& name);
