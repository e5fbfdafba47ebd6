#include "ui/MainForm.hpp"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include "commands/pack.hpp"
#include "commands/unpack.hpp"
#include "ui_MainForm.h"

namespace {

// The window is laid out in fixed pixels, so its font is fixed in pixels too, whatever the
// desktop's font size: 11 px of the desktop's own family fills the 13-pixel status line without
// cutting descenders and keeps every caption inside its button.
constexpr int kFontPixelSize = 11;

// Not the platform's own dialog: ours looks the same everywhere and tests can drive it. The
// file-type box shows each filter's own text, not the pattern behind it (see NameFilter).
constexpr QFileDialog::Options kDialogOptions =
    QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;

// What a user sees in the file-type box, and the pattern that really selects the files. "*.*"
// would hide names without a dot here, so "all files" is matched with "*".
QString NameFilter(const QString& shown, const QString& pattern) {
    // With HideNameFilterDetails the dialog shows the text before the last parenthesis only.
    return shown + QStringLiteral(" (") + pattern + QStringLiteral(")");
}

}  // namespace

struct TGZIPForm::Command {
    QString filterText;
    QString filterPattern;
    bool (*run)(const std::string& path, commands::ProgressSurface& surface);
    QString succeeded;  // %1 is the path the command was given
    QString failed;
};

TGZIPForm::TGZIPForm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TGZIPForm>()), OpenDialog(nullptr) {
    ui_->setupUi(this);

    QFont windowFont = font();
    windowFont.setPixelSize(kFontPixelSize);
    setFont(windowFont);

    // A close button but no minimise or maximise: the window is a small fixed panel.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Options first: they make the dialog build its own widgets, which the texts below go into.
    OpenDialog->setOptions(kDialogOptions);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setWindowTitle(QStringLiteral("Öffnen"));
    OpenDialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    OpenDialog->setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    OpenDialog->setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    OpenDialog->setLabelText(QFileDialog::Accept, QStringLiteral("Ö&ffnen"));
    OpenDialog->setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));

    connect(ui_->BitBtnNew, &QPushButton::clicked, this, &TGZIPForm::BitBtnNewClick);
    connect(ui_->BitBtnOpen, &QPushButton::clicked, this, &TGZIPForm::BitBtnOpenClick);
    connect(ui_->BitBtnClose, &QPushButton::clicked, this, &TGZIPForm::BitBtnCloseClick);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }
}

TGZIPForm::~TGZIPForm() = default;

void TGZIPForm::SetStatusText(const std::string& text) {
    ui_->StatusLabel->setText(QString::fromLocal8Bit(text.data(), std::ssize(text)));
}

void TGZIPForm::SetBarMaximum(std::int32_t maximum) {
    ui_->ProgressBar->setMaximum(std::max(maximum, std::int32_t{1}));
}

void TGZIPForm::SetBarPosition(std::int32_t position) {
    const QProgressBar& bar = *ui_->ProgressBar;
    ui_->ProgressBar->setValue(std::clamp(position, bar.minimum(), bar.maximum()));
}

void TGZIPForm::ProcessEvents() {
    QApplication::processEvents();
}

void TGZIPForm::BitBtnNewClick() {
    static const Command pack{
        QStringLiteral("Alle Dateien (*.*)"),
        QStringLiteral("*"),
        &commands::PackFile,
        QStringLiteral("Datei %1 erfolreich komprimiert."),
        QStringLiteral("Datei %1 konnte nicht komprimiert werden"),
    };
    RunCommand(pack);
}

void TGZIPForm::BitBtnOpenClick() {
    static const Command unpack{
        QStringLiteral("GZIP-Dateien (*.gz)"),
        QStringLiteral("*.gz"),
        &commands::UnpackFile,
        QStringLiteral("Datei %1 erfolreich dekomprimiert."),
        QStringLiteral("Datei %1 konnte nicht dekomprimiert werden."),
    };
    RunCommand(unpack);
}

void TGZIPForm::BitBtnCloseClick() {
    close();
}

void TGZIPForm::closeEvent(QCloseEvent* event) {
    // Ending the program under a running command would drop its output half-written and its
    // message unseen; the outermost command closes the window when it returns.
    if (commandDepth_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TGZIPForm::RunCommand(const Command& command) {
    // Kept here, not read back from the dialog: a command started during this one reuses the
    // dialog, and the message must still name this command's own file.
    QString path;
    if (!ChooseFile(command, path)) return;

    ++commandDepth_;
    const bool succeeded = command.run(QFile::encodeName(path).toStdString(), *this);
    ShowOutcome(command, path, succeeded);
    --commandDepth_;

    if (commandDepth_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

bool TGZIPForm::ChooseFile(const Command& command, QString& path) {
    OpenDialog->setOptions(kDialogOptions);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setNameFilter(NameFilter(command.filterText, command.filterPattern));
    if (!lastPath_.isEmpty()) OpenDialog->selectFile(lastPath_);

    if (OpenDialog->exec() != QDialog::Accepted) return false;
    const QStringList chosen = OpenDialog->selectedFiles();
    if (chosen.isEmpty()) return false;
    path = chosen.first();
    lastPath_ = path;
    return true;
}

void TGZIPForm::ShowOutcome(const Command& command, const QString& path, bool succeeded) {
    QMessageBox box(
        succeeded ? QMessageBox::Information : QMessageBox::Critical, QStringLiteral("Zwingel"),
        (succeeded ? command.succeeded : command.failed).arg(path), QMessageBox::Ok, this);
    // A file name may contain '<' or '&'; it must be shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
