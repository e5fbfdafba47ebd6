#include "ui/CommandLine.hpp"

#include <QCoreApplication>
#include <cstring>

namespace {

bool IsHelp(const QString& word) {
    return word == QLatin1String("-h") || word == QLatin1String("--help");
}

bool IsVersion(const QString& word) {
    return word == QLatin1String("-V") || word == QLatin1String("--version");
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& words) {
    CommandLine line;
    bool optionsDone = false;
    for (const QString& word : words) {
        if (!optionsDone && word == QLatin1String("--")) {
            optionsDone = true;
        } else if (!optionsDone && IsHelp(word)) {
            line.help = true;
        } else if (!optionsDone && IsVersion(word)) {
            line.version = true;
        } else if (!optionsDone && word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            if (line.unknownOption.isEmpty()) line.unknownOption = word;
        } else {
            line.files << word;
        }
    }
    return line;
}

bool AsksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        const QString word = QString::fromLocal8Bit(argv[i]);
        if (IsHelp(word) || IsVersion(word)) return true;
    }
    return false;
}

QString HelpText() {
    return QCoreApplication::translate(
        "CommandLine",
        "Aufruf: zwingel [OPTION] [--] [DATEI …]\n"
        "\n"
        "Zwingel komprimiert jede DATEI zu DATEI.gz und dekomprimiert jede GZIP-Datei (Name auf\n"
        ".gz) in ihrem Ordner, eine nach der anderen, im Fenster von Zwingel. Ohne DATEI öffnet\n"
        "sich nur das Fenster.\n"
        "\n"
        "  -h, --help     diese Hilfe zeigen und beenden\n"
        "  -V, --version  die Version zeigen und beenden\n"
        "  --             alle weiteren Wörter sind Dateinamen, auch wenn sie mit - beginnen\n");
}

QString VersionText() {
    return QStringLiteral("zwingel %1\n").arg(QStringLiteral(ZWINGEL_VERSION));
}
