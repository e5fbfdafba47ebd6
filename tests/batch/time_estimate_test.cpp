// The speed, time left and the texts made of them, driven by a made-up clock.
#include <gtest/gtest.h>

#include <string>

#include "commands/time_estimate.hpp"

namespace {

using commands::TimeEstimate;
using commands::Untranslated;

constexpr std::uint64_t kMB = 1'000'000;

// Feeds a steady `mb_per_s` for `ms` milliseconds in readings every `step` ms, from `start`.
void Feed(TimeEstimate& estimate, std::uint64_t& done, std::int64_t& now, std::uint64_t total,
          double mb_per_s, std::int64_t ms, std::int64_t step = 100) {
    for (std::int64_t t = 0; t < ms; t += step) {
        now += step;
        done += static_cast<std::uint64_t>(mb_per_s * static_cast<double>(kMB) *
                                           static_cast<double>(step) / 1000.0);
        estimate.Update(done, total, now);
    }
}

TEST(TimeEstimate, NothingInTheFirstSecondThenTheRateAndTimeLeft) {
    TimeEstimate estimate;
    std::int64_t now = 5000;
    std::uint64_t done = 0;
    estimate.Begin(now);
    Feed(estimate, done, now, 1000 * kMB, 50, 900);
    EXPECT_FALSE(estimate.Known());
    EXPECT_EQ(estimate.SecondsLeft(), -1);
    EXPECT_EQ(commands::SpeedAndTimeLeftText(estimate, Untranslated), "");
    Feed(estimate, done, now, 1000 * kMB, 50, 1100);
    ASSERT_TRUE(estimate.Known());
    EXPECT_NEAR(estimate.BytesPerSecond(), 50.0 * kMB, 1.0 * kMB);
    // 100 MB done of 1000 at 50 MB/s: 18 s left, shown rounded up to 20 s.
    EXPECT_EQ(estimate.SecondsLeft(), 18);
    EXPECT_EQ(commands::SpeedAndTimeLeftText(estimate, Untranslated), "50 MB/s, noch etwa 20 s");
}

TEST(TimeEstimate, AFigureChangesAtMostTwiceASecond) {
    TimeEstimate estimate;
    estimate.Begin(0);
    int changes = 0;
    for (std::int64_t now = 10; now <= 3000; now += 10)
        changes += estimate.Update(static_cast<std::uint64_t>(now) * 1000, 10'000'000, now);
    EXPECT_EQ(changes, 6);
}

TEST(TimeEstimate, ASuddenChangeOfRateIsUnsteadyUntilTheSmoothedRateFollows) {
    TimeEstimate estimate;
    std::int64_t now = 0;
    std::uint64_t done = 0;
    estimate.Begin(now);
    Feed(estimate, done, now, 100'000 * kMB, 100, 3000);
    ASSERT_TRUE(estimate.Known());
    // The disk turns slow: a tenth of the speed. Not shown at once...
    Feed(estimate, done, now, 100'000 * kMB, 10, 500);
    EXPECT_FALSE(estimate.Known());
    // ...but once the smoothed rate has come down to it.
    Feed(estimate, done, now, 100'000 * kMB, 10, 5000);
    ASSERT_TRUE(estimate.Known());
    EXPECT_NEAR(estimate.BytesPerSecond(), 10.0 * kMB, 3.0 * kMB);
}

TEST(TimeEstimate, ReadingsGoingBackwardsOrBeforeTheStartAreIgnored) {
    TimeEstimate estimate;
    EXPECT_FALSE(estimate.Update(100, 1000, 600));
    estimate.Begin(1000);
    EXPECT_TRUE(estimate.Update(5 * kMB, 100 * kMB, 1600));
    EXPECT_FALSE(estimate.Update(4 * kMB, 100 * kMB, 2200));  // fewer bytes than before
    EXPECT_FALSE(estimate.Update(6 * kMB, 100 * kMB, 1500));  // earlier than before
    EXPECT_TRUE(estimate.Update(10 * kMB, 100 * kMB, 2200));
    EXPECT_TRUE(estimate.Known());
}

TEST(TimeEstimateTexts, DurationsAndTimeLeftAsAPersonReadsThem) {
    const struct {
        std::int64_t seconds;
        const char* duration;
    } kCases[] = {{0, "0 s"},    {12, "12 s"},        {59, "59 s"},
                  {60, "1 min"}, {80, "1 min 20 s"},  {3599, "59 min 59 s"},
                  {3600, "1 h"}, {3900, "1 h 5 min"}, {-3, "0 s"}};
    for (const auto& c : kCases)
        EXPECT_EQ(commands::DurationText(c.seconds, Untranslated), c.duration) << c.seconds;
    EXPECT_EQ(commands::FinishedText(5, 12'400, Untranslated), "Fertig: 5 Dateien in 12 s");
    EXPECT_EQ(commands::FinishedText(1, 80'000, Untranslated), "Fertig: 1 Datei in 1 min 20 s");
}

TEST(TimeEstimateTexts, SlowSpeedsKeepADecimalInTheWindowsLanguage) {
    TimeEstimate estimate;
    std::int64_t now = 0;
    std::uint64_t done = 0;
    estimate.Begin(now);
    Feed(estimate, done, now, 50'000 * kMB, 4.2, 3000);
    // 12.6 MB done of 50 000 at 4.2 MB/s: about 3 h 18 min, rounded up to whole minutes.
    EXPECT_EQ(commands::SpeedAndTimeLeftText(estimate, Untranslated),
              "4,2 MB/s, noch etwa 3 h 19 min");
    const commands::Translate english = [](const char*, const char* text) -> std::string {
        const std::string t = text;
        if (t == ",") return ".";
        if (t == "%1 MB/s, noch etwa %2") return "%1 MB/s, about %2 left";
        return t;
    };
    EXPECT_EQ(commands::SpeedAndTimeLeftText(estimate, english), "4.2 MB/s, about 3 h 19 min left");
}

TEST(TimeEstimateTexts, TheTitleCarriesThePercentageWhileWorkRuns) {
    EXPECT_EQ(commands::TitleText(42, Untranslated), "42 % – Zwingel");
    EXPECT_EQ(commands::TitleText(0, Untranslated), "0 % – Zwingel");
    EXPECT_EQ(commands::TitleText(140, Untranslated), "100 % – Zwingel");
    EXPECT_EQ(commands::TitleText(-1, Untranslated), "Zwingel");
}

TEST(ShortenedPath, TheFileNameAlwaysShowsAndTheMiddleGoes) {
    const auto at_most = [](std::size_t bytes) {
        return [bytes](const std::string& text) { return text.size() <= bytes; };
    };
    const std::string path = "/home/anna/Dokumente/Projekte/2026/Fotos/bild.png";
    EXPECT_EQ(commands::ShortenedPath(path, at_most(200)), path);
    const std::string short_one = commands::ShortenedPath(path, at_most(30));
    EXPECT_LE(short_one.size(), 30u);
    EXPECT_EQ(short_one.substr(0, 5), "/home");
    EXPECT_EQ(short_one.substr(short_one.size() - 15), "/Fotos/bild.png");
    EXPECT_NE(short_one.find("\xE2\x80\xA6"), std::string::npos);
    // Nothing fits: the name stays whole all the same.
    EXPECT_EQ(commands::ShortenedPath(path, at_most(3)), "\xE2\x80\xA6/bild.png");
    // A name without a folder is never cut.
    EXPECT_EQ(commands::ShortenedPath("bild.png", at_most(3)), "bild.png");
}

TEST(ShortenedPath, CutsOnlyBetweenCharacters) {
    const std::string path = "/ääääää/öööööö/üüüüüü/x.txt";
    for (std::size_t bytes = 8; bytes < path.size(); ++bytes) {
        const std::string cut = commands::ShortenedPath(
            path, [bytes](const std::string& text) { return text.size() <= bytes; });
        // Every byte sequence stays whole UTF-8: no lone continuation bytes and no cut lead byte.
        for (std::size_t i = 0; i < cut.size();) {
            const auto lead = static_cast<unsigned char>(cut[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
            ASSERT_NE(lead & 0xC0, 0x80u) << cut;
            for (std::size_t k = 1; k < length; ++k)
                ASSERT_EQ(static_cast<unsigned char>(cut[i + k]) & 0xC0, 0x80u) << cut;
            i += length;
        }
        EXPECT_EQ(cut.substr(cut.size() - 6), "/x.txt");
    }
}

}  // namespace
