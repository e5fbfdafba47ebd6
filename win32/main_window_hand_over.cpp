// How files reach MainWindow's queue: the open dialog, a drop on the window, the command line
// and a second launch's hand-over.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/wide_path_win.hpp"
#include "win32/command_line.hpp"
#include "win32/dialogs.hpp"
#include "win32/full_path.hpp"
#include "win32/main_window.hpp"
#include "win32/main_window_messages.hpp"
#include "win32/stored_choices.hpp"

namespace win32 {

namespace {

using platform::to_utf8;
using platform::to_wide;

// The open dialog on a thread of its own, while a file runs.
DWORD WINAPI ChooseThread(void* parameter) {
    std::unique_ptr<MainWindow::Choosing> choosing(static_cast<MainWindow::Choosing*>(parameter));
    // The file dialog is a COM object, used in this thread's own apartment.
    const bool com =
        SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    choosing->files = ChooseFiles(choosing->window, choosing->texts, choosing->last,
                                  choosing->offer_last, choosing->folder_pick());
    if (com) ::CoUninitialize();
    // Unless the window has gone, it takes the request over.
    if (::PostMessageW(choosing->window, kFilesChosen, 0, reinterpret_cast<LPARAM>(choosing.get())))
        choosing.release();
    return 0;
}

// The full path of a file named on a command line or dropped; relative names count from the
// current folder, which a second launch does not share with the running window.
std::string FullPath(const std::string& path) {
    return to_utf8(win32::FullPath(to_wide(path)));
}
}  // namespace

void MainWindow::OnDrop(HDROP drop) {
    std::vector<std::string> words;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT got = ::DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(got);
        if (!path.empty()) words.push_back(to_utf8(path));
    }
    ::DragFinish(drop);
    OpenWords(words, false);
}

bool MainWindow::OnHandOver(const COPYDATASTRUCT& data) {
    HandOverRequest request;
    if (!ReadHandOverKind(data.dwData, request)) return false;
    const std::vector<std::wstring> paths =
        UnpackHandover(static_cast<const wchar_t*>(data.lpData), data.cbData / sizeof(wchar_t));
    std::vector<std::string> words;
    for (const std::wstring& path : paths) words.push_back(to_utf8(path));
    OpenWords(words, request.check, request.choice_options);
    // A launch without files (the Start menu) only asks for the window. What comes forward is
    // what the user answers next: a box of the window while one is up, never the window behind
    // it, which the box disables.
    if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
    ::SetForegroundWindow(FrontWindow());
    return true;
}

namespace {

struct OwnedSearch {
    HWND owner;
    HWND tip;
    HWND found = nullptr;
};

// The first (topmost) visible window of the owner's that takes input: one of its boxes.
BOOL CALLBACK FindOwnedBox(HWND candidate, LPARAM search_value) {
    auto* search = reinterpret_cast<OwnedSearch*>(search_value);
    if (candidate == search->tip || ::GetWindow(candidate, GW_OWNER) != search->owner ||
        !::IsWindowVisible(candidate) || !::IsWindowEnabled(candidate))
        return TRUE;
    search->found = candidate;
    return FALSE;
}

}  // namespace

HWND MainWindow::FrontWindow() const {
    // The window's topmost box, and that box's own box in turn (one opened over a dialog).
    OwnedSearch search{window_, tip_};
    HWND front = window_;
    for (int depth = 0; depth < 4; ++depth) {
        search.owner = front;
        search.found = nullptr;
        ::EnumWindows(FindOwnedBox, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) break;
        front = search.found;
    }
    return front;
}

void MainWindow::OpenWords(const std::vector<std::string>& words, bool check,
                           const std::vector<std::string>& choice_options) {
    // Launches in a row join one batch (see WorkThroughQueue).
    if (!words.empty()) gathering_.Arrived(static_cast<std::int64_t>(::GetTickCount64()));
    // The options hold for these files alone; the next ones get the stored choices again.
    batch_.SetChoices(WithOptions(stored_, choice_options));
    for (const std::string& word : words) {
        const commands::HandedOver handed = commands::ReadHandedOver(word, check);
        if (handed.local)
            batch_.Add(FullPath(handed.path), handed.job);
        else
            batch_.AddForeign(word);
    }
    batch_.SetChoices(stored_);
    ScheduleQueue();
}

void MainWindow::Choose(commands::Job job) {
    if (choosing_) return;
    choosing_ = true;
    auto choosing =
        std::make_unique<Choosing>(Choosing{window_,
                                            job,
                                            commands::OpenDialogFor(job, translate_),
                                            commands::FolderPickFor(translate_),
                                            last_path_,
                                            commands::OpenDialogShows(job, to_utf8(last_path_)),
                                            {}});
    if (working_) {
        // While a file runs, the dialog has a thread of its own, so that the file goes on while
        // the user chooses.
        HANDLE thread = ::CreateThread(nullptr, 0, ChooseThread, choosing.get(), 0, nullptr);
        if (thread != nullptr) {
            choosing.release();  // the thread's now; it comes back with kFilesChosen
            ::CloseHandle(thread);
            return;
        }
    }
    choosing->files = ChooseFiles(window_, choosing->texts, choosing->last, choosing->offer_last,
                                  choosing->folder_pick());
    Chosen(*choosing);
}

void MainWindow::Chosen(const Choosing& choosing) {
    choosing_ = false;
    if (EndIfTerminating()) return;
    for (const std::wstring& file : choosing.files) batch_.Add(to_utf8(file), choosing.job);
    if (!choosing.files.empty()) last_path_ = choosing.files.back();
    // Idle, the chosen files start now; while a file runs they wait for it.
    if (!working_) WorkThroughQueue();
}
}  // namespace win32
