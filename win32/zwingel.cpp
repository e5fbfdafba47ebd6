// Program start on Windows: the window and its message loop until the window closes. Files named
// on the command line (as Explorer passes them) are worked through in the window; when the user's
// window is already open, they go to its queue and this launch ends; a launch without files then
// brings that window forward. --help, --version, --test
// and an unknown option are answered on the console without a window.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "commands/batch.hpp"
#include "commands/check.hpp"
#include "commands/choices.hpp"
#include "commands/window_texts.hpp"
#include "platform/arguments.hpp"
#include "platform/termination.hpp"
#include "platform/wide_path_win.hpp"
#include "win32/command_line.hpp"
#include "win32/console.hpp"
#include "win32/full_path.hpp"
#include "win32/language.hpp"
#include "win32/main_window.hpp"
#include "win32/single_instance.hpp"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& text, const commands::Translate& translate) {
    win32::WriteConsoleText(text + commands::HelpText(translate), true);
    return kExitUsage;
}

// Checks every file on the console: one line each; 0 when all are in order. Of the choices only
// the background matters to a check: it reads with fewer workers at the lowest priority.
int CheckOnConsole(const std::vector<std::string>& files, bool background,
                   const commands::Translate& translate) {
    if (files.empty()) return UsageError(commands::TestNeedsFileText(translate), translate);
    const commands::WorkPriority priority(background);
    const unsigned workers = commands::ReaderWorkers(background);
    // In the console from the start, so that its Ctrl+C and close reach this program during the
    // first file too.
    win32::JoinConsole();
    bool all = true;
    bool written = true;
    for (const std::string& word : files) {
        const std::string path = commands::ReadHandedOver(word, true).path;
        commands::SilentSurface surface;
        commands::Outcome outcome;
        const bool intact = commands::CheckFile(path, surface, outcome, workers);
        // Stopped half-way by a request to end: no verdict for it, and the rest stay unchecked.
        if (!intact && outcome.reason == commands::Reason::kCancelled)
            return platform::termination_status();
        all = all && intact;
        written = win32::WriteConsoleText(
                      commands::TestLine(path, intact, outcome, translate) + "\n", false) &&
                  written;
    }
    return written && all ? kExitDone : kExitFailed;
}

// A word as the running window is to get it: a plain path made full, since relative names count
// from this launch's folder, which the running window does not share; a URL as it is.
std::wstring ForHandOver(const std::string& word) {
    const std::wstring wide = platform::to_wide(word);
    const commands::HandedOver handed = commands::ReadHandedOver(word, false);
    if (!handed.local || handed.path != word) return wide;
    return win32::FullPath(wide);
}

// COM for the file dialog, the taskbar button and the accessibility annotations, on this
// thread, for the program's life.
class ComApartment {
  public:
    ComApartment()
        : ok_(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (ok_) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool ok_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // A console's Ctrl+C or close stops the running file as a cancel does; the session's end
    // reaches the window as WM_QUERYENDSESSION and does the same there.
    platform::catch_termination();
    const bool german = win32::UserSpeaksGerman();
    const commands::Translate translate = win32::TranslateFor(german);
    // The damaged mark in file names speaks the messages' language.
    commands::SetNameLanguage(translate);
    std::vector<std::string> words = platform::utf8_arguments(0, nullptr);
    if (!words.empty()) words.erase(words.begin());
    const win32::CommandLine line = win32::ParseCommandLine(words);

    if (!line.unknown_option.empty())
        return UsageError(commands::UnknownOptionText(line.unknown_option, translate), translate);
    if (line.help)
        return win32::WriteConsoleText(commands::HelpText(translate), false) ? kExitDone
                                                                             : kExitFailed;
    if (line.version)
        return win32::WriteConsoleText("zwingel " ZWINGEL_VERSION "\n", false) ? kExitDone
                                                                               : kExitFailed;
    if (line.test) {
        const commands::Choices choices = win32::WithOptions({}, line.choice_options);
        return CheckOnConsole(line.files, choices.background, translate);
    }

    const ULONG_PTR kind = win32::HandOverKind(line.test_in_window, line.choice_options);
    win32::SingleInstance instance_lock;
    // A launch without files (the Start menu) hands over nothing: the running window comes
    // forward instead of a second one.
    if (!instance_lock.First()) {
        std::vector<std::wstring> paths;
        for (const std::string& file : line.files) paths.push_back(ForHandOver(file));
        if (instance_lock.HandOver(paths, kind)) return kExitDone;
    }

    ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);

    win32::MainWindow window(instance, german);
    if (!window.Create(show)) return kExitFailed;
    // Started for files (by Explorer, say), the window goes once they are done; started empty,
    // it stays for the user.
    window.SetCloseWhenDone(!line.files.empty());
    window.OpenWords(line.files, line.test_in_window, line.choice_options);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!window.HandleDialogKeys(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
