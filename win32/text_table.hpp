// The English texts of the Win32 window, made at build time from ui/translations/zwingel_en.ts
// (ts_to_table.py), so that both windows read their English from the same file.
#pragma once

#include <cstddef>

namespace win32 {

struct TextEntry {
    const char* context;
    const char* source;       // the German original, UTF-8
    const char* translation;  // English, UTF-8
};

extern const TextEntry kEnglishTexts[];
extern const std::size_t kEnglishTextCount;

// The English of `source` in `context`; nullptr when the table has none.
const char* EnglishFor(const char* context, const char* source);

}  // namespace win32
