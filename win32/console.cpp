#include "win32/console.hpp"

#include <windows.h>

#include "platform/wide_path_win.hpp"

namespace win32 {

namespace {

// Attaches to the parent's console once per process; true when attached. Handles that were
// inherited (redirected to a file or pipe) stay as they were.
bool Attach() {
    constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE inherited[3];
    for (int i = 0; i < 3; ++i) inherited[i] = ::GetStdHandle(kStandard[i]);
    const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    for (int i = 0; i < 3; ++i) {
        if (inherited[i] != nullptr && inherited[i] != INVALID_HANDLE_VALUE)
            ::SetStdHandle(kStandard[i], inherited[i]);
    }
    return attached;
}

bool Attached() {
    static const bool attached = Attach();
    return attached;
}

HANDLE OutputHandle(bool error) {
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
    // Started from a console without redirection: the parent's console.
    if (!Attached()) return nullptr;
    static HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    return console != INVALID_HANDLE_VALUE ? console : nullptr;
}

}  // namespace

void JoinConsole() {
    Attached();
}

bool WriteConsoleText(const std::string& text, bool error) {
    HANDLE handle = OutputHandle(error);
    if (handle == nullptr) return false;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 whatever its code page.
        const std::wstring wide = platform::to_wide(text);
        DWORD written = 0;
        return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                               nullptr) != 0;
    }
    // Redirected: the bytes as they are (UTF-8).
    DWORD written = 0;
    return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace win32
