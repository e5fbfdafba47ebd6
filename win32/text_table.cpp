#include "win32/text_table.hpp"

#include <cstring>

namespace win32 {

const char* EnglishFor(const char* context, const char* source) {
    // Some eighty entries, looked up a few times per file: a plain search is quick enough.
    for (std::size_t i = 0; i < kEnglishTextCount; ++i) {
        const TextEntry& entry = kEnglishTexts[i];
        if (std::strcmp(entry.source, source) == 0 && std::strcmp(entry.context, context) == 0)
            return entry.translation;
    }
    return nullptr;
}

}  // namespace win32
