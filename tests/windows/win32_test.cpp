// What the Win32 window decides without showing anything: its English texts (made from
// zwingel_en.ts at build time) for every text it looks up, its command line, the hand-over of
// files from a second launch, and its DPI arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "commands/batch.hpp"
#include "commands/outcome.hpp"
#include "commands/window_texts.hpp"
#include "tests/support/test_support.hpp"
#include "win32/command_line.hpp"
#include "win32/dpi.hpp"
#include "win32/language.hpp"
#include "win32/text_table.hpp"

namespace {

using commands::Job;

// A translate that looks every text up in the English table and records each one it lacks.
class CheckedEnglish {
  public:
    // The lambda keeps a pointer to this object, so the CheckedEnglish has to outlive every
    // Translate made from it. The tests therefore declare it first and keep it to the end of the
    // test body.
    commands::Translate hook() {
        return [this](const char* context, const char* text) -> std::string {
            if (text[0] == '\0') return text;  // "nothing to add", never translated
            const char* english = win32::EnglishFor(context, text);
            if (english == nullptr) {
                // The context is part of the entry, since the same text can be present under one
                // context and lacking under another. Handing back the untranslated text lets the
                // caller carry on, so one run collects all the gaps it meets.
                missing.insert(std::string(context) + ": " + text);
                return text;
            }
            return english;
        };
    }
    // A set, so a text looked up many times is listed once. Comparing it with an empty set makes a
    // failing test print the lacking texts themselves.
    std::set<std::string> missing;
};

TEST(EnglishTable, IsMadeFromTheTranslationFileWithItsBytesIntact) {
    // Guards the loop below: with an empty table it would run zero times and pass. ASSERT ends the
    // test here, while the EXPECT in the loop goes on and reports each entry that is blank.
    ASSERT_GT(win32::kEnglishTextCount, 50u);
    for (std::size_t i = 0; i < win32::kEnglishTextCount; ++i) {
        EXPECT_GT(std::strlen(win32::kEnglishTexts[i].translation), 0u)
            << win32::kEnglishTexts[i].source;
    }
    EXPECT_STREQ(win32::EnglishFor("Batch", "Fertig."), "Done.");
    // Non-ASCII and '&' in the key survive the trip through the generated table.
    EXPECT_STREQ(win32::EnglishFor("TGZIPForm", "GZIP-Datei ö&ffnen"), "&Open gzip file");
    EXPECT_EQ(win32::EnglishFor("Batch", "GZIP-Datei ö&ffnen"), nullptr);  // context matters
    EXPECT_EQ(win32::EnglishFor("TGZIPForm", "nicht da"), nullptr);
}

// Windows calls the desktop's trash the Recycle Bin; the German says Papierkorb on both, and the
// option keeps its name.
TEST(EnglishTable, TheTrashIsTheRecycleBin) {
    // Passing false selects the English table, true the German originals, as the last check of
    // this test does.
    const commands::Translate english = win32::TranslateFor(false);
    EXPECT_EQ(commands::SettingsDialogTexts(english).to_trash,
              "Put the original into the &Recycle Bin");
    EXPECT_EQ(english("Batch", "Das Original ist im Papierkorb."),
              "The original is in the Recycle Bin.");
    EXPECT_EQ(english("Batch", "Originale im Papierkorb: %1"), "Originals in the Recycle Bin: %1");
    const std::string help = commands::HelpText(english);
    // The run of spaces is part of the match, so a change to the column layout of the help text
    // fails here as well as a change of wording.
    EXPECT_NE(help.find("  --trash           put the original into the Recycle Bin"),
              std::string::npos)
        << help;
    for (std::size_t i = 0; i < win32::kEnglishTextCount; ++i) {
        std::string text = win32::kEnglishTexts[i].translation;
        // Cuts the option's name (7 characters) out of a copy, so that what remains is prose only.
        // Each round shortens the text, so the loop ends even when the option occurs several
        // times.
        for (std::size_t at; (at = text.find("--trash")) != std::string::npos;) text.erase(at, 7);
        // The search is case-sensitive and also finds the word inside longer ones. An entry such
        // as "move to trash" fails, while "--trash" alone passes because it was erased above.
        EXPECT_EQ(text.find("trash"), std::string::npos) << win32::kEnglishTexts[i].translation;
    }
    // The German side of the same setting: the English wording must come from the table and leave
    // the source text as it is.
    EXPECT_EQ(commands::SettingsDialogTexts(win32::TranslateFor(true)).to_trash,
              "Original in den &Papierkorb legen");
}

TEST(EnglishTable, GermanUsersGetTheOriginalsAndOthersTheTableWithGermanForAMissingText) {
    EXPECT_EQ(win32::TranslateFor(true)("Batch", "Fertig."), "Fertig.");
    EXPECT_EQ(win32::TranslateFor(false)("Batch", "Fertig."), "Done.");
    // An unknown text comes back unchanged, not empty, so a gap in the table shows up as German in
    // an English window.
    EXPECT_EQ(win32::TranslateFor(false)("Batch", "nicht da"), "nicht da");
}

TEST(EnglishTable, EveryTextOfTheWindowAndItsDialogsResolves) {
    // Most results below are thrown away. The calls are made for the lookups they cause, which the
    // hook records; a new function that produces texts for the window is covered only once it is
    // called here too.
    CheckedEnglish english;
    const commands::Translate translate = english.hook();
    const commands::WindowCaptions captions = commands::Captions(translate);
    // Shows that the hook really delivers table entries: if no lookup took place, the set of
    // missing texts would be empty as well.
    EXPECT_EQ(captions.pack, "&New gzip file");
    for (Job job : {Job::kPack, Job::kUnpack}) commands::OpenDialogFor(job, translate);
    commands::AskExistingTexts("C:\\a.gz", "C:\\a (1).gz", translate);
    commands::QuitQuestionTexts(translate);
    commands::HelpText(translate);
    commands::UnknownOptionText("-x", translate);
    commands::TestNeedsFileText(translate);
    const commands::SettingsTexts settings = commands::SettingsDialogTexts(translate);
    EXPECT_EQ(settings.title, "Settings");
    EXPECT_EQ(english.missing, std::set<std::string>{});
}

TEST(EnglishTable, EveryReasonAndCheckLineResolves) {
    CheckedEnglish english;
    const commands::Translate translate = english.hook();
    // Walks the enum by number with both ends included. This relies on the values being
    // consecutive, with kDone first and kWriteError last; a reason placed after kWriteError would
    // need a new upper end here.
    for (int r = static_cast<int>(commands::Reason::kDone);
         r <= static_cast<int>(commands::Reason::kWriteError); ++r) {
        // Each reason is paired with both leftovers, so that wording which depends on the two
        // together is looked up as well.
        for (commands::Leftover leftover :
             {commands::Leftover::kNothing, commands::Leftover::kPartial}) {
            commands::Outcome outcome;
            outcome.reason = static_cast<commands::Reason>(r);
            outcome.leftover = leftover;
            outcome.output = "C:\\out.txt";
            // The success flag is derived from the reason, so it is true for kDone alone and the
            // two arguments never contradict each other.
            commands::TestLine("C:\\a.gz", outcome.reason == commands::Reason::kDone, outcome,
                               translate);
        }
    }
    EXPECT_EQ(english.missing, std::set<std::string>{});
}

// A window that answers every question with "keep both" and cancels when told to.
class QuietWindow : public commands::BatchWindow {
  public:
    // Only a reference is kept, so the batch must be declared before the window and outlive it.
    explicit QuietWindow(commands::Batch& batch) : batch_(batch) {}
    void SetStatusText(const std::string&) override {}
    void SetBarMaximum(std::int32_t) override {}
    void SetBarPosition(std::int32_t) override {}
    void ProcessEvents() override {
        // Counts down once per call and cancels on reaching zero: with 3, the third call cancels.
        // Zero means no cancelling, and since the counter stays at zero afterwards, one setting
        // cancels at most once.
        if (cancel_at_events > 0 && --cancel_at_events == 0) batch_.Cancel();
    }
    // The bool reference is left untouched, so it keeps the value the caller gave it, and the
    // answer is the same each time.
    commands::ExistingAnswer AskExistingInBatch(const std::string&, const std::string&, bool,
                                                bool&) override {
        return commands::ExistingAnswer::kKeepBoth;
    }
    // Passes on the batch's own state instead of keeping a second flag, so a Cancel made in
    // ProcessEvents is visible here at once.
    bool CancelRequested() override { return batch_.CancelRequested(); }
    int cancel_at_events = 0;

