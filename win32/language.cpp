/*
 * Picks the German source texts or their English table entries by display language.
 */
#include "win32/language.hpp"

#include <windows.h>

#include "win32/text_table.hpp"

namespace win32 {

bool UserSpeaksGerman() {
    // The primary language leaves out the region, so Austrian and Swiss German count too.
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN;
}

commands::Translate TranslateFor(bool german) {
    if (german) return commands::Untranslated;
    return [](const char* context, const char* text) -> std::string {
        const char* english = EnglishFor(context, text);
        return english != nullptr ? english : text;
    };
}

}  // namespace win32
