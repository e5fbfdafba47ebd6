// What zwingel.exe is asked on its command line, as Explorer, a shortcut or a person in a console
// calls it:
//   zwingel.exe [--help | --version] [--test | --test-in-window]
//               [--fast | --best] [--trash] [--background] [--] [FILE ...]
// The same words as the Linux program; pure text, so that it is tested without a window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "commands/choices.hpp"

namespace win32 {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool test = false;            // -t/--test: check each file on the console, no window
    bool test_in_window = false;  // --test-in-window: check each file in the window
    std::string unknown_option;   // the first word that looks like an option but is none
    // --fast, --best, --trash, --background as given, in order: they hold for this run's files,
    // on top of the stored choices, and are not stored.
    std::vector<std::string> choice_options;
    std::vector<std::string> files;  // the words that name files, in order (UTF-8)
};

// Reads the words after the program's name. "--" makes every later word a file name, also one
// that begins with "-"; a lone "-" is a file name too.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// The choices for this run: `stored` with `options` (CommandLine::choice_options) applied in
// order, so that the last of --fast and --best wins.
commands::Choices WithOptions(commands::Choices stored, const std::vector<std::string>& options);

// WM_COPYDATA from a second launch: dwData says what to do with the files it carries.
constexpr ULONG_PTR kHandOverAsNamed = 0x5A570001;  // each file by its name (JobFor)
constexpr ULONG_PTR kHandOverTest = 0x5A570002;     // check each file

// What a hand-over asks for, in its dwData: one of the kinds above, and the launch's choice
// options in the bits above the lowest byte (none: the kind alone, as launches before these
// options sent it, so that either side may be the older).
struct HandOverRequest {
    bool check = false;
    std::vector<std::string> choice_options;  // at most one of --fast and --best, then the rest
};
ULONG_PTR HandOverKind(bool check, const std::vector<std::string>& choice_options);
// False for a dwData that is none of these (another program's message, a bit unknown here).
bool ReadHandOverKind(ULONG_PTR kind, HandOverRequest& request);

// The files handed from a second launch to the running window in one WM_COPYDATA message: the
// paths as UTF-16, each ended by a NUL.
std::wstring PackHandover(const std::vector<std::wstring>& paths);
std::vector<std::wstring> UnpackHandover(const wchar_t* data, std::size_t count);

}  // namespace win32
