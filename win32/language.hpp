// The window's language: German where the user's Windows display language is German, English
// everywhere else.
#pragma once

#include <string>

#include "commands/batch.hpp"

namespace win32 {

// The user's display language is German (any region).
bool UserSpeaksGerman();

// Texts in German as written (`german`) or in English from the table; a text the table lacks
// stays German.
commands::Translate TranslateFor(bool german);

}  // namespace win32
