// Names stored in gzip headers: which ones are UTF-8, how the others read as ISO-8859-1, and how
// a name is mended so that Windows creates exactly the file the message names.
#include <gtest/gtest.h>

#include <string>

#include "platform/path.hpp"

namespace {

// The label becomes part of the test's name, so it must be unique in its table and made of letters
// and digits.
struct Utf8Case {
    const char* label;
    std::string text;
    bool valid;
};

// Some literals are split because a \x escape swallows every hex digit after it, and the e of
// "e.txt" is one. Among the refused texts, C0 AF is a slash spelled in two bytes, ED A0 80 is
// U+D800, and F4 90 80 80 is U+110000, one past the last code point.
const Utf8Case kUtf8Cases[] = {
    {"Ascii", "notes.txt", true},
    {"Umlauts",
     "Gr\xC3\xBC\xC3\x9F"
     "e.txt",
     true},
    {"ThreeBytes", "\xE6\x97\xA5\xE8\xA8\x98.txt", true},
    {"FourBytes", "\xF0\x9F\x98\x80", true},
    {"Latin1",
     "Gr\xFC\xDF"
     "e.txt",
     false},
    {"CutSequence", "a\xC3", false},
    {"Overlong", "\xC0\xAF", false},
    {"Surrogate", "\xED\xA0\x80", false},
    {"PastUnicode", "\xF4\x90\x80\x80", false},
    {"LoneContinuation", "\x80", false},
};

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, TellsUtf8FromOtherBytes) {
    EXPECT_EQ(platform::valid_utf8(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Check, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StoredNameText, Utf8StaysAndIso88591BecomesUtf8) {
    EXPECT_EQ(platform::stored_name_text("Gr\xC3\xBC\xC3\x9F"
                                         "e.txt"),
              "Gr\xC3\xBC\xC3\x9F"
              "e.txt");
    EXPECT_EQ(platform::stored_name_text("Gr\xFC\xDF"
                                         "e.txt"),
              "Gr\xC3\xBC\xC3\x9F"
              "e.txt");
    // Each byte from 80 up becomes two: C0 plus its top two bits, then 80 plus its low six. E9
    // gives C3 A9, and A0 gives C2 A0.
    EXPECT_EQ(platform::stored_name_text("caf\xE9 \xFF\xA0"), "caf\xC3\xA9 \xC3\xBF\xC2\xA0");
    EXPECT_EQ(platform::stored_name_text(""), "");
}

struct SafeNameCase {
    const char* label;
    std::string name;
    std::string safe;  // empty: nothing usable is left
};

// A device name is reserved in any letter case and with any extension, so the part before the
// first dot decides and an underscore goes in front. Spaces before that dot are ignored for the
// comparison but kept in the result, as in "com1  .log". Forbidden and control characters turn
// into one underscore each, while dots and spaces at the end are dropped, which can leave nothing.
const SafeNameCase kSafeNameCases[] = {
    {"Plain", "notes.txt", "notes.txt"},
    {"Umlauts",
     "Gr\xC3\xBC\xC3\x9F"
     "e.txt",
     "Gr\xC3\xBC\xC3\x9F"
     "e.txt"},
    {"Device", "CON", "_CON"},
    {"DeviceLowerCase", "nul", "_nul"},
    {"DeviceWithExtension", "aux.txt", "_aux.txt"},
    {"DeviceWithTwoExtensions", "PRN.tar.gz", "_PRN.tar.gz"},
    {"DeviceWithTrailingSpaces", "com1  .log", "_com1  .log"},
    {"NumberedDevices", "LPT9", "_LPT9"},
    {"SuperscriptDevice", "COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"},
    {"ConsoleInput", "conin$", "_conin$"},
    {"NotADeviceLonger", "CONSOLE.txt", "CONSOLE.txt"},
    {"NotADeviceNumberZero", "COM0", "COM0"},
    {"NotADeviceTwoDigits", "LPT10", "LPT10"},
    {"DeviceLaterInName", "my.CON", "my.CON"},
    {"StreamOrDrive", "a:b", "a_b"},
    {"Forbidden", "a<b>c\"d|e?f*g.txt", "a_b_c_d_e_f_g.txt"},
    {"ControlCharacters",
     "a\tb\x01"
     "c\x1F.txt",
     "a_b_c_.txt"},
    {"TrailingDotsAndSpaces", "name. . ", "name"},
    {"TrailingDotAfterExtension", "report.doc.", "report.doc"},
    {"LeadingSpaceKept", " lead.txt", " lead.txt"},
    {"DeviceAfterTrailingDotsGo", "NUL. ", "_NUL"},
    {"OnlyDots", "...", ""},
    {"OnlySpaces", "   ", ""},
    {"Dot", ".", ""},
    {"DotDot", "..", ""},
    {"Empty", "", ""},
    {"Name255", std::string(251, 'n') + ".txt", std::string(251, 'n') + ".txt"},
};

class WindowsSafeName : public ::testing::TestWithParam<SafeNameCase> {};

// An empty result means that no usable name is left, so a caller has to be ready for it.
TEST_P(WindowsSafeName, MendsWhatWindowsWouldNotTakeAsItIs) {
    EXPECT_EQ(platform::windows_safe_name(GetParam().name), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsSafeName, ::testing::ValuesIn(kSafeNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LocalFileName, MendedOnWindowsOnly) {
#if defined(_WIN32)
    // The name is mended in two ways at once below: the question mark is replaced, and the dot and
    // space at the end go.
    EXPECT_EQ(platform::local_file_name("CON"), "_CON");
    EXPECT_EQ(platform::local_file_name("a?b. "), "a_b");
#else
    // Elsewhere these are ordinary file names, and changing them would create a file other than
    // the one stored.
    EXPECT_EQ(platform::local_file_name("CON"), "CON");
    EXPECT_EQ(platform::local_file_name("a?b. "), "a?b. ");
#endif
}

}  // namespace
