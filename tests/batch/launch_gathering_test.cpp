// When a batch's summary shows while launches keep handing files over: one summary for a row of
// launches, as Explorer makes them, and at once for files that came no other way.
#include <gtest/gtest.h>

#include <cstdint>

#include "commands/launch_gathering.hpp"

namespace {

using commands::LaunchGathering;

TEST(LaunchGathering, WaitsAMomentAfterTheLastLaunchAndNotAtAllWithoutOne) {
    LaunchGathering gathering;
    EXPECT_EQ(gathering.SummaryWait(5000), 0);  // files from the window's own dialog
    gathering.Arrived(0);
    EXPECT_EQ(gathering.SummaryWait(0), LaunchGathering::kQuietMs);
    EXPECT_EQ(gathering.SummaryWait(400), LaunchGathering::kQuietMs - 400);
    EXPECT_EQ(gathering.SummaryWait(LaunchGathering::kQuietMs), 0);
    gathering.Arrived(900);  // the next launch starts the moment again
    EXPECT_EQ(gathering.SummaryWait(LaunchGathering::kQuietMs), 900);
    EXPECT_EQ(gathering.SummaryWait(900 + LaunchGathering::kQuietMs + 1), 0);
}

struct Row {
    const char* what;
    int launches;
    std::int64_t gap_ms;   // between one launch's arrival and the next
    std::int64_t work_ms;  // each launch's file
    int summaries;
};

// Drives the gathering as the window does: a launch's file joins the queue when it arrives, the
// queue works its files one after the other, and once it runs dry the window asks whether the
// summary may show; told to wait, it waits, woken early by the next launch. Files that arrive
// while a summary is up begin the next batch. Returns the summaries shown.
int Summaries(const Row& row) {
    LaunchGathering gathering;
    const auto arrival = [&row](int launch) { return launch * row.gap_ms; };
    std::int64_t now = 0;
    int next = 0;      // the next launch to arrive
    int queued = 0;    // files waiting
    int in_batch = 0;  // files done since the last summary
    int summaries = 0;
    while (next < row.launches || queued > 0 || in_batch > 0) {
        for (; next < row.launches && arrival(next) <= now; ++next) {
            gathering.Arrived(arrival(next));
            ++queued;
        }
        if (queued > 0) {
            now += row.work_ms;
            --queued;
            ++in_batch;
            continue;
        }
        if (in_batch == 0) {
            now = arrival(next);
            continue;
        }
        const std::int64_t wait = gathering.SummaryWait(now);
        if (wait == 0) {
            ++summaries;
            in_batch = 0;
            now += 2000;  // the user reads it
            continue;
        }
        const std::int64_t wake = now + wait;
        now = next < row.launches && arrival(next) < wake ? arrival(next) : wake;
    }
    return summaries;
}

TEST(LaunchGathering, LaunchesInARowGiveOneSummary) {
    const Row rows[] = {
        {"twelve files from Explorer, each quickly done", 12, 150, 20, 1},
        {"twelve files from Explorer, each slower than the launches", 12, 150, 400, 1},
        {"launches just inside the moment", 5, LaunchGathering::kQuietMs - 100, 20, 1},
        {"one file", 1, 0, 20, 1},
        {"two launches well apart", 2, 3 * LaunchGathering::kQuietMs, 20, 2},
    };
    for (const Row& row : rows) EXPECT_EQ(Summaries(row), row.summaries) << row.what;
}

}  // namespace
