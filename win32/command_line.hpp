// What zwingel.exe is asked on its command line, as Explorer, a shortcut or a person in a console
// calls it:
//   zwingel.exe [--help | --version] [--test | --test-in-window] [--] [FILE ...]
// The same words as the Linux program; pure text, so that it is tested without a window.
#pragma once

#include <string>
#include <vector>

namespace win32 {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool test = false;               // -t/--test: check each file on the console, no window
    bool test_in_window = false;     // --test-in-window: check each file in the window
    std::string unknown_option;      // the first word that looks like an option but is none
    std::vector<std::string> files;  // the words that name files, in order (UTF-8)
};

// Reads the words after the program's name. "--" makes every later word a file name, also one
// that begins with "-"; a lone "-" is a file name too.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// The files handed from a second launch to the running window in one WM_COPYDATA message: the
// paths as UTF-16, each ended by a NUL.
std::wstring PackHandover(const std::vector<std::wstring>& paths);
std::vector<std::wstring> UnpackHandover(const wchar_t* data, std::size_t count);

}  // namespace win32
