// Where a box's text breaks into lines, measured in characters (each one unit wide).
#include "commands/text_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using commands::BreakLines;
using commands::LaidOutList;

// One unit per character, not per byte: "ü" is as wide as "u".
int Characters(std::string_view text) {
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "ü" is C3 BC: C3 & C0 gives
    // C0 and counts, BC & C0 gives 80 and does not, so the sum is 1.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// The names are the pieces of text whose inner spaces are no places to break; width is the most
// units a line may take.
struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
    int width;
    std::vector<std::string> lines;
};

TEST(TextLayout, BreaksAtSpacesAndBetweenFoldersOnly) {
    // In the path case "Die Datei /home/anna/Scans/" takes 27 of 30 units and "2026/" would make
    // 32, so the line ends there, with the slash staying on it. In the folder case no separator
    // comes in time, so "C:\abcdefghi" is cut at exactly 12.
    const std::vector<Case> cases = {
        {"a name with a space stays whole",
         "„Beide behalten“ speichert die neue Datei als schon-da.txt (1).gz.",
         {"schon-da.txt (1).gz"},
         56,
         {"„Beide behalten“ speichert die neue Datei als", "schon-da.txt (1).gz."}},
        {"without the name the space in it may break",
         "„Beide behalten“ speichert die neue Datei als schon-da.txt (1).gz.",
         {},
         58,
         {"„Beide behalten“ speichert die neue Datei als schon-da.txt", "(1).gz."}},
        {"a hyphen is no break",
         "Datei /tmp/x/proj-1.2 (1).tar gibt es",
         {"/tmp/x/proj-1.2 (1).tar"},
         30,
         {"Datei /tmp/x/proj-1.2 (1).tar", "gibt es"}},
        {"a path wider than the line breaks between its folders",
         "Die Datei /home/anna/Scans/2026/Januar/bericht (1).txt gibt es schon.",
         {"/home/anna/Scans/2026/Januar/bericht (1).txt"},
         30,
         {"Die Datei /home/anna/Scans/", "2026/Januar/bericht (1).txt", "gibt es schon."}},
        {"a folder wider than the line breaks where it must",
         "in C:\\abcdefghijklmnopqrstuvwxyz\\x.gz fehlt",
         {"C:\\abcdefghijklmnopqrstuvwxyz\\x.gz"},
         12,
         {"in", "C:\\abcdefghi", "jklmnopqrstu", "vwxyz\\x.gz", "fehlt"}},
        {"a word is never cut inside a character", "grünününün", {}, 4, {"grün", "ünün", "ün"}},
        {"paragraphs and empty lines stay",
         "eins zwei\n\ndrei",
         {},
         4,
         {"eins", "zwei", "", "drei"}},
        {"a break swallows the spaces at it", "ab   cd", {}, 3, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BreakLines(c.text, c.width, c.names, Characters), c.lines) << c.what;
        // Checks the width apart from the comparison above, which also catches an expected line in
        // the table that is itself too wide.
        for (const std::string& line : BreakLines(c.text, c.width, c.names, Characters))
            EXPECT_LE(Characters(line), c.width) << c.what << ": " << line;
    }
}

TEST(TextLayout, ListEntriesContinueIndentedAndStandApart) {
    const std::vector<std::string> names = {"Scan-01.pdf", "/tmp/Scans", "schon-da.txt (1).gz"};
    // Short entries: one line each, no gaps.
    EXPECT_EQ(LaidOutList("a.txt: ok\nb.txt: ok", 40, names, Characters), "a.txt: ok\nb.txt: ok");
    // One long entry sets every entry apart; its further lines are indented.
    EXPECT_EQ(LaidOutList("Scan-01.pdf (in /tmp/Scans): fehlgeschlagen. Die Datei wurde nicht "
                          "gefunden.\nnotizen.txt: gespeichert als schon-da.txt (1).gz",
                          30, names, Characters),
              "Scan-01.pdf (in /tmp/Scans):\n"
              "    fehlgeschlagen. Die Datei\n"
              "    wurde nicht gefunden.\n"
              "\n"
              "notizen.txt: gespeichert als\n"
              "    schon-da.txt (1).gz");
}

}  // namespace
