#include "win32/single_instance.hpp"

#include "win32/command_line.hpp"
#include "win32/main_window.hpp"

namespace win32 {

namespace {

// "Local\": the user's own session.
constexpr const wchar_t* kMutexName = L"Local\\Zwingel.Window";
constexpr int kWaitSteps = 100;
constexpr DWORD kWaitStep = 100;  // ms: ten seconds in all

bool Send(HWND window, const std::wstring& packed, ULONG_PTR kind) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // The running window may come to the front: the user asked for it by this launch.
    ::AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{};
    data.dwData = kind;
    data.cbData = static_cast<DWORD>(packed.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(packed.data());
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_ABORTIFHUNG, 10000, &result) != 0 &&
           result == TRUE;
}

}  // namespace

SingleInstance::SingleInstance() {
    // Owned from the start: a later launch that can take it knows the owner has ended.
    mutex_ = ::CreateMutexW(nullptr, TRUE, kMutexName);
    owner_ = mutex_ == nullptr || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
    if (mutex_ == nullptr) return;
    if (owner_) ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
}

bool SingleInstance::HandOver(const std::vector<std::wstring>& paths, ULONG_PTR kind) {
    if (owner_) return false;
    const std::wstring packed = PackHandover(paths);
    for (int step = 0; step < kWaitSteps; ++step) {
        HWND window = ::FindWindowW(kWindowClass, nullptr);
        if (window != nullptr && Send(window, packed, kind)) return true;
        // No window yet: the first launch is still starting, or it has ended (then the mutex
        // is free, or abandoned, and this launch takes the window over).
        const DWORD waited = ::WaitForSingleObject(mutex_, kWaitStep);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            owner_ = true;
            return false;
        }
    }
    return false;
}

}  // namespace win32
