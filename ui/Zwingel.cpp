// Program start: the application, its one window, and the event loop until that window closes.
// Files and folders named on the command line (as a file manager passes them) are worked through
// in the window; when the user's window is already open, they go to its queue and this launch ends.
// --help, --version, --test and an unknown option are answered on the terminal without a window,
// also where there is no display.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QSocketNotifier>
#include <QUrl>

#include "commands/batch.hpp"
#include "commands/check.hpp"
#include "commands/window_texts.hpp"
#include "platform/termination.hpp"
#include "tar/tar_reader.hpp"
#include "ui/CommandLine.hpp"
#include "ui/MainForm.hpp"
#include "ui/SingleInstance.hpp"
#include "ui/Translations.hpp"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::string Translate(const char* context, const char* text) {
    return QCoreApplication::translate(context, text).toStdString();
}

void Print(const QString& text, std::FILE* stream) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

int UsageError(const QString& text) {
    Print(text, stderr);
    Print(HelpText(), stderr);
    return kExitUsage;
}

// Checks every file on the terminal: one line each; 0 when all are in order. Of the choices only
// the background counts for a check (fewer reader threads, the lowest priority); how small and
// the trash have nothing to do there.
int CheckOnTerminal(const QStringList& words, const QStringList& options) {
    if (words.isEmpty())
        return UsageError(QString::fromStdString(commands::TestNeedsFileText(Translate)));
    commands::Choices choices;
    for (const QString& option : options)
        commands::ApplyChoiceOption(option.toStdString(), choices);
    const commands::WorkPriority priority(choices.background);
    const unsigned workers = commands::ReaderWorkers(choices.background);
    bool all = true;
    for (const QString& word : words) {
        const QUrl url(word);
        const QString path = url.isLocalFile() ? url.toLocalFile() : word;
        const std::string local = QFile::encodeName(path).toStdString();
        commands::SilentSurface surface;
        commands::Outcome outcome;
        const bool intact = commands::CheckFile(local, surface, outcome, workers);
        // Stopped half-way by a request to end: no verdict for it, and the rest stay unchecked.
        if (!intact && outcome.reason == commands::Reason::kCancelled)
            return platform::termination_status();
        all = all && intact;
        const std::string line = commands::TestLine(local, intact, outcome, Translate) + "\n";
        Print(QString::fromStdString(line), stdout);
    }
    return std::fflush(stdout) == 0 && all ? kExitDone : kExitFailed;
}

// Everything that is answered without a window.
int AnswerOnTerminal(int argc, char* argv[], const CommandLine& line) {
    QCoreApplication application(argc, argv);
    InstallTranslations(QLocale::system());
    if (!line.unknownOption.isEmpty())
        return UsageError(QString::fromStdString(
            commands::UnknownOptionText(line.unknownOption.toStdString(), Translate)));
    if (line.test) return CheckOnTerminal(line.files, line.choices);
    Print(line.help ? HelpText() : VersionText(), stdout);
    return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A logout, shutdown or kill stops the running file as a cancel does, so that nothing
    // half-written is left; from here on, before any thread exists.
    platform::catch_termination();
    // The tar library reads names through the process's locale, which must not change under the
    // threads that come later (Qt's, the readers' and the compressor's): set once, here.
    tar::PrepareLocale();
    const CommandLine raw = ParseRawCommandLine(argc, argv);
    if (raw.help || raw.version || raw.test || !raw.unknownOption.isEmpty())
        return AnswerOnTerminal(argc, argv, raw);

    // Takes Qt's own options (-platform, -style, ...) out of the arguments.
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zwingel/zwingel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("zwingel"));
    InstallTranslations(QLocale::system());

    const CommandLine line = ParseCommandLine(QCoreApplication::arguments().mid(1));
    const auto job = line.testInWindow ? SingleInstance::Job::kTest : SingleInstance::Job::kAsNamed;
    if (SingleInstance::HandOver(line.files, job, line.choices)) return kExitDone;

    TGZIPForm GZIPForm;
    GZIPForm.SetRunOptions(line.choices);
    SingleInstance instance;
    instance.Listen([&GZIPForm](const QStringList& files, SingleInstance::Job handed,
                                const QStringList& options) {
        GZIPForm.OpenFiles(files, handed == SingleInstance::Job::kTest, options);
        GZIPForm.raise();
        GZIPForm.activateWindow();
    });
    // The window hears of a request through the handler's pipe, also while the event loop sleeps.
    std::unique_ptr<QSocketNotifier> terminated;
    if (platform::termination_descriptor() >= 0) {
        terminated = std::make_unique<QSocketNotifier>(platform::termination_descriptor(),
                                                       QSocketNotifier::Read);
        QSocketNotifier* notifier = terminated.get();
        QObject::connect(notifier, &QSocketNotifier::activated, &GZIPForm, [notifier, &GZIPForm] {
            // The pipe stays readable; once told, the window needs no further wake-ups.
            notifier->setEnabled(false);
            GZIPForm.Terminate();
        });
    }
    GZIPForm.show();
    // Started for files (by a file manager, say), the window goes once they are done; started
    // empty, it stays for the user.
    GZIPForm.SetCloseWhenDone(!line.files.isEmpty());
    GZIPForm.OpenFiles(line.files, line.testInWindow);
    return QApplication::exec();
}
