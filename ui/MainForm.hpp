// The program's one window: three command buttons, a cancel button, a status line and a progress
// bar. Files (and folders, which become FOLDER.tar.gz) picked in its open dialog, dropped on it,
// named on the command line or handed over by a second launch join one queue (commands::Batch,
// which decides everything that is not showing or asking) that the window works through one file
// after the other; the batch ends with one message. The window is the surface the batch reports to
// and asks through.
//
// Design: everything runs on the GUI thread. A file's command processes the window's events
// after every block, so the window stays live; nothing a click does while a command runs starts
// a command inside it: picked or dropped files only join the queue, and the open dialog is then
// opened with open(), whose events the running command's loop serves, so the running file goes
// on while the user chooses. Only the existing-output question and the batch's closing message
// wait for an answer, and both come when the work itself waits for the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "commands/batch.hpp"
#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class DesktopBus;
class QDialog;
class QFileDialog;

namespace Ui {
class TGZIPForm;
}

class TGZIPForm : public QWidget, public commands::BatchWindow {
    Q_OBJECT

  public:
    // Builds the window from its designer file, fixed at its designed size and centred on the
    // screen it will appear on. Not shown yet. Its texts are those of the translation installed
    // when it is built.
    explicit TGZIPForm(QWidget* parent = nullptr);
    ~TGZIPForm() override;

    // Progress surface: the status line's text (a command's status line is shown in the window's
    // language), the bar's maximum and value, and the application's event pump. A maximum below 1
    // is raised to 1 (the bar would otherwise turn into a busy indicator), and a value outside the
    // bar's range is pinned to its nearer end (the bar would otherwise ignore it).
    void SetStatusText(const std::string& text) override;
    void SetBarMaximum(std::int32_t maximum) override;
    void SetBarPosition(std::int32_t position) override;
    void ProcessEvents() override;
    // The speed and time left under the status line, the window's title (which the launcher
    // entry's progress follows), and whether a status fits the status line's width.
    void SetSpeedText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    bool StatusFits(const std::string& status) override;
    // Asks the user, in a message box: replace, keep both (naming the new file), or cancel, with a
    // tick box "for all further files" when more files follow.
    commands::ExistingAnswer AskExistingInBatch(const std::string& path,
                                                const std::string& free_name, bool offer_for_all,
                                                bool& for_all) override;
    // True once the user cancelled the running batch.
    bool CancelRequested() override;

    // Adds `files` to the queue: a gzip file is decompressed (a tarball to its folder, see
    // Choices::tarball_folder), any other file compressed, a folder packed into FOLDER.tar.gz;
    // with `check`, each is checked instead. A word is a path (a relative one counts from the
    // current folder) or a URL; one that names no local file fails in its turn with a reason of
    // its own and the rest go on. Returns at once; the work is done by the event loop, after the
    // running file when one runs.
    // `options` are the command line's choice words (--fast, --best, --trash, --background) of
    // the launch that named the files: they hold for these files, on top of the window's choices.
    void OpenFiles(const QStringList& files, bool check = false, const QStringList& options = {});

    // The choice words of the program's own command line: they hold for every file of this run,
    // on top of the kept choices, and are never kept.
    void SetRunOptions(const QStringList& options);
    // The choices files queued now get: the kept ones with this run's options on top.
    commands::Choices RunChoices() const;

    // When set (the program was started with files), the window closes by itself once its queue
    // is done and the closing message has been seen.
    void SetCloseWhenDone(bool close) { closeWhenDone_ = close; }

    // The program is asked to end (SIGTERM, SIGHUP, SIGINT; see platform/termination.hpp): every
    // box and dialog that waits for the user goes as if answered with Abbrechen, the running file
    // stops as a cancel stops it (nothing of it is left), no further file begins, and the event
    // loop ends with platform::termination_status(), without the batch's message and without the
    // quit question. A second call changes nothing.
    void Terminate();

  public slots:
    // Each command button asks for files with OpenDialog (several at once); the chosen files join
    // the queue with that button's command. While a file runs, the dialog opens without stopping
    // it and what is chosen waits its turn. A cancelled dialog adds nothing.

    // Compress: any file -> file.gz beside it. Its dialog's second file type picks a folder
    // instead -> FOLDER.tar.gz beside it.
    void BitBtnNewClick();
    // Decompress: a .gz file -> the file it holds, beside it.
    void BitBtnOpenClick();
    // Closes the window, which ends the program. While work runs, asks first whether to stop it
    // and quit; stopping cancels as BitBtnCancelClick does and closes once the file has stopped.
    void BitBtnCloseClick();
    // Stops the running file after its current block and every file after it; the closing message
    // says which were done, which stopped, which not started. Esc does the same. Enabled only
    // while work runs.
    void BitBtnCancelClick();
    // Opens the settings dialog (also Ctrl+,), modal but without stopping a running file; OK
    // keeps its choices for the user and for the files queued from then on.
    void SettingsClick();

  protected:
    // A close while work runs asks first; see BitBtnCloseClick.
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window join the queue like files named on the command line.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void Choose(commands::Job job);
    void DialogClosed(commands::Job job, int result);
    void ScheduleQueue();
    void WorkThroughQueue();
    void TellDesktopBatchEnded();
    void ShowBatchMessage();
    // Shows `box` until it is answered: modal and with the keyboard when the user is at Zwingel,
    // otherwise without taking the focus (see commands::ArrivalFor).
    void RunBox(QDialog& box);
    void AskToQuit();
    void QuitAnswered(bool quit);
    bool EndIfTerminating();
    void SettingsClosed(int result);

    // BitBtnNew, BitBtnOpen, BitBtnClose, BitBtnCancel, SettingsButton, ProgressBar, StatusLabel
    // and SpeedLabel,
    // built from MainForm.ui.
    std::unique_ptr<Ui::TGZIPForm> ui_;
    QFileDialog* OpenDialog;    // owned by the window as its child
    QString lastPath_;          // the last file chosen, offered again by the next dialog
    QStringList chosen_;        // what the open dialog gave when it was accepted
    bool pickFolders_ = false;  // the compress dialog picks folders (its second file type)
    QString reopenIn_;  // the desktop's dialog closes to open again for the other kind, here
    QString startIn_;   // where the dialog opened again starts
    commands::Batch batch_;
    commands::Choices kept_;                    // the user's choices as kept, read at start
    QStringList runOptions_;                    // see SetRunOptions
    class SettingsDialog* settings_ = nullptr;  // while the settings dialog is up
    DesktopBus* desktop_;                       // owned by the window as its child
    bool working_ = false;                      // a file's command runs now
    bool choosing_ = false;        // the open dialog is up: the batch's message waits for it
    bool askingToQuit_ = false;    // the quit question is up: so does the message
    bool showingMessage_ = false;  // the batch's message is up: new files wait for it
    bool quitting_ = false;        // the user chose to stop and quit
    bool closeWhenDone_ = false;   // see SetCloseWhenDone
    bool queueScheduled_ = false;  // WorkThroughQueue is posted to the event loop
    bool toldDesktop_ = false;     // the desktop has heard of the latest batch's end
    bool terminating_ = false;     // the program is asked to end; see Terminate
    bool boxWaits_ = false;        // a box waits unfocused for the user; see RunBox
};
