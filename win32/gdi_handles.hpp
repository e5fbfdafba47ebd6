// Owners for the window's GDI and icon handles: each frees its handle on every path out.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace win32 {

struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};
struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};

using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
using Icon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

}  // namespace win32
