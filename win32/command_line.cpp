/*
 * Sorts the program's words into flags and file names, and carries file paths between two launches
 * as one block of UTF-16 text. PackHandover and UnpackHandover must keep to the same format, or
 * the receiver splits the block in the wrong places.
 */
#include "win32/command_line.hpp"

namespace win32 {

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
    CommandLine line;
    bool options_done = false;
    for (const std::string& word : words) {
        if (options_done) {
            line.files.push_back(word);
        } else if (word == "--") {
            options_done = true;
        } else if (word == "-h" || word == "--help") {
            line.help = true;
        } else if (word == "-V" || word == "--version") {
            line.version = true;
        } else if (word == "-t" || word == "--test") {
            line.test = true;
        } else if (word == "--test-in-window") {
            line.test_in_window = true;
        } else if (word.size() > 1 && word[0] == '-') {
            // Only the first unknown option is kept for the report; reading goes on, so a later
            // --help still sets its flag.
            if (line.unknown_option.empty()) line.unknown_option = word;
        } else {
            line.files.push_back(word);
        }
    }
    return line;
}

std::wstring PackHandover(const std::vector<std::wstring>& paths) {
    std::wstring packed;
    for (const std::wstring& path : paths) {
        packed += path;
        packed += L'\0';
    }
    return packed;
}

std::vector<std::wstring> UnpackHandover(const wchar_t* data, std::size_t count) {
    std::vector<std::wstring> paths;
    std::wstring current;
    for (std::size_t i = 0; i < count; ++i) {
        if (data[i] == L'\0') {
            // Two NULs in a row yield no empty path. The units a NUL b NUL give two paths; without
            // the last NUL only a is returned.
            if (!current.empty()) paths.push_back(current);
            current.clear();
        } else {
            current += data[i];
        }
    }
    // A last path without its NUL was cut short in transit: it names no file the sender meant.
    return paths;
}

}  // namespace win32
