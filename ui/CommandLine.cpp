/*
 * Sorts the words of a command line into the flags, options and file names of a CommandLine. Raw
 * arguments first lose Qt's own options, then go through the same parser as words that Qt has
 * already stripped. Nothing is printed or ended here: the parser reads on to the last word, and
 * the caller acts on the result.
 */
#include "ui/CommandLine.hpp"

#include <QCoreApplication>

#include "commands/choices.hpp"
#include "commands/window_texts.hpp"

namespace {

bool IsHelp(const QString& word) {
    return word == QLatin1String("-h") || word == QLatin1String("--help");
}

bool IsVersion(const QString& word) {
    return word == QLatin1String("-V") || word == QLatin1String("--version");
}

// Tries the word on a throwaway Choices, so the commands' own parser decides which words count and
// no second list has to be kept in step.
bool IsChoice(const QString& word) {
    commands::Choices unused;
    return commands::ApplyChoiceOption(word.toStdString(), unused);
}

bool IsTest(const QString& word) {
    return word == QLatin1String("-t") || word == QLatin1String("--test");
}

// Qt's own options, which QGuiApplication takes out of the arguments (with one dash or two):
// those followed by a value, and those that stand alone.
const char* const kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "session",
    "display",     "geometry",           "title",         "name",       "visual"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// 0 when `word` is none of Qt's options, else how many words the option takes (1 or 2).
int QtOptionLength(const QString& word) {
    // Two dashes are cut to one before the test, so "--style" and "-style" both end as "style",
    // while "-", "--" and plain words give 0.
    QString bare = word;
    if (bare.startsWith(QLatin1String("--"))) bare.remove(0, 1);
    if (!bare.startsWith(QLatin1Char('-')) || bare.size() < 2) return 0;
    bare.remove(0, 1);
    if (bare.startsWith(QLatin1String("qmljsdebugger="))) return 1;
    for (const char* option : kQtFlags)
        if (bare == QLatin1String(option)) return 1;
    for (const char* option : kQtOptionsWithValue) {
        if (bare == QLatin1String(option)) return 2;
        // With the value attached, as in "-style=fusion", the option is a single word and the next
        // one must not be skipped.
        if (bare.startsWith(QLatin1String(option) + QLatin1Char('='))) return 1;
    }
    return 0;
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
        } else if (!optionsDone && IsTest(word)) {
            line.test = true;
        } else if (!optionsDone && word == QLatin1String("--test-in-window")) {
            line.testInWindow = true;
        } else if (!optionsDone && IsChoice(word)) {
            line.choices << word;
        } else if (!optionsDone && word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            // Only the first unknown option is kept; later ones are dropped without becoming file
            // names.
            if (line.unknownOption.isEmpty()) line.unknownOption = word;
        } else {
            line.files << word;
        }
    }
    return line;
}

CommandLine ParseRawCommandLine(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        if (word == QLatin1String("--")) {
            // The "--" itself is copied too, because ParseCommandLine needs it to treat the rest
            // as files; a "-style" after it stays a file name.
            for (; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
            break;
        }
        const int length = QtOptionLength(word);
        if (length > 0) {
            // The loop's own ++i passes the option, this adds its value: for "-platform xcb
            // a.tgz", i goes from 1 to 2, then to 3. A value missing at the end just ends the
            // loop.
            i += length - 1;
            continue;
        }
        words << word;
    }
    return ParseCommandLine(words);
}

QString HelpText() {
    return QString::fromStdString(commands::HelpText([](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).toStdString();
    }));
}

QString VersionText() {
    return QStringLiteral("zwingel %1\n").arg(QStringLiteral(ZWINGEL_VERSION));
}