  private:
    commands::Batch& batch_;
};

TEST(EnglishTable, TheBatchsStatusLinesAndMessagesResolve) {
    testing_support::TempDir dir;
    // 300 * 1024 is 307200 bytes, used for all three files.
    const testing_support::Bytes data = testing_support::make_data(300 * 1024, true);
    testing_support::write_file(dir.file("a.txt"), data);
    testing_support::write_file(dir.file("a.txt.gz"), data);  // in the way, and no gzip file
    testing_support::write_file(dir.file("c.txt"), data);
    CheckedEnglish english;
    const commands::Translate translate = english.hook();

    // One file, then several with every kind of end: done, kept both, failed, foreign, checked,
    // stopped and not started.
    {
        commands::Batch batch(translate);
        QuietWindow window(batch);
        batch.Add(dir.file("c.txt"), Job::kPack);
        // The work happens in the condition; RunNext is called until it returns false, so Message
        // and DoneStatus are asked for a finished batch.
        while (batch.RunNext(window)) {
        }
        batch.Message();
        batch.DoneStatus();
    }
    {
        // A new batch and window, but the same translate, so gaps from both blocks gather in one
        // set that is checked after them.
        commands::Batch batch(translate);
        QuietWindow window(batch);
        batch.Add(dir.file("a.txt"), Job::kPack);
        batch.Add(dir.file("a.txt.gz"), Job::kUnpack);
        batch.Add(dir.file("a.txt.gz"), Job::kTest);
        // No file of this name was written above, which gives the batch its failing entry.
        batch.Add(dir.file("fehlt.txt"), Job::kPack);
        batch.AddForeign("https://example.org/a.gz");
        batch.Add(dir.file("c.txt"), Job::kPack);
        batch.Add(dir.file("a.txt"), Job::kPack);
        window.cancel_at_events = 0;
        // The count is tested before RunNext, so after five calls no further entry is started
        // before the cancellation below is set up.
        for (int i = 0; i < 5 && batch.RunNext(window); ++i) {
        }
        // From here the next ProcessEvents call cancels the batch, which leaves the remaining
        // entries to end as stopped or not started.
        window.cancel_at_events = 1;
        while (batch.RunNext(window)) {
        }
        const commands::BatchMessage message = batch.Message();
        EXPECT_NE(message.text.find("of"), std::string::npos) << message.text;
        batch.DoneStatus();
    }
    EXPECT_EQ(english.missing, std::set<std::string>{});
}

// The rows below fill these fields by position, so a field added or moved here means changing
// every row.
struct LineCase {
    std::vector<std::string> words;
    bool help, version, test, test_in_window;
    std::string unknown;
    std::vector<std::string> files;
};

TEST(CommandLine, ReadsTheSameWordsAsTheLinuxProgram) {
    // The rows also fix the finer rules: of two unknown options the first is reported and neither
    // becomes a file, everything after "--" is a file, and a lone "-" is a file name too.
    const LineCase cases[] = {
        {{}, false, false, false, false, "", {}},
        {{"C:\\Mit Leerzeichen\\ä.txt", "b.gz"},
         false,
         false,
         false,
         false,
         "",
         {"C:\\Mit Leerzeichen\\ä.txt", "b.gz"}},
        {{"--test", "a.gz"}, false, false, true, false, "", {"a.gz"}},
        {{"-t", "a.gz"}, false, false, true, false, "", {"a.gz"}},
        {{"--test-in-window", "a.gz"}, false, false, false, true, "", {"a.gz"}},
        {{"-h"}, true, false, false, false, "", {}},
        {{"--version"}, false, true, false, false, "", {}},
        {{"-x", "--y", "a"}, false, false, false, false, "-x", {"a"}},
        {{"--", "-x", "--test"}, false, false, false, false, "", {"-x", "--test"}},
        {{"-", "a"}, false, false, false, false, "", {"-", "a"}},
    };
    for (const LineCase& c : cases) {
        const win32::CommandLine line = win32::ParseCommandLine(c.words);
        // Labels a failing row by its first word. The first row has no words, and front() on an
        // empty vector is undefined, hence the placeholder.
        const std::string what = c.words.empty() ? "(none)" : c.words.front();
        EXPECT_EQ(line.help, c.help) << what;
        EXPECT_EQ(line.version, c.version) << what;
        EXPECT_EQ(line.test, c.test) << what;
        EXPECT_EQ(line.test_in_window, c.test_in_window) << what;
        EXPECT_EQ(line.unknown_option, c.unknown) << what;
        EXPECT_EQ(line.files, c.files) << what;
    }
}

// The choice options for one run: on top of the stored choices, the last preset given wins, and
// they mix with every other word; after "--" they are file names.
TEST(CommandLine, ChoiceOptionsHoldForTheRunOnTopOfTheStoredChoices) {
    struct ChoiceCase {
        std::vector<std::string> words;
        commands::Choices stored;
        std::vector<std::string> files;
        commands::Preset preset;
        bool to_trash;
        bool background;
    };
    using commands::Preset;
    const commands::Choices normal;
    // The stored choices differ from the defaults in preset and trash, so a row can show which of
    // them an option replaces: "--fast" changes the preset to kFaster, while to_trash stays true.
    const commands::Choices kept{Preset::kSmaller, true, false};
    const ChoiceCase cases[] = {
        {{"a.txt"}, normal, {"a.txt"}, Preset::kNormal, false, false},
        {{"a.txt"}, kept, {"a.txt"}, Preset::kSmaller, true, false},
        {{"--fast", "a.txt"}, kept, {"a.txt"}, Preset::kFaster, true, false},
        {{"a.txt", "--best"}, normal, {"a.txt"}, Preset::kSmaller, false, false},
        {{"--best", "--fast", "a"}, normal, {"a"}, Preset::kFaster, false, false},
        {{"--fast", "--best", "a"}, normal, {"a"}, Preset::kSmaller, false, false},
        {{"--trash", "--background", "a"}, normal, {"a"}, Preset::kNormal, true, true},
        {{"--test", "--background", "a.gz"}, normal, {"a.gz"}, Preset::kNormal, false, true},
        {{"--", "--fast", "--trash"}, normal, {"--fast", "--trash"}, Preset::kNormal, false, false},
    };
    for (const ChoiceCase& c : cases) {
        const win32::CommandLine line = win32::ParseCommandLine(c.words);
        const std::string what = c.words.front();
        EXPECT_EQ(line.unknown_option, "") << what;
        EXPECT_EQ(line.files, c.files) << what;
        // Parsing only collects the option words; they take effect here, when they are laid over
        // the stored choices. The expected values in each row are those after this step.
        const commands::Choices run = win32::WithOptions(c.stored, line.choice_options);
        EXPECT_EQ(run.preset, c.preset) << what;
        EXPECT_EQ(run.to_trash, c.to_trash) << what;
        EXPECT_EQ(run.background, c.background) << what;
    }
    // Near misses are unknown options, not choices.
    for (const char* word : {"--Fast", "--best=1", "-1", "--trashes"})
        EXPECT_EQ(win32::ParseCommandLine({word, "a"}).unknown_option, word);
}

// A second launch's options reach the running window in the message's kind; without options
// the kind is the one launches before them sent, so old and new launches understand each other.
TEST(HandOver, ChoiceOptionsCrossInTheKindAndAnOptionFreeKindIsTheOldOne) {
    EXPECT_EQ(win32::HandOverKind(false, {}), win32::kHandOverAsNamed);
    EXPECT_EQ(win32::HandOverKind(true, {}), win32::kHandOverTest);
    // The round trip compares ordered vectors, so each set has to list its options in the order in
    // which ReadHandOverKind gives them back.
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--fast"},
        {"--best"},
        {"--trash"},
        {"--background"},
        {"--fast", "--trash", "--background"},
        {"--best", "--background"},
        {"--keep-tar"},
        {"--tar-folder"},
        {"--fast", "--trash", "--keep-tar"}};
    for (bool check : {false, true}) {
        for (const auto& options : option_sets) {
            // A new request for each round, so that values left from the round before cannot make
            // a comparison pass. ASSERT stops before a request that was not filled is looked at.
            win32::HandOverRequest request;
            ASSERT_TRUE(win32::ReadHandOverKind(win32::HandOverKind(check, options), request));
            EXPECT_EQ(request.check, check);
            EXPECT_EQ(request.choice_options, options);
        }
    }
    // The preset given last is the one that crosses.
    win32::HandOverRequest request;
    ASSERT_TRUE(win32::ReadHandOverKind(win32::HandOverKind(false, {"--fast", "--best"}), request));
    EXPECT_EQ(request.choice_options, std::vector<std::string>{"--best"});
    // So is the tarball word given last.
    ASSERT_TRUE(win32::ReadHandOverKind(win32::HandOverKind(false, {"--tar-folder", "--keep-tar"}),
                                        request));
    // The request still held "--best" from the read before, so this also shows that reading
    // replaces the options and does not append to them.
    EXPECT_EQ(request.choice_options, std::vector<std::string>{"--keep-tar"});
    // Another program's message, or bits this window does not know, are refused.
    for (ULONG_PTR kind :
         {ULONG_PTR{0}, ULONG_PTR{0x5A570003}, win32::kHandOverAsNamed | 0x300,
          win32::kHandOverAsNamed | 0x3000, win32::kHandOverAsNamed | 0x4000, ULONG_PTR{0x100}})
        EXPECT_FALSE(win32::ReadHandOverKind(kind, request)) << kind;
}

