// What the program is asked on its command line: `zwingel [--help | --version] [--] [FILE ...]`,
// as a file manager calls it ("Open with", a double-click, a service menu) or a person in a
// terminal. Reading it needs no display.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    bool help = false;
    bool version = false;
    QString unknownOption;  // the first word that looks like an option but is none
    QStringList files;      // the words that name files (paths or URLs), in order
};

// Reads the words after the program's name. "-h"/"--help" and "-V"/"--version" answer at once;
// "--" makes every later word a file name, also one that begins with "-"; a lone "-" is a file
// name too. Qt's own options (-platform, -style, ...) must have been taken out before.
CommandLine ParseCommandLine(const QStringList& words);

// True when the raw arguments (argv without the program's name) ask for help or the version:
// checked before any window system is touched, so that both work without a display.
bool AsksForHelpOrVersion(int argc, char** argv);

// The texts that --help and --version print, in the installed language.
QString HelpText();
QString VersionText();
