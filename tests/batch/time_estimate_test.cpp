// The speed, time left and the texts made of them, driven by a made-up clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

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
    // 100 MB done of 1000 at 50 MB/s: 18 s left, in steps of 1 s below 20 s.
    EXPECT_EQ(estimate.SecondsLeft(), 18);
    EXPECT_EQ(commands::SpeedAndTimeLeftText(estimate, Untranslated), "50 MB/s, noch etwa 18 s");
}

TEST(TimeEstimate, AFigureChangesAtMostTwiceASecond) {
    TimeEstimate estimate;
    estimate.Begin(0);
    int changes = 0;
    for (std::int64_t now = 10; now <= 3000; now += 10)
        changes += estimate.Update(static_cast<std::uint64_t>(now) * 1000, 10'000'000, now);
    EXPECT_EQ(changes, 6);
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

// A rate trace: how fast the work goes (bytes per second) at each working second, and the bytes
// the command reports at a time (a whole block, as the threaded coders do).
struct Trace {
    const char* name;
    double (*rate)(double seconds);
    std::uint64_t total;
    std::uint64_t block;
};

// The bytes the command has reported after every 50 ms of the trace, to the end.
std::vector<std::uint64_t> Reported(const Trace& trace) {
    std::vector<std::uint64_t> reported;
    double done = 0;
    for (int tick = 0; reported.empty() || reported.back() < trace.total; ++tick) {
        done = std::min(done + trace.rate(tick * 0.05) * 0.05, static_cast<double>(trace.total));
        auto bytes = static_cast<std::uint64_t>(done);
        if (bytes < trace.total) bytes -= bytes % trace.block;
        reported.push_back(bytes);
    }
    return reported;
}

// From a fifth of the work on, the time shown is within a fifth of the true time left (or within
// a second, its step at the end), it never blanks once shown, it counts down in steps of 1 s
// below 10 s and does not go up and down.
TEST(TimeEstimate, TheTimeLeftHoldsOverRateTraces) {
    const Trace kTraces[] = {
        {"steady", [](double) { return 100e6; }, 1400 * kMB, 1 << 20},
        // The first two seconds at a quarter of the speed (a cold disk, the threads starting).
        {"slow start", [](double t) { return t < 2 ? 25e6 : 100e6; }, 1400 * kMB, 1 << 20},
        // Two seconds at half the speed in the middle (another program reading the disk).
        {"slow middle", [](double t) { return t >= 6 && t < 8 ? 50e6 : 100e6; }, 1400 * kMB,
         1 << 20},
        // The background: half the processors at the lowest priority get the machine in spells,
        // and their blocks of 4 MB land in bursts.
        {"background", [](double t) { return std::fmod(t, 1.7) < 1.0 ? 60e6 : 10e6; }, 600 * kMB,
         4 * kMB},
    };
    for (const Trace& trace : kTraces) {
        SCOPED_TRACE(trace.name);
        const std::vector<std::uint64_t> reported = Reported(trace);
        const double end = static_cast<double>(reported.size()) * 0.05;
        TimeEstimate estimate;
        estimate.Begin(0);
        bool shown = false;
        std::int64_t previous = -1;
        int rises = 0;
        std::set<std::int64_t> below_ten;  // the figures shown below 10 s
        for (std::size_t i = 0; i < reported.size(); ++i) {
            const auto now = static_cast<std::int64_t>(i + 1) * 50;
            if (!estimate.Update(reported[i], trace.total, now)) continue;
            if (!estimate.Known()) {
                EXPECT_FALSE(shown) << "blank again at " << now << " ms";
                continue;
            }
            shown = true;
            const std::int64_t left = estimate.SecondsLeft();
            if (left < 10) below_ten.insert(left);
            if (left > previous && previous >= 0) ++rises;
            previous = left;
            if (reported[i] * 5 < trace.total) continue;
            const double truth = end - static_cast<double>(now) / 1000;
            EXPECT_LE(std::abs(static_cast<double>(left) - truth), std::max(0.2 * truth, 1.0))
                << "at " << now << " ms: shown " << left << " s, true " << truth << " s";
        }
        EXPECT_TRUE(shown);
        EXPECT_LE(rises, 1);
        // Counted down second by second, not held at a coarse step.
        EXPECT_GE(below_ten.size(), 7u);
    }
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
}

TEST(TimeEstimateTexts, TheFinishedLineCountsWhatWasDoneAndNamesWhatWasNot) {
    const struct {
        commands::FinishedCounts counts;
        std::int64_t ms;
        const char* line;
    } kCases[] = {
        {{5, 5}, 12'400, "Fertig: 5 Dateien in 12 s"},
        {{1, 1}, 80'000, "Fertig: 1 Datei in 1 min 20 s"},
        {{12, 3, 9}, 2'000, "Fertig: 3 von 12 Dateien, 9 fehlgeschlagen, in 2 s"},
        {{1, 0, 1}, 0, "Fertig: 0 von 1 Datei, 1 fehlgeschlagen, in 0 s"},
        {{1, 0, 0, 0, 0, 1}, 3'000, "Fertig: 0 von 1 Datei, 1 abgebrochen, in 3 s"},
        {{6, 2, 1, 0, 1, 1, 1},
         4'000,
         "Fertig: 2 von 6 Dateien, 1 fehlgeschlagen, 1 übersprungen, 1 abgebrochen, 1 nicht "
         "begonnen, in 4 s"},
        // A check that found damage did its work, and says what it found.
        {{4, 4, 0, 1}, 1'000, "Fertig: 4 von 4 Dateien, 1 nicht in Ordnung, in 1 s"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(commands::FinishedText(c.counts, c.ms, Untranslated), c.line);
}

TEST(TimeEstimateTexts, SlowSpeedsKeepADecimalInTheWindowsLanguage) {
    TimeEstimate estimate;
    std::int64_t now = 0;
    std::uint64_t done = 0;
    estimate.Begin(now);
    Feed(estimate, done, now, 50'000 * kMB, 4.2, 3000);
    // 12.6 MB done of 50 000 at 4.2 MB/s: about 3 h 18 min, in whole minutes.
    EXPECT_EQ(commands::SpeedAndTimeLeftText(estimate, Untranslated),
              "4,2 MB/s, noch etwa 3 h 18 min");
    const commands::Translate english = [](const char*, const char* text) -> std::string {
        const std::string t = text;
        if (t == ",") return ".";
        if (t == "%1 MB/s, noch etwa %2") return "%1 MB/s, about %2 left";
        return t;
    };
    EXPECT_EQ(commands::SpeedAndTimeLeftText(estimate, english), "4.2 MB/s, about 3 h 18 min left");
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
