// What the program is asked on its command line:
//   zwingel [--help | --version] [--test | --test-in-window] [--fast | --best] [--trash]
//           [--background] [--keep-tar | --tar-folder] [--] [FILE ...]
// as a file manager calls it ("Open with", a double-click, a service menu) or a person in a
// terminal. Reading it needs no display.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    bool help = false;
    bool version = false;
    bool test = false;          // -t/--test: check each file on the terminal, no window
    bool testInWindow = false;  // --test-in-window: check each file in the window
    QStringList choices;        // --fast, --best, --trash, --background, --keep-tar and
                                // --tar-folder as given, in order:
                                // the choices for this run, on top of the kept ones
    QString unknownOption;      // the first word that looks like an option but is none
    QStringList files;          // the words that name files (paths or URLs), in order
};

// Reads the words after the program's name. "-h"/"--help" and "-V"/"--version" answer at once;
// "--" makes every later word a file name, also one that begins with "-"; a lone "-" is a file
// name too. Qt's own options (-platform, -style, ...) must have been taken out before.
CommandLine ParseCommandLine(const QStringList& words);

// The same from the raw arguments (argv with the program's name), before any window system is
// touched: Qt's own options (-platform X, -style X, -reverse, ...) are passed over, so that an
// unknown option, help, version and the terminal check are answered also where there is no
// display. The file names are those of ParseCommandLine once Qt has taken its options out.
CommandLine ParseRawCommandLine(int argc, char** argv);

// The texts that --help and --version print, in the installed language.
QString HelpText();
QString VersionText();
