// Asks the Zwingel window to end as Windows does when the session ends, for the termination test
// under Wine:
//
//   end_request.exe end-session
//       sends the Zwingel window WM_QUERYENDSESSION and, when it agrees, WM_ENDSESSION, as a
//       logoff does, then ends its process at once, as Windows may once WM_ENDSESSION has
//       returned; exit status 0 when the window agreed, 1 when it refused or none was found
//   end_request.exe end-session-keep
//       the same, but leaves the process to end by itself
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr const wchar_t* kWindowClass = L"Zwingel.MainWindow";
constexpr UINT kAnswerMs = 20000;

int EndSession(bool kill) {
    HWND window = ::FindWindowW(kWindowClass, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "end_request: no Zwingel window\n");
        return 1;
    }
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    DWORD_PTR agreed = 0;
    if (!::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                               kAnswerMs, &agreed) ||
        agreed == FALSE) {
        std::fprintf(stderr, "end_request: the window refused to end the session\n");
        return 1;
    }
    // The window may have gone already, having cleaned up; then this message finds nobody.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kAnswerMs,
                          &ignored);
    if (process != nullptr) {
        if (kill) ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"end-session") == 0) return EndSession(true);
    if (argc == 2 && std::wcscmp(argv[1], L"end-session-keep") == 0) return EndSession(false);
    std::fputs("usage: end_request.exe ctrl-c MS PROGRAM [ARG...] | end-session[-keep]\n", stderr);
    return 2;
}
