#include "win32/single_instance.hpp"

#include "win32/command_line.hpp"
#include "win32/main_window.hpp"

namespace win32 {

namespace {

// "Local\": the user's own session.
constexpr const wchar_t* kMutexName = L"Local\\Zwingel.Window";
constexpr int kWaitSteps = 100;
constexpr DWORD kWaitStep = 100;  // ms: ten seconds in all

}  // namespace

SingleInstance::SingleInstance() {
    mutex_ = ::CreateMutexW(nullptr, FALSE, kMutexName);
    first_ = mutex_ == nullptr || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

bool HandOver(const std::vector<std::wstring>& paths, ULONG_PTR kind) {
    const std::wstring packed = PackHandover(paths);
    for (int step = 0; step < kWaitSteps; ++step) {
        HWND window = ::FindWindowW(kWindowClass, nullptr);
        if (window != nullptr) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            // The running window may come to the front: the user asked for it by this launch.
            ::AllowSetForegroundWindow(process);
            COPYDATASTRUCT data{};
            data.dwData = kind;
            data.cbData = static_cast<DWORD>(packed.size() * sizeof(wchar_t));
            data.lpData = const_cast<wchar_t*>(packed.data());
            DWORD_PTR result = 0;
            if (::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                      SMTO_ABORTIFHUNG, 10000, &result) != 0 &&
                result == TRUE)
                return true;
        }
        ::Sleep(kWaitStep);
    }
    return false;
}

}  // namespace win32
