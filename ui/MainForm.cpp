#include "ui/MainForm.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include "commands/desktop_notice.hpp"
#include "commands/pack.hpp"
#include "commands/text_layout.hpp"
#include "commands/unpack.hpp"
#include "commands/window_texts.hpp"
#include "platform/termination.hpp"
#include "ui/DesktopBus.hpp"
#include "ui/SettingsDialog.hpp"
#include "ui/SummaryBox.hpp"
#include "ui_MainForm.h"

namespace {

// The window is laid out in fixed pixels, so its font is fixed in pixels too, whatever the
// desktop's font size: 11 px of the desktop's own family fills the 13-pixel status line without
// cutting descenders and keeps every caption inside its button.
constexpr int kFontPixelSize = 11;

// The desktop's own file dialog (through the XDG portal or the desktop's platform theme) where
// Qt has one, with the desktop's places, icons and columns; Qt's widget dialog elsewhere, and
// whenever ZWINGEL_FILE_DIALOG=qt asks for it (the tests drive that one). The file-type box shows
// each filter's own text, not the pattern behind it (see NameFilter).
QFileDialog::Options DialogOptions() {
    QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
    if (qEnvironmentVariable("ZWINGEL_FILE_DIALOG") == QLatin1String("qt"))
        options |= QFileDialog::DontUseNativeDialog;
    return options;
}

// Qt's own dialog gives its size, type and date columns fixed widths that cut a German size
// ("10,…KiB") or type short: they take the width of what they show, the name the rest. The
// desktop's dialog lays out its own columns.
void FitColumns(QFileDialog& dialog) {
    if (!dialog.testOption(QFileDialog::DontUseNativeDialog)) return;
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details == nullptr) return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Room for the name beside the three columns.
    dialog.resize(std::max(dialog.width(), dialog.fontMetrics().averageCharWidth() * 130),
                  dialog.height());
}

// Qt's widget dialog as a pick of files (the first of `types`) or of folders (the second); it
// changes while open. Qt replaces the file-type box by its own "Directories" for a folder pick,
// so both types go back in.
void ShowPickKind(QFileDialog& dialog, bool folders, const QStringList& types,
                  const QString& folderAccept) {
    dialog.setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    dialog.setNameFilters(types);
    dialog.selectNameFilter(types[folders ? 1 : 0]);
    if (!dialog.testOption(QFileDialog::DontUseNativeDialog)) return;
    dialog.setLabelText(
        QFileDialog::Accept,
        folders ? folderAccept : QCoreApplication::translate("TGZIPForm", "Ö&ffnen"));
    dialog.setLabelText(QFileDialog::FileName,
                        folders ? QCoreApplication::translate("TGZIPForm", "Ordner:")
                                : QCoreApplication::translate("TGZIPForm", "Dateiname:"));
}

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

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), std::ssize(text));
}

// The batch's texts in the window's language.
std::string TranslateForBatch(const char* context, const char* text) {
    return QCoreApplication::translate(context, text).toStdString();
}

// Widths of UTF-8 text in `metrics`' font, for the line breaking of the commands.
commands::Measure MeasureIn(const QFontMetrics& metrics) {
    return [metrics](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), std::ssize(text)));
    };
}

// Qt's message box wraps its text itself once the text is wider than half the screen (at most
// 500 px), at any space or hyphen, also inside a file name. Lines broken here are narrower than
// that less the icon's column, so that the box shows them as they are.
int MessageLineWidth(const QMessageBox& box) {
    const QScreen* screen = box.screen();
    const int half = screen != nullptr ? screen->availableGeometry().width() / 2 : 500;
    const int icon = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    return std::max(std::min(half, 500) - icon - 64, 120);
}

QFontMetrics MessageMetrics(const QMessageBox& box) {
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    return QFontMetrics(label != nullptr ? label->font() : box.font());
}

// `text` broken into the lines `box` shows, its file names whole.
std::string BrokenForBox(const QMessageBox& box, const std::string& text,
                         const std::vector<std::string>& names) {
    return commands::BrokenText(text, MessageLineWidth(box), names, MeasureIn(MessageMetrics(box)));
}

}  // namespace

