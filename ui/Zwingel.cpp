// Program start: the application, its one window, and the event loop until that window closes.
// Files named on the command line (as a file manager passes them) are worked through in the
// window; when the user's window is already open, they go to its queue and this launch ends.
// --help and --version answer on standard output without a window, also where there is no
// display.
#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>

#include "ui/CommandLine.hpp"
#include "ui/MainForm.hpp"
#include "ui/SingleInstance.hpp"
#include "ui/Translations.hpp"

namespace {

constexpr int kExitUsage = 2;

// Prints help or version without touching the window system.
int Answer(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    InstallTranslations(QLocale::system());
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments().mid(1));
    const QString text = line.help ? HelpText() : VersionText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AsksForHelpOrVersion(argc, argv)) return Answer(argc, argv);

    // Takes Qt's own options (-platform, -style, ...) out of the arguments.
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zwingel/zwingel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("zwingel"));
    InstallTranslations(QLocale::system());

    const CommandLine line = ParseCommandLine(QCoreApplication::arguments().mid(1));
    if (!line.unknownOption.isEmpty()) {
        const QString text = QCoreApplication::translate(
                                 "CommandLine",
                                 "zwingel: unbekannte Option %1 (Dateinamen, die mit - beginnen, "
                                 "bitte nach -- angeben)\n")
                                 .arg(line.unknownOption);
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fputs(HelpText().toLocal8Bit().constData(), stderr);
        return kExitUsage;
    }

    if (SingleInstance::HandOver(line.files)) return 0;

    TGZIPForm GZIPForm;
    SingleInstance instance;
    instance.Listen([&GZIPForm](const QStringList& files) {
        GZIPForm.OpenFiles(files);
        GZIPForm.raise();
        GZIPForm.activateWindow();
    });
    GZIPForm.show();
    // Started for files (by a file manager, say), the window goes once they are done; started
    // empty, it stays for the user.
    GZIPForm.SetCloseWhenDone(!line.files.isEmpty());
    GZIPForm.OpenFiles(line.files);
    return QApplication::exec();
}
