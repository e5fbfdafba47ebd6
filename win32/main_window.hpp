// The program's one window on Windows: the same panel as the Qt window (three command buttons, a
// cancel button, a progress bar and a status line) over the same commands::Batch, which decides
// everything that is not showing or asking. Files picked in the open dialog, dropped on the
// window, named on the command line or handed over by a second launch join one queue that the
// window works through one file after the other; the batch ends with one message.
//
// Design: the work and the window run on one thread. A file's command pumps the window's messages
// after every block (ProcessEvents), so the window stays live; nothing done meanwhile starts a
// command inside it: what a click, drop or second launch brings only joins the queue, and the
// running loop takes it up in its turn. The dialogs are modal: while one is up, the running file
// waits for it, except for the open dialog and the quit question while a file runs: they run on
// a thread of their own and post their answer back, and the file goes on meanwhile.
//
// The class is made in four files: main_window.cpp (the window, its controls and the queue's
// loop), main_window_hand_over.cpp (the open dialog, drops, the command line and a second
// launch's files), main_window_progress.cpp (the progress surface, the taskbar button and the
// notice at a batch's end) and main_window_ending.cpp (the quit question, the session's end).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/batch.hpp"
#include "commands/choices.hpp"
#include "commands/launch_gathering.hpp"
#include "commands/window_texts.hpp"
#include "win32/command_line.hpp"
#include "win32/desktop.hpp"
#include "win32/gdi_handles.hpp"

namespace win32 {

// The window's class name: a second launch finds the running window by it.
constexpr const wchar_t* kWindowClass = L"Zwingel.MainWindow";

// Control numbers, for tests that drive the window.
enum ControlId : int {
    kIdNew = 101,
    kIdOpen = 102,
    kIdClose = 103,
    kIdCancel = IDCANCEL,  // Esc gives the same command
    kIdProgress = 104,
    kIdStatus = 105,
    kIdSpeed = 106,
    kIdBarLabel = 107,  // the bar's name for screen readers; never shown
    kIdSettings = 108,  // the small button that opens the settings dialog
};

// The system menu's entry (Alt+Space) that opens the settings dialog: below 0xF000, where the
// system's own commands are, and a multiple of 16, since Windows uses the lowest four bits.
constexpr UINT kSysSettings = 0x0010;

class MainWindow final : public commands::BatchWindow {
  public:
    MainWindow(HINSTANCE instance, bool german);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window at its designed size for the DPI of its monitor, centred there, and
    // shows it. False when Windows refused.
    bool Create(int show);
    HWND handle() const { return window_; }

    // Keyboard handling of a dialog (Tab, Esc, the buttons' key letters) for `message`; true
    // when it was handled.
    bool HandleDialogKeys(MSG& message);

    // Adds the handed-over words (UTF-8 paths or URLs) to the queue: each by its name, or each
    // checked with `check`, with the stored choices and `choice_options` (--fast and the
    // others) on top for these files alone. Returns at once; the work is done from the message
    // loop.
    void OpenWords(const std::vector<std::string>& words, bool check,
                   const std::vector<std::string>& choice_options = {});
    // When set (the program was started with files), the window closes by itself once its queue
    // is done and the closing message has been seen.
    void SetCloseWhenDone(bool close) { close_when_done_ = close; }

    // The program is asked to end (the session's end, a console's Ctrl+C or close; see
    // platform/termination.hpp): every dialog of the window is closed unanswered (the
    // existing-output question as Abbrechen), the running file stops as a cancel stops it
    // (nothing of it is left), no further file begins, and the window goes without the batch's
    // message or the quit question; the message loop then ends with
    // platform::termination_status(). A second call changes nothing.
    void Terminate();

    // Progress surface.
    void SetStatusText(const std::string& text) override;
    void SetBarMaximum(std::int32_t maximum) override;
    void SetBarPosition(std::int32_t position) override;
    void SetSpeedText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    bool StatusFits(const std::string& status) override;
    void ProcessEvents() override;
    commands::ExistingAnswer AskExistingInBatch(const std::string& path,
                                                const std::string& free_name, bool offer_for_all,
                                                bool& for_all) override;
    bool CancelRequested() override;

    // An open dialog's request and, once it has closed, the files chosen (none when cancelled).
    struct Choosing {
        HWND window;
        commands::Job job;
        commands::OpenDialogTexts texts;
        commands::FolderPickTexts folders;  // offered in the compress dialog
        std::wstring last;
        bool offer_last;
        std::vector<std::wstring> files;
        const commands::FolderPickTexts* folder_pick() const {
            return job == commands::Job::kPack ? &folders : nullptr;
        }
    };

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

    void CreateControls();
    void Layout();
    void LoadPictures();
    void PlaceCancelTip();
    void OnCommand(int id);
    void OpenSettings();
    void OnClose();
    void QuitAnswered(bool quit);
    void OnDrop(HDROP drop);
    bool OnHandOver(const COPYDATASTRUCT& data);
    void Choose(commands::Job job);
    void Chosen(const Choosing& choosing);
    void ScheduleQueue();
    void WorkThroughQueue();
    void SetCancelEnabled(bool enabled);
    bool EndIfTerminating();
    LRESULT OnSessionEnd(UINT message, WPARAM wparam);
    void NameBar();
    void ShowTaskbarProgress();
    void TellDesktopDone();
    HWND FrontWindow() const;

    HINSTANCE instance_;
    commands::Translate translate_;
    commands::WindowCaptions captions_;
    commands::Batch batch_;
    HWND window_ = nullptr;
    HWND new_ = nullptr;
    HWND open_ = nullptr;
    HWND close_ = nullptr;
    HWND cancel_ = nullptr;
    HWND bar_ = nullptr;
    HWND status_ = nullptr;
    HWND speed_ = nullptr;
    HWND settings_ = nullptr;
    HWND tip_ = nullptr;
    HWND focus_before_ = nullptr;  // the control that had the keyboard when the window lost it
    // Freed after the destructor has destroyed the window and with it the controls using them.
    Font font_;
    Icon pictures_[4];
    UINT dpi_ = 96;
    std::int32_t bar_maximum_ = 1;
    std::int32_t bar_position_ = 0;
    TaskbarButton taskbar_;
    UINT taskbar_created_ = 0;  // the shell's registered message; 0 when there is none
    DoneNotice notice_;
    ULONGLONG batch_began_ = 0;  // GetTickCount64 when the batch's first file began; 0 idle
    std::wstring last_path_;     // the file chosen last: the dialog opens in its folder
    bool working_ = false;       // a file's command runs now
    bool choosing_ = false;      // the open dialog is up
    bool in_settings_ = false;   // the settings dialog is up
    // The choices as the user keeps them (registry); files get them unless the command line or
    // a second launch's options add to them.
    commands::Choices stored_;
    bool asking_to_quit_ = false;   // the quit question is up
    bool showing_message_ = false;  // the batch's message is up: new files wait for it
    bool quitting_ = false;         // the user chose to stop and quit
    bool close_when_done_ = false;
    bool queue_scheduled_ = false;  // kRunQueue is posted
    bool terminating_ = false;      // the program is asked to end; see Terminate
    // Launches in a row (Explorer, one per file) join one batch: its summary waits for them.
    commands::LaunchGathering gathering_;
};

}  // namespace win32
