// How toolkit-free code speaks the window's language: every text is German (UTF-8, the program's
// own language) and goes through the window's Translate hook with its context.
#pragma once

#include <functional>
#include <string>

namespace commands {

// Looks up `text` (German, UTF-8) of `context` in the window's language; UTF-8 out.
using Translate = std::function<std::string(const char* context, const char* text)>;

// The German original, for windows without a translation and for tests.
std::string Untranslated(const char* context, const char* text);

}  // namespace commands