TEST(HandOver, PathsCrossInOneMessageAsTheyWere) {
    // The paths cover a space, letters beyond ASCII and an emoji that takes two wchar_t units on
    // Windows. The one-letter path comes last, so that cutting a single unit off the message is
    // enough to lose it.
    const std::vector<std::wstring> paths = {L"C:\\Daten\\mit Leerzeichen.txt",
                                             L"D:\\\u00e4\u00f6\u00fc\\\U0001F600.gz", L"x"};
    const std::wstring packed = win32::PackHandover(paths);
    // The size counts wchar_t units, not bytes.
    EXPECT_EQ(win32::UnpackHandover(packed.data(), packed.size()), paths);
    // A message cut short loses its incomplete last path, never turns it into another name.
    EXPECT_EQ(win32::UnpackHandover(packed.data(), packed.size() - 1),
              (std::vector<std::wstring>{paths[0], paths[1]}));
    EXPECT_TRUE(win32::UnpackHandover(packed.data(), 0).empty());
}

// The expected values are size * dpi / 96. At 96 DPI sizes stay as designed; 32 at 120 gives
// exactly 40, and 531 at 144 gives 796.5, where the half goes up to 797. Plain integer division
// would give 796.
TEST(Dpi, TheDesignedPanelScalesWithTheMonitor) {
    EXPECT_EQ(win32::Scale(531, 96), 531);
    EXPECT_EQ(win32::Scale(131, 96), 131);
    EXPECT_EQ(win32::Scale(32, 120), 40);    // 125 %
    EXPECT_EQ(win32::Scale(531, 144), 797);  // 150 %, rounded to the nearer pixel
    EXPECT_EQ(win32::Scale(145, 192), 290);  // 200 %
}

}  // namespace
