// The choices as they are kept per user and set on the command line.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "commands/choices.hpp"

namespace {

using commands::Choices;
using commands::Preset;

// Covers all six pairs of preset and flag, writing through StoredValue and reading back through
// StoredChoices.
TEST(StoredChoices, WhatIsWrittenIsReadBack) {
    for (const Preset preset : {Preset::kFaster, Preset::kNormal, Preset::kSmaller}) {
        for (const bool flag : {false, true}) {
            Choices choices;
            choices.preset = preset;
            choices.to_trash = flag;
            // Set opposite to to_trash, so that mixing up the two keys on either side would show.
            choices.background = !flag;
            std::map<std::string, std::string> store;
            // A new choice needs its key in this list. The map's operator[] answers a key that was
            // not written with an empty string, so the choice would not be read back as set.
            for (const char* key :
                 {commands::kPresetKey, commands::kTrashKey, commands::kBackgroundKey})
                store[key] = commands::StoredValue(choices, key);
            const Choices read =
                commands::StoredChoices([&](const char* key) { return store[key]; });
            EXPECT_EQ(read.preset, preset);
            EXPECT_EQ(read.to_trash, flag);
            EXPECT_EQ(read.background, !flag);
        }
    }
}

TEST(StoredChoices, GarbageAndMissingValuesGiveTheDefaults) {
    // Several entries are near misses: another case, a trailing space, a trailing newline. They
    // hold the reader to exact matches, without trimming or folding case.
    const char* kGarbage[] = {"",    "schneller", "FASTER",   "1",
                              "yes", "true ",     "\xFF\xFE", "smaller\n"};
    for (const char* text : kGarbage) {
        // The same text answers whichever key is asked for, so one read tests all three fields.
        const Choices read =
            commands::StoredChoices([&](const char*) { return std::string(text); });
        EXPECT_EQ(read.preset, Preset::kNormal) << text;
        EXPECT_FALSE(read.to_trash) << text;
        EXPECT_FALSE(read.background) << text;
    }
}

TEST(ChoiceOptions, GzipsWordsSetTheChoiceForThisRun) {
    // Rows with taken false expect the default choices, so a refused word must leave them
    // unchanged. "--fastest" shows that beginning with a known option is not enough, "fast" that
    // the dashes belong to it.
    const struct {
        const char* word;
        bool taken;
        Preset preset;
        bool to_trash;
        bool background;
    } kCases[] = {
        {"--fast", true, Preset::kFaster, false, false},
        {"--best", true, Preset::kSmaller, false, false},
        {"--trash", true, Preset::kNormal, true, false},
        {"--background", true, Preset::kNormal, false, true},
        {"--fastest", false, Preset::kNormal, false, false},
        {"-1", false, Preset::kNormal, false, false},
        {"fast", false, Preset::kNormal, false, false},
    };
    for (const auto& c : kCases) {
        // Fresh for each word, or an earlier option would still be set in the next row.
        Choices choices;
        EXPECT_EQ(commands::ApplyChoiceOption(c.word, choices), c.taken) << c.word;
        EXPECT_EQ(choices.preset, c.preset) << c.word;
        EXPECT_EQ(choices.to_trash, c.to_trash) << c.word;
        EXPECT_EQ(choices.background, c.background) << c.word;
    }
}

}  // namespace
