#include "ui/MainForm.hpp"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QUrl>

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

const QString kPlaceholder = QStringLiteral("%1");

// What a user sees in the file-type box, and the pattern that really selects the files. "*.*"
// would hide names without a dot here, so "all files" is matched with "*".
QString NameFilter(const QString& shown, const QString& pattern) {
    // With HideNameFilterDetails the dialog shows the text before the last parenthesis only.
    return shown + QStringLiteral(" (") + pattern + QStringLiteral(")");
}

QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), std::ssize(text));
}

// A text of the commands in the window's language, with `path` for its "%1".
QString Translated(const char* context, const char* text, const QString& path) {
    const QString translated = QCoreApplication::translate(context, text);
    return translated.contains(kPlaceholder) ? translated.arg(path) : translated;
}

// The commands' status lines come as German text with a path inside. Shown in the window's
// language, they are rebuilt from their template; any other text is shown as it is.
QString StatusInWindowLanguage(const QString& text) {
    for (const char* status : {commands::PackStatusTemplate(), commands::UnpackStatusTemplate()}) {
        const QString german = QString::fromUtf8(status);
        const qsizetype at = german.indexOf(kPlaceholder);
        const QString before = german.left(at);
        const QString after = german.mid(at + kPlaceholder.size());
        if (text.size() >= before.size() + after.size() && text.startsWith(before) &&
            text.endsWith(after)) {
            const QString path =
                text.mid(before.size(), text.size() - before.size() - after.size());
            return Translated("Status", status, path);
        }
    }
    return text;
}

// The local path a handed-over word names: a path as it is (made absolute), a file: URL as its
// path; empty for a URL of any other kind, which names nothing on this machine.
QString LocalPath(const QString& word) {
    static const QRegularExpression kUrl(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const bool url = kUrl.match(word).hasMatch() && word.contains(QLatin1String(":/"));
    if (!url) return QFileInfo(word).absoluteFilePath();
    const QUrl parsed(word);
    return parsed.isLocalFile() ? parsed.toLocalFile() : QString();
}

// The second line of a failure message: why, and what was left where.
QString ReasonLine(const commands::Outcome& outcome) {
    const QString output = QFile::decodeName(outcome.output.c_str());
    QString line = Translated("Reason", commands::ReasonTemplate(outcome.reason), output);
    const QString leftover =
        Translated("Reason", commands::LeftoverTemplate(outcome.leftover), output);
    if (!line.isEmpty() && !leftover.isEmpty()) line += QLatin1Char(' ');
    return line + leftover;
}

}  // namespace

struct TGZIPForm::Command {
    QString filterText;
    QString filterPattern;
    bool (*run)(const std::string& path, commands::ProgressSurface& surface,
                commands::Outcome& outcome);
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
    OpenDialog->setWindowTitle(tr("Öffnen"));
    OpenDialog->setLabelText(QFileDialog::LookIn, tr("Suchen in:"));
    OpenDialog->setLabelText(QFileDialog::FileName, tr("Dateiname:"));
    OpenDialog->setLabelText(QFileDialog::FileType, tr("Dateityp:"));
    OpenDialog->setLabelText(QFileDialog::Accept, tr("Ö&ffnen"));
    OpenDialog->setLabelText(QFileDialog::Reject, tr("Abbrechen"));

    connect(ui_->BitBtnNew, &QPushButton::clicked, this, &TGZIPForm::BitBtnNewClick);
    connect(ui_->BitBtnOpen, &QPushButton::clicked, this, &TGZIPForm::BitBtnOpenClick);
    connect(ui_->BitBtnClose, &QPushButton::clicked, this, &TGZIPForm::BitBtnCloseClick);
    connect(ui_->BitBtnCancel, &QPushButton::clicked, this, &TGZIPForm::BitBtnCancelClick);
    setAcceptDrops(true);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TGZIPForm::BitBtnCancelClick);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }
}

TGZIPForm::~TGZIPForm() = default;

