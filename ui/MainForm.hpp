// The program's one window: three command buttons, a cancel button, a status line and a progress
// bar. It asks for a file with its open dialog, runs the matching file command, shows the outcome
// in a message box, and is the progress surface both commands report to: it asks the user before
// a command writes over or beside an existing file, and tells a command to stop when the user
// cancels. Everything runs on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;

namespace Ui {
class TGZIPForm;
}

class TGZIPForm : public QWidget, public commands::ProgressSurface {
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
    // Asks the user, in a message box: replace, keep both (naming the new file), or cancel.
    commands::ExistingAnswer AskExisting(const std::string& path, const std::string& free_name,
                                         commands::ExistingAnswer fallback) override;
    // True for a command that was already running when the user cancelled.
    bool CancelRequested() override;

    // Works through `files` one after the other, as if each had been picked in the dialog: a name
    // ending in .gz is decompressed, any other file compressed, each with its status line, bar,
    // questions and message. A word is a path (a relative one counts from the current folder) or
    // a URL; one that names no local file gets a message of its own and the rest go on. Files
    // handed over while a command runs wait until it has ended. Returns at once; the work is done
    // by the event loop.
    void OpenFiles(const QStringList& files);

  public slots:
    // Each command button asks for a file with OpenDialog; when one was chosen it runs its
    // command on the file's full path and shows the outcome in a message box (information or
    // error icon, OK only) naming that path, and on failure a second line saying why. A cancelled
    // dialog does nothing more. A click while a command runs starts the other command inside it,
    // which finishes first.

    // Compress: any file -> file.gz beside it.
    void BitBtnNewClick();
    // Decompress: a .gz file -> the file it holds, beside it.
    void BitBtnOpenClick();
    // Closes the window, which ends the program. While a command runs, the window stays open
    // and live until the outermost command has shown its message, and closes then.
    void BitBtnCloseClick();
    // Stops every command running now (nested ones too) after its current block; each tells in
    // its message that it was cancelled. Esc does the same. Enabled only while a command runs.
    void BitBtnCancelClick();

  protected:
    // Postpones a close that arrives while a command runs; see BitBtnCloseClick.
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window are handled like files named on the command line.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    struct Command;
    // Built anew for each run, in the language installed at the time.
    static Command PackCommand();
    static Command UnpackCommand();
    void RunCommand(const Command& command);
    void RunOn(const Command& command, const QString& path);
    bool ChooseFile(const Command& command, QString& path);
    void ShowOutcome(const Command& command, const QString& path, bool succeeded,
                     const commands::Outcome& outcome);
    void ScheduleQueue();
    void WorkThroughQueue();

    // BitBtnNew, BitBtnOpen, BitBtnClose, BitBtnCancel, ProgressBar and StatusLabel, built from
    // MainForm.ui.
    std::unique_ptr<Ui::TGZIPForm> ui_;
    QFileDialog* OpenDialog;     // owned by the window as its child
    QString lastPath_;           // the last file chosen, offered again by the next dialog
    std::vector<int> running_;   // numbers of the commands running now, innermost last
    int started_ = 0;            // commands started so far; the last one's number
    int cancelledUpTo_ = 0;      // commands numbered up to this one are to stop
    bool closePending_ = false;  // a close arrived while a command ran
    QStringList queue_;          // files handed over and not yet worked on, first first
    bool queueScheduled_ = false;
    bool choosing_ = false;  // the file dialog is open: handed-over files wait for it
};
