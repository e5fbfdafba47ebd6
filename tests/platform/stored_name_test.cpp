// Names stored in gzip headers: which ones are UTF-8, how the others read as ISO-8859-1, and how
// a name is mended so that Windows creates exactly the file the message names.
#include <gtest/gtest.h>

#include <string>

#include "platform/path.hpp"

namespace {

// The label becomes part of the test name, where gtest takes only letters, digits and underscores,
// and it must not repeat within a table.
struct Utf8Case {
    const char* label;
    std::string text;
    bool valid;
};

// A literal is split after an escape when a letter from a to f follows, because a hex escape takes
// in every hex digit after it. Among the refused sequences, C0 AF is "/" in two bytes instead of
// one, ED A0 80 is the surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code
// point.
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
    // FC cannot occur in UTF-8, so the name is read byte by byte as ISO-8859-1: FC is U+00FC,
    // which UTF-8 writes as C3 BC. The result equals the name that was UTF-8 from the start.
    EXPECT_EQ(platform::stored_name_text("Gr\xFC\xDF"
                                         "e.txt"),
              "Gr\xC3\xBC\xC3\x9F"
              "e.txt");
    // One byte that does not fit, here E9 before a space, settles the reading for the whole name.
    EXPECT_EQ(platform::stored_name_text("caf\xE9 \xFF\xA0"), "caf\xC3\xA9 \xC3\xBF\xC2\xA0");
    EXPECT_EQ(platform::stored_name_text(""), "");
}

// The edges of the ISO-8859-1 reading: 0x7F is ASCII, 0x80 the first byte that takes two, 0xBF
// the last with a lead of C2 and 0xC0 the first with C3.
TEST(StoredNameText, Iso88591EdgesBecomeTheirCodePoints) {
    EXPECT_EQ(platform::stored_name_text("a\x80.txt"), "a\xC2\x80.txt");
    // BF cannot begin a UTF-8 character, which already forces the one-byte reading here.
    EXPECT_EQ(platform::stored_name_text("\x7F\xBF\xC0\xE9"), "\x7F\xC2\xBF\xC3\x80\xC3\xA9");
}

struct BidiCase {
    const char* label;
    std::string name;
    std::string kept;
};

// One underscore replaces a whole control, not each of its bytes: E2 80 AE (U+202E) leaves
// "x_gpj.exe", and the two-byte D8 9C (U+061C) leaves a single one as well. Two of the rows that
// stay sit right at the edges: U+202F follows U+202E, and U+200D comes just before U+200E.
const BidiCase kBidiCases[] = {
    {"RightToLeftOverride", "x\xE2\x80\xAEgpj.exe", "x_gpj.exe"},
    {"Embeddings",
     "\xE2\x80\xAA"
     "a\xE2\x80\xAB"
     "b\xE2\x80\xAC"
     "c\xE2\x80\xAD",
     "_a_b_c_"},
    {"Isolates",
     "\xE2\x81\xA6"
     "a\xE2\x81\xA7"
     "b\xE2\x81\xA8"
     "c\xE2\x81\xA9",
     "_a_b_c_"},
    {"Marks",
     "a\xE2\x80\x8E"
     "b\xE2\x80\x8F"
     "c\xD8\x9C",
     "a_b_c_"},
    // Neighbours of the controls are ordinary characters.
    {"NarrowNoBreakSpaceStays",
     "a\xE2\x80\xAF"
     "b",
     "a\xE2\x80\xAF"
     "b"},
    {"InvisiblePlusStays",
     "a\xE2\x81\xA4"
     "b",
     "a\xE2\x81\xA4"
     "b"},
    {"ZeroWidthJoinerStays",
     "a\xE2\x80\x8D"
     "b",
     "a\xE2\x80\x8D"
     "b"},
    {"ArabicStays", "\xD8\xA7\xD8\xB3\xD9\x85.txt", "\xD8\xA7\xD8\xB3\xD9\x85.txt"},
};

class BidiControls : public ::testing::TestWithParam<BidiCase> {};

// The rows hold nothing else that Windows would refuse, so one expected text serves all three
// functions.
TEST_P(BidiControls, BecomeUnderscoresOnEverySystem) {
    EXPECT_EQ(platform::without_bidi_controls(GetParam().name), GetParam().kept);
    EXPECT_EQ(platform::local_file_name(GetParam().name), GetParam().kept);
    EXPECT_EQ(platform::windows_safe_name(GetParam().name), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Names, BidiControls, ::testing::ValuesIn(kBidiCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct SafeNameCase {
    const char* label;
    std::string name;
    std::string safe;  // empty: nothing usable is left
};

// Trailing dots and spaces go before the device check, so "NUL. " is seen as a device and becomes
// "_NUL". A device is matched without regard to case, on the part before the first dot less its
// trailing spaces, as "com1  .log" shows; "my.CON" and "LPT10" pass. Name255 is 251 + 4 bytes and
// stays whole.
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
    {"Stream", "file.txt:stream", "file.txt_stream"},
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

TEST_P(WindowsSafeName, MendsWhatWindowsWouldNotTakeAsItIs) {
    EXPECT_EQ(platform::windows_safe_name(GetParam().name), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsSafeName, ::testing::ValuesIn(kSafeNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LocalFileName, MendedOnWindowsOnly) {
#if defined(_WIN32)
    EXPECT_EQ(platform::local_file_name("CON"), "_CON");
    EXPECT_EQ(platform::local_file_name("a?b. "), "a_b");
#else
    // These are ordinary names on other systems and stay as they are, though bidirectional
    // controls are replaced there too, as BidiControls checks.
    EXPECT_EQ(platform::local_file_name("CON"), "CON");
    EXPECT_EQ(platform::local_file_name("a?b. "), "a?b. ");
#endif
}

}  // namespace
