/*
 * Sorts a launch's words into flags, choice options and files, and carries a request between
 * processes as one number and one string. Choice options stay as words after parsing, so
 * WithOptions can lay them over stored choices or HandOverKind can turn them into bits.
 * ReadHandOverKind and UnpackHandover undo HandOverKind and PackHandover, so each pair must change
 * together.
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
            // The probe is thrown away: it only shows whether the word is a choice option, and the
            // word itself is kept to be applied later.
            line.test_in_window = true;
        } else if (commands::Choices probe; commands::ApplyChoiceOption(word, probe)) {
            // A lone "-" is too short to count as an option and falls through to the files; only
            // the first unknown option is kept.
            line.choice_options.push_back(word);
        } else if (word.size() > 1 && word[0] == '-') {
            if (line.unknown_option.empty()) line.unknown_option = word;
        } else {
            line.files.push_back(word);
        }
    }
    return line;
}

// Works on its own copy of the stored choices and applies the words in the order given.
commands::Choices WithOptions(commands::Choices stored, const std::vector<std::string>& options) {
    for (const std::string& option : options) commands::ApplyChoiceOption(option, stored);
    return stored;
}

namespace {

// The option bits of a hand-over's dwData, above the kind's lowest byte.
constexpr ULONG_PTR kKindMask = ~ULONG_PTR{0x3F00};
// Each bit here must lie inside the 0x3F00 that kKindMask clears, or ReadHandOverKind would see it
// as part of the kind and refuse the value.
constexpr ULONG_PTR kFastBit = 0x100;
constexpr ULONG_PTR kBestBit = 0x200;
constexpr ULONG_PTR kTrashBit = 0x400;
constexpr ULONG_PTR kBackgroundBit = 0x800;
constexpr ULONG_PTR kKeepTarBit = 0x1000;
constexpr ULONG_PTR kTarFolderBit = 0x2000;

}  // namespace

// For example, --fast --best --trash without a check gives kHandOverAsNamed | 0x600: --best
// replaces --fast, and 0x400 is added.
ULONG_PTR HandOverKind(bool check, const std::vector<std::string>& choice_options) {
    ULONG_PTR kind = check ? kHandOverTest : kHandOverAsNamed;
    ULONG_PTR preset = 0;
    ULONG_PTR tarball = 0;
    for (const std::string& option : choice_options) {
        // The preset given last wins, as when the options are read in this launch.
        if (option == "--fast") preset = kFastBit;
        if (option == "--best") preset = kBestBit;
        if (option == "--trash") kind |= kTrashBit;
        if (option == "--background") kind |= kBackgroundBit;
        // As for the preset, the last of the two words wins.
        if (option == "--keep-tar") tarball = kKeepTarBit;
        if (option == "--tar-folder") tarball = kTarFolderBit;
    }
    return kind | preset | tarball;
}

bool ReadHandOverKind(ULONG_PTR kind, HandOverRequest& request) {
    // Unknown bits outside 0x3F00 survive the mask, so the comparison below refuses them. On every
    // refusal the request is left untouched.
    const ULONG_PTR base = kind & kKindMask;
    if (base != kHandOverAsNamed && base != kHandOverTest) return false;
    if ((kind & kFastBit) != 0 && (kind & kBestBit) != 0) return false;
    if ((kind & kKeepTarBit) != 0 && (kind & kTarFolderBit) != 0) return false;
    request = {};
    request.check = base == kHandOverTest;
    if ((kind & kFastBit) != 0) request.choice_options.push_back("--fast");
    if ((kind & kBestBit) != 0) request.choice_options.push_back("--best");
    if ((kind & kTrashBit) != 0) request.choice_options.push_back("--trash");
    if ((kind & kBackgroundBit) != 0) request.choice_options.push_back("--background");
    if ((kind & kKeepTarBit) != 0) request.choice_options.push_back("--keep-tar");
    if ((kind & kTarFolderBit) != 0) request.choice_options.push_back("--tar-folder");
    return true;
}

// Every path gets its own NUL, the last one included: "a" and "bc" become five characters.
std::wstring PackHandover(const std::vector<std::wstring>& paths) {
    std::wstring packed;
    for (const std::wstring& path : paths) {
        packed += path;
        packed += L'\0';
    }
    return packed;
}

// The count is in characters, not bytes. Empty stretches between NULs are skipped, so extra NULs
// at the end add no paths.
std::vector<std::wstring> UnpackHandover(const wchar_t* data, std::size_t count) {
    std::vector<std::wstring> paths;
    std::wstring current;
    for (std::size_t i = 0; i < count; ++i) {
        if (data[i] == L'\0') {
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
