// What both windows take from commands/window_texts: the texts they show and ask with, and which
// command a handed-over word gets. No window, no toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/window_texts.hpp"

namespace {

using commands::Job;

// Pins the German texts, file filters and command choices by calling plain functions from
// commands/window_texts and comparing the results word for word. The first two tests differ in the
// lookup they pass in: one uses commands::Untranslated and expects the bare German, the other a
// recording hook that marks what went through it. The last two feed in paths and words, to see
// which files a dialog would list and which Job a word leads to. No state is shared between the
// tests, so they can run in any order.
TEST(WindowTexts, TheExistingQuestionNamesThePathAndOnlyTheFreeName) {
    const commands::ExistingQuestion question =
        commands::AskExistingTexts("/data/a.txt.gz", "/data/a.txt (1).gz", commands::Untranslated);
    EXPECT_EQ(question.text, "Die Datei /data/a.txt.gz gibt es schon.");
    EXPECT_EQ(question.details,
              "„Ersetzen“ legt die neue Datei an ihre Stelle, sobald sie fertig ist. „Beide "
              "behalten“ speichert die neue Datei als a.txt (1).gz.");
    EXPECT_EQ(question.replace, "&Ersetzen");
    EXPECT_EQ(question.keep_both, "&Beide behalten");
    EXPECT_EQ(question.cancel, "Abbrechen");
    EXPECT_EQ(question.for_all, "Für alle &weiteren Dateien");
}

TEST(WindowTexts, EveryTextGoesThroughTheTranslateHookWithItsContext) {
    std::vector<std::string> asked;
    // Logs each lookup as "context|text" and returns the text in angle brackets, so an expected
    // value such as "<Dateien komprimieren>" can only match if the text came back through the
    // hook. It captures asked by reference, and the checks at the end read that list.
    const commands::Translate record = [&asked](const char* context, const char* text) {
        asked.push_back(std::string(context) + "|" + text);
        return std::string("<") + text + ">";
    };
    const commands::WindowCaptions captions = commands::Captions(record);
    EXPECT_EQ(captions.pack, "<&Neue GZIP-Datei>");
    EXPECT_EQ(captions.cancel, "<&Abbrechen>");
    const commands::OpenDialogTexts unpack = commands::OpenDialogFor(Job::kUnpack, record);
    EXPECT_EQ(unpack.title, "<GZIP-Dateien dekomprimieren>");
    EXPECT_EQ(unpack.filter_name, "<GZIP-Dateien (*.gz, *.tgz, *.svgz, …)>");
    // gzip's own suffixes, so that a .tgz or .svgz is offered too.
    EXPECT_EQ(commands::PatternList(unpack, " "), "*.svgz *.tgz *.taz *.gz *-gz *.z *-z *_z");
    EXPECT_EQ(commands::PatternList(unpack, ";"), "*.svgz;*.tgz;*.taz;*.gz;*-gz;*.z;*-z;*_z");
    const commands::OpenDialogTexts pack = commands::OpenDialogFor(Job::kPack, record);
    EXPECT_EQ(pack.title, "<Dateien komprimieren>");
    EXPECT_EQ(pack.filter_name, "<Alle Dateien (*.*)>");
    EXPECT_EQ(commands::PatternList(pack, ";"), "*");  // also names without a dot
    const commands::QuitQuestion quit = commands::QuitQuestionTexts(record);
    EXPECT_EQ(quit.go_on, "<&Weiterarbeiten>");
    // The placeholder is filled after the lookup, so the key is the German template.
    EXPECT_EQ(commands::UnknownOptionText("-x", record).find("<zwingel: unbekannte Option -x"), 0u);
    // Looks at every key gathered above, so a text asked for under a context other than these two
    // fails here and prints its key.
    for (const std::string& key : asked) {
        const std::string context = key.substr(0, key.find('|'));
        EXPECT_TRUE(context == "TGZIPForm" || context == "CommandLine") << key;
    }
    // The key must still hold %1: had -x been filled in before the lookup, the recorded text would
    // differ and no translation could be found for it.
    EXPECT_NE(std::find(asked.begin(), asked.end(),
                        "CommandLine|zwingel: unbekannte Option %1 "
                        "(Dateinamen, die mit - beginnen, bitte "
                        "nach -- angeben)\n"),
              asked.end());
}

// Packing lists any name, even one already ending in .gz, since its pattern is "*". Unpacking goes
// by suffix and ignores case, so .GZ and .SVGZ count while .txt does not.
TEST(WindowTexts, TheDialogOffersTheLastFileOnlyWhereItsFilterListsIt) {
    EXPECT_TRUE(commands::OpenDialogShows(Job::kPack, "/a/notes.txt"));
    EXPECT_TRUE(commands::OpenDialogShows(Job::kPack, "/a/notes.txt.gz"));
    EXPECT_TRUE(commands::OpenDialogShows(Job::kUnpack, "/a/notes.txt.GZ"));
    EXPECT_FALSE(commands::OpenDialogShows(Job::kUnpack, "/a/notes.txt"));
    EXPECT_TRUE(commands::OpenDialogShows(Job::kUnpack, "/a/proj.tgz"));
    EXPECT_TRUE(commands::OpenDialogShows(Job::kUnpack, "/a/logo.SVGZ"));
}

// One row: word and check are the input to ReadHandedOver, the other three fields are what it must
// return.
struct HandedCase {
    const char* word;
    bool check;
    bool local;
    const char* path;
    Job job;
};

TEST(HandedOver, AWordBecomesAPathAndACommand) {
    // With check set the job is kTest whatever the suffix; otherwise a local .gz name gives
    // kUnpack and the rest kPack. Only file: URLs are decoded: %C3%BC becomes the two UTF-8 bytes
    // of ü, while the lone % in 100%.txt stays. Other URLs come back unchanged and not local, and
    // get kPack even when they end in .gz.
    const HandedCase cases[] = {
        {"/home/a/notes.txt", false, true, "/home/a/notes.txt", Job::kPack},
        {"/home/a/notes.TXT.GZ", false, true, "/home/a/notes.TXT.GZ", Job::kUnpack},
        {"/home/a/notes.txt.gz", true, true, "/home/a/notes.txt.gz", Job::kTest},
        {"relative name.gz", false, true, "relative name.gz", Job::kUnpack},
        {"file:///home/a/mit%20Leer%C3%BCzeichen.gz", false, true,
         "/home/a/mit Leer\xC3\xBCzeichen.gz", Job::kUnpack},
        {"file://localhost/home/a/b.txt", false, true, "/home/a/b.txt", Job::kPack},
        {"file:///home/a/100%.txt", false, true, "/home/a/100%.txt", Job::kPack},
        {"https://example.org/a.gz", false, false, "https://example.org/a.gz", Job::kPack},
        {"sftp://host/a.txt", true, false, "sftp://host/a.txt", Job::kTest},
        // A drive letter is no URL scheme.
        {"C:/Daten/a.gz", false, true, "C:/Daten/a.gz", Job::kUnpack},
        {"C:\\Daten\\a.txt", false, true, "C:\\Daten\\a.txt", Job::kPack},
#ifdef _WIN32
        {"file:///C:/Daten/a%20b.gz", false, true, "C:/Daten/a b.gz", Job::kUnpack},
#else
        {"file:///C:/Daten/a%20b.gz", false, true, "/C:/Daten/a b.gz", Job::kUnpack},
#endif
    };
    // Each check prints the word, since a failed EXPECT_EQ does not stop the loop and several rows
    // may fail in one run.
    for (const HandedCase& c : cases) {
        const commands::HandedOver handed = commands::ReadHandedOver(c.word, c.check);
        EXPECT_EQ(handed.local, c.local) << c.word;
        EXPECT_EQ(handed.path, c.path) << c.word;
        EXPECT_EQ(handed.job, c.job) << c.word;
    }
}

}  // namespace