TGZIPForm::TGZIPForm(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TGZIPForm>()),
      OpenDialog(nullptr),
      batch_(TranslateForBatch),
      desktop_(new DesktopBus(this)) {
    ui_->setupUi(this);
    // A file name (and a stored name inside a tarball) may contain '<' or '&': shown as it is.
    ui_->StatusLabel->setTextFormat(Qt::PlainText);

    QFont windowFont = font();
    windowFont.setPixelSize(kFontPixelSize);
    setFont(windowFont);

    // Close and minimise (to tuck the window away during a long job), but no maximise: the
    // window is a small fixed panel.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    connect(ui_->BitBtnNew, &QPushButton::clicked, this, &TGZIPForm::BitBtnNewClick);
    connect(ui_->BitBtnOpen, &QPushButton::clicked, this, &TGZIPForm::BitBtnOpenClick);
    connect(ui_->BitBtnClose, &QPushButton::clicked, this, &TGZIPForm::BitBtnCloseClick);
    connect(ui_->BitBtnCancel, &QPushButton::clicked, this, &TGZIPForm::BitBtnCancelClick);
    const commands::SettingsTexts settings = commands::SettingsDialogTexts(TranslateForBatch);
    ui_->SettingsButton->setToolTip(FromUtf8(settings.open));
    ui_->SettingsButton->setAccessibleName(FromUtf8(settings.open));
    connect(ui_->SettingsButton, &QToolButton::clicked, this, &TGZIPForm::SettingsClick);
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settingsKey, &QShortcut::activated, this, &TGZIPForm::SettingsClick);
    kept_ = LoadChoices();
    batch_.SetChoices(kept_);
    setAcceptDrops(true);
    // Looking at any window of ours again ends the launcher entry's call for attention.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) desktop_->SetUrgent(false);
            });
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

void TGZIPForm::SetSpeedText(const std::string& text) {
    ui_->SpeedLabel->setText(FromUtf8(text));
}

void TGZIPForm::SetTitle(const std::string& title) {
    setWindowTitle(FromUtf8(title));
    const QProgressBar& bar = *ui_->ProgressBar;
    desktop_->SetProgress(commands::TaskbarFor(batch_, bar.value(), bar.maximum()));
}

bool TGZIPForm::StatusFits(const std::string& status) {
    const QLabel& label = *ui_->StatusLabel;
    const QString shown = StatusInWindowLanguage(FromLocal(status));
    return label.fontMetrics().horizontalAdvance(shown) <= label.contentsRect().width();
}

void TGZIPForm::ProcessEvents() {
    QApplication::processEvents();
}