void TGZIPForm::SetStatusText(const std::string& text) {
    ui_->StatusLabel->setText(StatusInWindowLanguage(FromLocal(text)));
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

commands::ExistingAnswer TGZIPForm::AskExisting(const std::string& path,
                                                const std::string& free_name,
                                                commands::ExistingAnswer) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zwingel"),
                    tr("Die Datei %1 gibt es schon.").arg(FromLocal(path)), QMessageBox::NoButton,
                    this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(tr("„Ersetzen“ legt die neue Datei an ihre Stelle, sobald sie fertig "
                              "ist. „Beide behalten“ speichert die neue Datei als %1.")
                               .arg(QFileInfo(FromLocal(free_name)).fileName()));
    QPushButton* replace = box.addButton(tr("&Ersetzen"), QMessageBox::AcceptRole);
    QPushButton* keepBoth = box.addButton(tr("&Beide behalten"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(tr("Abbrechen"), QMessageBox::RejectRole);
    replace->setObjectName(QStringLiteral("Replace"));
    keepBoth->setObjectName(QStringLiteral("KeepBoth"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    // The answer that loses nothing is the one Enter gives.
    box.setDefaultButton(keepBoth);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == replace) return commands::ExistingAnswer::kReplace;
    if (box.clickedButton() == keepBoth) return commands::ExistingAnswer::kKeepBoth;
    return commands::ExistingAnswer::kCancel;
}

bool TGZIPForm::CancelRequested() {
    return !running_.empty() && running_.back() <= cancelledUpTo_;
}

TGZIPForm::Command TGZIPForm::PackCommand() {
    return {
        tr("Alle Dateien (*.*)"),
        QStringLiteral("*"),
        [](const std::string& path, commands::ProgressSurface& surface,
           commands::Outcome& outcome) { return commands::PackFile(path, surface, outcome); },
        tr("Datei %1 erfolgreich komprimiert."),
        tr("Datei %1 konnte nicht komprimiert werden."),
    };
}

TGZIPForm::Command TGZIPForm::UnpackCommand() {
    return {
        tr("GZIP-Dateien (*.gz)"),
        QStringLiteral("*.gz"),
        [](const std::string& path, commands::ProgressSurface& surface,
           commands::Outcome& outcome) { return commands::UnpackFile(path, surface, outcome); },
        tr("Datei %1 erfolgreich dekomprimiert."),
        tr("Datei %1 konnte nicht dekomprimiert werden."),
    };
}

void TGZIPForm::BitBtnNewClick() {
    RunCommand(PackCommand());
}

void TGZIPForm::BitBtnOpenClick() {
    RunCommand(UnpackCommand());
}

void TGZIPForm::BitBtnCloseClick() {
    close();
}

void TGZIPForm::BitBtnCancelClick() {
    // Commands started after this click, from the same batch of events, are not meant.
    if (!running_.empty()) cancelledUpTo_ = started_;
}

void TGZIPForm::OpenFiles(const QStringList& files) {
    queue_ << files;
    ScheduleQueue();
}

void TGZIPForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TGZIPForm::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    OpenFiles(files);
}

void TGZIPForm::ScheduleQueue() {
    if (queueScheduled_ || queue_.isEmpty()) return;
    queueScheduled_ = true;
    // From the event loop, never from inside the caller: a drop is delivered while a command
    // processes events, and must not start a command there.
    QTimer::singleShot(0, this, &TGZIPForm::WorkThroughQueue);
}

void TGZIPForm::WorkThroughQueue() {
    queueScheduled_ = false;
    // A running command takes the queue up again when it ends; a closing window drops it.
    if (!running_.empty() || choosing_ || closePending_ || queue_.isEmpty()) return;
    const QString word = queue_.takeFirst();
    const QString path = LocalPath(word);
    if (path.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Zwingel"),
                        tr("%1 ist keine Datei auf diesem Rechner. Zwingel bearbeitet nur lokale "
                           "Dateien.")
                            .arg(word),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } else {
        lastPath_ = path;
        RunOn(path.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? UnpackCommand()
                                                                       : PackCommand(),
              path);
    }
    ScheduleQueue();
}

void TGZIPForm::closeEvent(QCloseEvent* event) {
    // Ending the program under a running command would drop its output half-written and its
    // message unseen; the outermost command closes the window when it returns.
    if (!running_.empty()) {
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
    RunOn(command, path);
}

void TGZIPForm::RunOn(const Command& command, const QString& path) {
    running_.push_back(++started_);
    ui_->BitBtnCancel->setEnabled(true);
    commands::Outcome outcome;
    const bool succeeded = command.run(QFile::encodeName(path).toStdString(), *this, outcome);
    ShowOutcome(command, path, succeeded, outcome);
    running_.pop_back();
    ui_->BitBtnCancel->setEnabled(!running_.empty());

    if (running_.empty() && closePending_) {
        closePending_ = false;
        queue_.clear();
        close();
    }
    if (running_.empty()) ScheduleQueue();
}

bool TGZIPForm::ChooseFile(const Command& command, QString& path) {
    OpenDialog->setOptions(kDialogOptions);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setNameFilter(NameFilter(command.filterText, command.filterPattern));
    if (!lastPath_.isEmpty()) OpenDialog->selectFile(lastPath_);

    choosing_ = true;
    const int answer = OpenDialog->exec();
    choosing_ = false;
    if (answer != QDialog::Accepted) {
        ScheduleQueue();  // files handed over meanwhile go on now
        return false;
    }
    const QStringList chosen = OpenDialog->selectedFiles();
    if (chosen.isEmpty()) return false;
    path = chosen.first();
    lastPath_ = path;
    return true;
}

void TGZIPForm::ShowOutcome(const Command& command, const QString& path, bool succeeded,
                            const commands::Outcome& outcome) {
    QString text = (succeeded ? command.succeeded : command.failed).arg(path);
    if (!succeeded) {
        const QString reason = ReasonLine(outcome);
        if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    }
    QMessageBox box(succeeded ? QMessageBox::Information : QMessageBox::Critical,
                    QStringLiteral("Zwingel"), text, QMessageBox::Ok, this);
    // A file name may contain '<' or '&'; it must be shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
