// The program's one window: three command buttons, a status line and a progress bar. It asks
// for a file with its open dialog, runs the matching file command, shows the outcome in a message
// box, and is the progress surface both commands report to. Everything runs on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "commands/progress_surface.hpp"

class QCloseEvent;
class QFileDialog;

namespace Ui {
class TGZIPForm;
}

class TGZIPForm : public QWidget, public commands::ProgressSurface {
    Q_OBJECT

  public:
    // Builds the window from its designer file, fixed at its designed size and centred on the
    // screen it will appear on. Not shown yet.
    explicit TGZIPForm(QWidget* parent = nullptr);
    ~TGZIPForm() override;

    // Progress surface: the status line's text, the bar's maximum and value, and the
    // application's event pump. A maximum below 1 is raised to 1 (the bar would otherwise turn
    // into a busy indicator), and a value outside the bar's range is pinned to its nearer end
    // (the bar would otherwise ignore it).
    void SetStatusText(const std::string& text) override;
    void SetBarMaximum(std::int32_t maximum) override;
    void SetBarPosition(std::int32_t position) override;
    void ProcessEvents() override;

  public slots:
    // Each command button asks for a file with OpenDialog; when one was chosen it runs its
    // command on the file's full path and shows the outcome in a message box (information or
    // error icon, OK only) naming that path. A cancelled dialog does nothing more. A click while
    // a command runs starts the other command inside it, which finishes first.

    // Compress: any file -> file.gz beside it.
    void BitBtnNewClick();
    // Decompress: a .gz file -> the file it holds, beside it.
    void BitBtnOpenClick();
    // Closes the window, which ends the program. While a command runs, the window stays open
    // and live until the outermost command has shown its message, and closes then.
    void BitBtnCloseClick();

  protected:
    // Postpones a close that arrives while a command runs; see BitBtnCloseClick.
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Command;
    void RunCommand(const Command& command);
    bool ChooseFile(const Command& command, QString& path);
    void ShowOutcome(const Command& command, const QString& path, bool succeeded);

    // BitBtnNew, BitBtnOpen, BitBtnClose, ProgressBar and StatusLabel, built from MainForm.ui.
    std::unique_ptr<Ui::TGZIPForm> ui_;
    QFileDialog* OpenDialog;     // owned by the window as its child
    QString lastPath_;           // the last file chosen, offered again by the next dialog
    int commandDepth_ = 0;       // commands running now: nested clicks stack up
    bool closePending_ = false;  // a close arrived while commandDepth_ > 0
};