commands::ExistingAnswer TGZIPForm::AskExistingInBatch(const std::string& path,
                                                       const std::string& free_name,
                                                       bool offer_for_all, bool& for_all) {
    const commands::ExistingQuestion texts =
        commands::AskExistingTexts(path, free_name, TranslateForBatch);
    QMessageBox box(QMessageBox::Question, FromUtf8(texts.title), QString(), QMessageBox::NoButton,
                    this);
    box.setTextFormat(Qt::PlainText);
    // Broken into lines here, so that a file name never breaks in its middle; the text as one
    // line per sentence stays at hand for whoever reads the box. One label for both parts: the
    // box gives a second label a narrower width of its own, which would break the lines again.
    box.setText(FromUtf8(BrokenForBox(box, texts.text, texts.names) + "\n\n" +
                         BrokenForBox(box, texts.details, texts.names)));
    box.setProperty("unbrokenText", FromUtf8(texts.text));
    box.setProperty("unbrokenInformativeText", FromUtf8(texts.details));
    // A folder in the way is never replaced: no button offers it.
    QPushButton* replace = texts.offer_replace
                               ? box.addButton(FromUtf8(texts.replace), QMessageBox::AcceptRole)
                               : nullptr;
    QPushButton* keepBoth = box.addButton(FromUtf8(texts.keep_both), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(FromUtf8(texts.cancel), QMessageBox::RejectRole);
    if (replace != nullptr) replace->setObjectName(QStringLiteral("Replace"));
    keepBoth->setObjectName(QStringLiteral("KeepBoth"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    if (offer_for_all) {
        auto* all = new QCheckBox(FromUtf8(texts.for_all));
        all->setObjectName(QStringLiteral("ForAll"));
        box.setCheckBox(all);
    }
    // The answer that loses nothing is the one Enter gives.
    box.setDefaultButton(keepBoth);
    box.setEscapeButton(cancel);
    RunBox(box);
    for_all = box.checkBox() != nullptr && box.checkBox()->isChecked();
    if (replace != nullptr && box.clickedButton() == replace)
        return commands::ExistingAnswer::kReplace;
    if (box.clickedButton() == keepBoth) return commands::ExistingAnswer::kKeepBoth;
    return commands::ExistingAnswer::kCancel;
}

bool TGZIPForm::CancelRequested() {
    return batch_.CancelRequested();
}

void TGZIPForm::BitBtnOpenClick() {
    Choose(commands::Job::kUnpack);
}

void TGZIPForm::BitBtnCloseClick() {
    close();
}

void TGZIPForm::BitBtnCancelClick() {
    batch_.Cancel();
}

void TGZIPForm::SetRunOptions(const QStringList& options) {
    runOptions_ = options;
    batch_.SetChoices(RunChoices());
}

commands::Choices TGZIPForm::RunChoices() const {
    return WithOptions(kept_, runOptions_);
}

void TGZIPForm::SettingsClick() {
    if (settings_ != nullptr || terminating_ || boxWaits_) return;
    settings_ = new SettingsDialog(kept_, this);
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    settings_->setWindowModality(Qt::ApplicationModal);
    connect(settings_, &QDialog::finished, this, &TGZIPForm::SettingsClosed);
    settings_->show();
}

void TGZIPForm::SettingsClosed(int result) {
    if (result == QDialog::Accepted) {
        kept_ = settings_->Chosen();
        SaveChoices(kept_);
        batch_.SetChoices(RunChoices());
    }
    settings_ = nullptr;
}

void TGZIPForm::OpenFiles(const QStringList& files, bool check, const QStringList& options) {
    // The launch's options hold for its own files only; the files after them get the window's.
    batch_.SetChoices(WithOptions(RunChoices(), options));
    for (const QString& word : files) {
        const commands::HandedOver handed = commands::ReadHandedOver(word.toStdString(), check);
        const QString path = handed.local ? LocalPath(word) : QString();
        if (path.isEmpty()) {
            batch_.AddForeign(word.toStdString());
        } else {
            const std::string local = QFile::encodeName(path).toStdString();
            batch_.Add(local, check ? commands::Job::kTest : commands::JobFor(local));
        }
    }
    batch_.SetChoices(RunChoices());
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

void TGZIPForm::BitBtnNewClick() {
    // Files first, as always; a folder is one choice of the file type away.
    if (!choosing_) pickFolders_ = false;
    Choose(commands::Job::kPack);
}

void TGZIPForm::Choose(commands::Job job) {
    if (choosing_) return;
    // A fresh dialog each time: the widget dialog would keep the name typed last time in its name
    // box, whatever this dialog's filter shows.
    if (OpenDialog != nullptr) OpenDialog->deleteLater();
    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Options first: they make the dialog build its own widgets, which the texts below go into.
    OpenDialog->setOptions(DialogOptions());
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog->setLabelText(QFileDialog::LookIn, tr("Suchen in:"));
    OpenDialog->setLabelText(QFileDialog::FileName, tr("Dateiname:"));
    OpenDialog->setLabelText(QFileDialog::FileType, tr("Dateityp:"));
    // The desktop's own dialog (GTK, the portal) shows an '&' as it is; it gets no label of ours
    // and shows its own "Öffnen" in the desktop's language.
    if (OpenDialog->testOption(QFileDialog::DontUseNativeDialog))
        OpenDialog->setLabelText(QFileDialog::Accept, tr("Ö&ffnen"));
    OpenDialog->setLabelText(QFileDialog::Reject, tr("Abbrechen"));
    FitColumns(*OpenDialog);
    const commands::OpenDialogTexts texts = commands::OpenDialogFor(job, TranslateForBatch);
    OpenDialog->setWindowTitle(FromUtf8(texts.title));
    const QString files =
        NameFilter(FromUtf8(texts.filter_name), FromUtf8(commands::PatternList(texts, " ")));
    OpenDialog->setNameFilter(files);
    if (job == commands::Job::kPack) {
        // Folders are picked through a second file type: a dialog picks either files or folders.
        const commands::FolderPickTexts folderTexts = commands::FolderPickFor(TranslateForBatch);
        const QStringList types = {
            files, NameFilter(FromUtf8(folderTexts.filter_name), QStringLiteral("*"))};
        ShowPickKind(*OpenDialog, pickFolders_, types, FromUtf8(folderTexts.accept));
        connect(OpenDialog, &QFileDialog::filterSelected, this,
                [this, types, folderTexts](const QString& shown) {
                    // The desktop's dialog also says "no type" as it closes; and one that is
                    // closing to open again has had its say.
                    if (shown.isEmpty() || !reopenIn_.isEmpty()) return;
                    // The dialog gives the type as shown (without its pattern, see NameFilter)
                    // or whole.
                    const QString folderType = FromUtf8(folderTexts.filter_name);
                    const bool folders = shown == types[1] || shown == folderType;
                    if (folders == pickFolders_) return;
                    pickFolders_ = folders;
                    if (OpenDialog->testOption(QFileDialog::DontUseNativeDialog)) {
                        ShowPickKind(*OpenDialog, folders, types, FromUtf8(folderTexts.accept));
                        return;
                    }
                    // The desktop's dialog keeps what it picks while it is open: it opens again
                    // for the other kind, in the same folder.
                    reopenIn_ = OpenDialog->directory().absolutePath();
                    OpenDialog->reject();
                });
    }
    // The folder last used, and the file chosen last where this dialog's filter shows it: a name
    // the list does not show would be opened all the same by a hasty Enter.
    // After a restart only the folder is known, kept with the choices.
    if (!startIn_.isEmpty()) {
        OpenDialog->setDirectory(startIn_);
        startIn_.clear();
    } else if (!lastPath_.isEmpty()) {
        const QFileInfo last(lastPath_);
        OpenDialog->setDirectory(last.absolutePath());
        // A folder chosen last is offered again only where folders are picked.
        if (commands::OpenDialogShows(job, QFile::encodeName(lastPath_).toStdString()) &&
            last.isDir() == pickFolders_)
            OpenDialog->selectFile(last.fileName());
    } else if (const QString folder = LoadLastFolder(); !folder.isEmpty()) {
        OpenDialog->setDirectory(folder);
    }
    // The files as the dialog gives them when it is accepted, in that order: asked afterwards, its
    // list may have sorted what was typed.
    chosen_.clear();
    connect(OpenDialog, &QFileDialog::filesSelected, this,
            [this](const QStringList& files) { chosen_ = files; });
    choosing_ = true;
    if (working_) {
        // The running command's event processing serves the dialog; a loop of the dialog's own
        // would hold the command until the dialog closed.
        connect(
            OpenDialog, &QDialog::finished, this,
            [this, job](int result) { DialogClosed(job, result); }, Qt::SingleShotConnection);
        OpenDialog->open();
        return;
    }
    DialogClosed(job, OpenDialog->exec());
}

void TGZIPForm::DialogClosed(commands::Job job, int result) {
    choosing_ = false;
    if (!reopenIn_.isEmpty()) {
        // Closed only to open again for the other kind (see Choose).
        startIn_ = reopenIn_;
        reopenIn_.clear();
        QTimer::singleShot(0, this, [this, job] { Choose(job); });
        return;
    }
    // A name typed into the dialog leaves its completer's list open after Enter; that list would
    // take the next click anywhere (on Abbrechen, say) just to close itself.
    for (QCompleter* completer : OpenDialog->findChildren<QCompleter*>()) {
        if (completer->popup() != nullptr) completer->popup()->hide();
    }
    if (result == QDialog::Accepted) {
        for (const QString& path : chosen_) batch_.Add(QFile::encodeName(path).toStdString(), job);
        if (!chosen_.isEmpty()) {
            lastPath_ = chosen_.last();
            SaveLastFolder(QFileInfo(lastPath_).absolutePath());
        }
    }
    chosen_.clear();
    // Idle, the chosen files start here; while a file runs they wait for it.
    if (!working_) WorkThroughQueue();
}

void TGZIPForm::ScheduleQueue() {
    if (queueScheduled_ || working_) return;
    queueScheduled_ = true;
    // From the event loop, never from inside the caller: a drop is delivered while a dialog or
    // message processes events, and must not start work there.
    QTimer::singleShot(0, this, &TGZIPForm::WorkThroughQueue);
}

void TGZIPForm::WorkThroughQueue() {
    queueScheduled_ = false;
    if (working_ || EndIfTerminating()) return;
    // The dialog's, the quit question's or the message's end takes the queue up again.
    if (choosing_ || askingToQuit_ || showingMessage_) return;
    if (batch_.HasWaiting()) {
        toldDesktop_ = false;
        working_ = true;
        ui_->BitBtnCancel->setEnabled(true);
        while (batch_.RunNext(*this)) {
        }
        working_ = false;
        ui_->BitBtnCancel->setEnabled(false);
    }
    if (EndIfTerminating()) return;
    if (quitting_) {
        close();
        return;
    }
    if (batch_.Empty()) return;
    ui_->StatusLabel->setText(FromUtf8(batch_.DoneStatus()));
    // Once per end: a message that waits for the open dialog comes back here when it closes.
    if (!toldDesktop_) TellDesktopBatchEnded();
    toldDesktop_ = true;
    // The message waits while the user still picks files (they join this batch) or answers the
    // quit question.
    if (choosing_ || askingToQuit_) return;
    ShowBatchMessage();
    if (EndIfTerminating()) return;
    batch_.ForgetEnded();
    if (batch_.HasWaiting()) {
        ScheduleQueue();
    } else if (closeWhenDone_ && !choosing_) {
        close();
    }
}

void TGZIPForm::TellDesktopBatchEnded() {
    // The launcher entry's bar goes whatever the notice: the batch no longer runs.
    desktop_->SetProgress(commands::TaskbarFor(batch_, 0, 0));
    // Any window of ours counts: the user who is choosing more files or answering the quit
    // question is looking.
    const bool looking = QApplication::activeWindow() != nullptr;
    const commands::DesktopNotice notice =
        commands::NoticeFor(batch_, batch_.ElapsedMs(), looking, TranslateForBatch);
    if (!notice.send) return;
    desktop_->Notify(notice);
    desktop_->SetUrgent(true);
    QApplication::alert(this);
}

void TGZIPForm::ShowBatchMessage() {
    const commands::BatchMessage message = batch_.Message();
    QMessageBox::Icon icon = QMessageBox::Information;
    if (message.icon == commands::BatchMessage::Icon::kWarning) icon = QMessageBox::Warning;
    if (message.icon == commands::BatchMessage::Icon::kCritical) icon = QMessageBox::Critical;
    QString text = FromUtf8(message.text);
    // Files handed over while the message is up wait for it: they begin the next batch.
    showingMessage_ = true;
    if (message.long_list) {
        // A long list in a box of its own that scrolls and can be made larger.
        SummaryBox box(icon, QStringLiteral("Zwingel"), text, message.details, message.names, this);
        RunBox(box);
    } else {
        // A short list goes into the text itself, which is plain: a file name may contain '<'
        // or '&' and must be shown as it is, never as markup.
        if (!message.details.empty()) text += QStringLiteral("\n\n") + FromUtf8(message.details);
        QMessageBox box(icon, QStringLiteral("Zwingel"), QString(), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        // Broken into lines here, the names whole and the list's entries set apart.
        std::string shown = BrokenForBox(box, message.text, message.names);
        if (!message.details.empty())
            shown += "\n\n" + commands::LaidOutList(message.details, MessageLineWidth(box),
                                                    message.names, MeasureIn(MessageMetrics(box)));
        box.setText(FromUtf8(shown));
        box.setProperty("unbrokenText", text);
        RunBox(box);
    }
    showingMessage_ = false;
}

void TGZIPForm::RunBox(QDialog& box) {
    // Zwingel is the active program while any window of ours has the focus, and also in the
    // moment between a dialog of ours closing and the window manager giving the focus back to
    // the window; it stops being so once another program's window has it.
    const commands::BoxArrival arrival =
        commands::ArrivalFor(QGuiApplication::applicationState() == Qt::ApplicationActive);
    // A box above another modal one of ours (the settings) is modal too: it could not be
    // answered beside it.
    if (arrival.take_focus || QApplication::activeModalWidget() != nullptr) {
        box.exec();
        return;
    }
    if (arrival.ask_attention) {
        desktop_->SetUrgent(true);
        QApplication::alert(this);
    }
    // A modal window asks the window manager to activate it as it is mapped (Qt's xcb platform
    // does, whatever WA_ShowWithoutActivating says), and the window manager grants it. So the
    // box opens without modality and without activation, and the window's controls take no input
    // meanwhile, as a modal box would keep them (the window itself stays enabled: the box is its
    // child and would be disabled with it).
    box.setWindowModality(Qt::NonModal);
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    QList<QWidget*> held;
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow() || !control->isEnabled()) continue;
        control->setEnabled(false);
        held.append(control);
    }
    boxWaits_ = true;
    QEventLoop loop;
    connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    // The user comes back to Zwingel (its window, its launcher entry): the box takes the
    // keyboard.
    const QMetaObject::Connection back = connect(
        qApp, &QGuiApplication::applicationStateChanged, &box, [&box](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive || box.isActiveWindow()) return;
            box.raise();
            box.activateWindow();
        });
    box.show();
    loop.exec();
    disconnect(back);
    boxWaits_ = false;
    for (QWidget* control : held) control->setEnabled(true);
}

void TGZIPForm::closeEvent(QCloseEvent* event) {
    // Ending the program under a running command would drop its output half-written; the user
    // decides first, and a stop lets the running file clean up before the window goes.
    // A box that waits for its answer keeps the window as a modal box would.
    if (boxWaits_) {
        event->ignore();
        return;
    }
    if (working_) {
        event->ignore();
        if (!quitting_ && !terminating_) AskToQuit();
        return;
    }
    event->accept();
}

void TGZIPForm::Terminate() {
    if (terminating_) return;
    terminating_ = true;
    // Their answers are not needed any more. The existing-output question answers Abbrechen, which
    // writes nothing; the batch's message and the open dialog return from their loops.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            dialog->reject();
    }
    // A running file stops at its next block, as after Abbrechen; the queue's loop ends the
    // program once it has cleaned up.
    batch_.Cancel();
    EndIfTerminating();
}

// Ends the event loop when the program is asked to end and no command runs; true then.
bool TGZIPForm::EndIfTerminating() {
    // The running file may see the request before the event loop has told the window.
    if (platform::termination_requested()) terminating_ = true;
    if (!terminating_) return false;
    if (!working_) QApplication::exit(platform::termination_status());
    return true;
}

void TGZIPForm::AskToQuit() {
    if (askingToQuit_) return;
    askingToQuit_ = true;
    const commands::QuitQuestion texts = commands::QuitQuestionTexts(TranslateForBatch);
    auto* box = new QMessageBox(QMessageBox::Question, FromUtf8(texts.title), FromUtf8(texts.text),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("QuitQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(FromUtf8(texts.details));
    QPushButton* stop = box->addButton(FromUtf8(texts.stop), QMessageBox::AcceptRole);
    QPushButton* goOn = box->addButton(FromUtf8(texts.go_on), QMessageBox::RejectRole);
    stop->setObjectName(QStringLiteral("StopAndQuit"));
    goOn->setObjectName(QStringLiteral("GoOn"));
    box->setDefaultButton(goOn);
    box->setEscapeButton(goOn);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Without a loop of its own: the running file goes on while the question waits.
    connect(box, &QMessageBox::finished, this,
            [this, box, stop] { QuitAnswered(box->clickedButton() == stop); });
    box->open();
}

void TGZIPForm::QuitAnswered(bool quit) {
    askingToQuit_ = false;
    if (quit) {
        quitting_ = true;
        batch_.Cancel();
        if (!working_) close();
        return;
    }
    // Work that ended while the question was up shows its message now.
    if (!working_) ScheduleQueue();
}
