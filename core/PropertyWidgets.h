// Editors of property values: shared look-up of labels and help texts.
#pragma once

#include <string>
#include <utility>

#include "core/Complex2.h"

// Label and help text of a key; a key without an entry stands for itself in both.
std::pair<std::string, std::string> lookupUiText(const UiTextMap& uiText, const std::string& key);
