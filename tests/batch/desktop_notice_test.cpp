// The taskbar's progress and the notice at a batch's end, from a real batch over real files.
#include <gtest/gtest.h>

#include <string>

#include "commands/desktop_notice.hpp"
#include "tests/support/test_support.hpp"

namespace {

using commands::Batch;
using commands::Job;
using commands::TaskbarState;
using commands::Untranslated;
using testing_support::make_data;
using testing_support::TempDir;
using testing_support::write_file;

// A window that shows nothing, and reads the taskbar's progress whenever the bar moves.
class TaskbarWatcher : public commands::BatchWindow {
  public:
    // Keeps a reference only, so the batch must be declared before the watcher and outlive it.
    explicit TaskbarWatcher(const Batch& batch) : batch_(batch) {}
    void SetStatusText(const std::string&) override {}
    void SetBarMaximum(std::int32_t maximum) override { maximum_ = maximum; }
    // Called from inside RunNext, so it samples the state while a file is being worked, which a
    // check between two RunNext calls would miss. One watcher serves a whole batch, so comparing
    // with last_percent also demands that the percentage does not drop when the next file begins.
    void SetBarPosition(std::int32_t position) override {
        const commands::TaskbarProgress progress = commands::TaskbarFor(batch_, position, maximum_);
        // Both flags latch: a state seen once stays recorded, whatever later moves of the bar
        // report.
        seen_error = seen_error || progress.state == TaskbarState::kError;
        seen_normal = seen_normal || progress.state == TaskbarState::kNormal;
        EXPECT_NE(progress.state, TaskbarState::kNone);
        EXPECT_GE(progress.percent, last_percent);
        EXPECT_LE(progress.percent, 100);
        last_percent = progress.percent;
    }
    void ProcessEvents() override {}
    commands::ExistingAnswer AskExistingInBatch(const std::string&, const std::string&, bool,
                                                bool&) override {
        return commands::ExistingAnswer::kCancel;
    }

    bool seen_error = false;
    bool seen_normal = false;
    int last_percent = 0;

  private:
    const Batch& batch_;
    std::int32_t maximum_ = 0;
};

TEST(Taskbar, NormalWhileRunningErrorOnceAFileFailedAndNoneWhenIdle) {
    TempDir dir;
    const std::string good = dir.file("a.txt");
    const std::string bad = dir.file("b.gz");
    const std::string later = dir.file("c.txt");
    write_file(good, make_data(300 * 1024, true, 1));
    write_file(bad, make_data(1000, true, 2));  // no gzip file: it fails
    write_file(later, make_data(300 * 1024, true, 3));
    Batch batch;
    batch.Add(good, Job::kPack);
    batch.Add(bad, Job::kUnpack);
    batch.Add(later, Job::kPack);
    // Three files are queued but none has started, so the state is kNone even with a valid
    // position and maximum.
    EXPECT_EQ(commands::TaskbarFor(batch, 0, 100).state, TaskbarState::kNone);
    TaskbarWatcher window(batch);
    // One RunNext works one file. Checking after the first call pins down that a batch without a
    // failure so far shows kNormal and no error.
    ASSERT_TRUE(batch.RunNext(window));
    EXPECT_TRUE(window.seen_normal);
    EXPECT_FALSE(window.seen_error);
    ASSERT_TRUE(batch.RunNext(window));
    ASSERT_TRUE(batch.RunNext(window));
    EXPECT_TRUE(window.seen_error);  // the third file ran after the second had failed
    // The bar counts the work done: the failed file's bytes and its share are not.
    constexpr std::uint64_t kFile = Batch::kFileWeight;
    // The numerator holds the two packed files, the denominator all three, each with its bytes
    // plus kFile; integer division rounds down. With a weight of 0 this would be 61440000 / 615400
    // = 99, and the heavier the weight, the closer the result comes to 66. The bar therefore ends
    // short of 100 after a failure.
    EXPECT_EQ(window.last_percent, static_cast<int>(2 * (300 * 1024 + kFile) * 100 /
                                                    (2 * (300 * 1024 + kFile) + 1000 + kFile)));
    // A full bar gives kNone too: once no file is running, the batch decides the state and not the
    // position.
    EXPECT_EQ(commands::TaskbarFor(batch, 100, 100).state, TaskbarState::kNone);
}

TEST(Notice, OnlyForALongBatchWhileTheWindowIsNotActive) {
    TempDir dir;
    const std::string file = dir.file("daten.txt");
    write_file(file, make_data(1000, true, 4));
    Batch batch;
    batch.Add(file, Job::kPack);
    TaskbarWatcher window(batch);
    // Runs the queue until RunNext returns false, so that NoticeFor is asked about a finished
    // batch.
    while (batch.RunNext(window)) {
    }
    // Each of the two refusals breaks one condition alone: here the time is long but the window is
    // active, next the window is inactive but one millisecond is lacking.
    EXPECT_FALSE(commands::NoticeFor(batch, 60'000, true, Untranslated).send);
    EXPECT_FALSE(
        commands::NoticeFor(batch, commands::kNoticeAfterMs - 1, false, Untranslated).send);
    // The limit itself counts as long enough, so exactly kNoticeAfterMs sends the notice.
    const commands::DesktopNotice notice =
        commands::NoticeFor(batch, commands::kNoticeAfterMs, false, Untranslated);
    ASSERT_TRUE(notice.send);
    EXPECT_EQ(notice.title, "Zwingel");
    // For a message of one line, find gives npos and substr returns the whole text, so the
    // comparison holds with or without a line break.
    EXPECT_EQ(notice.body, batch.Message().text.substr(0, batch.Message().text.find('\n')));
    EXPECT_NE(notice.body.find("daten.txt"), std::string::npos);
    EXPECT_FALSE(notice.warning);
    EXPECT_EQ(notice.folder, dir.path() + "/");
}

TEST(Notice, ASummaryGivesItsFirstLineAndTheWarningWhenAFileFailed) {
    TempDir dir;
    const std::string good = dir.file("a.txt");
    const std::string bad = dir.file("b.gz");
    write_file(good, make_data(1000, true, 5));
    write_file(bad, make_data(1000, true, 6));
    Batch batch;
    batch.Add(good, Job::kPack);
    batch.Add(bad, Job::kUnpack);
    TaskbarWatcher window(batch);
    while (batch.RunNext(window)) {
    }
    // The 10'000 ms must not be less than kNoticeAfterMs; raising that constant above it would
    // make this test fail at notice.send.
    const commands::DesktopNotice notice = commands::NoticeFor(batch, 10'000, false, Untranslated);
    ASSERT_TRUE(notice.send);
    EXPECT_EQ(notice.body, "1 von 2 Dateien erledigt.");
    EXPECT_TRUE(notice.warning);
}

TEST(BoxArrival, TakesTheKeyboardOnlyFromTheUserAtZwingel) {
    struct Case {
        bool window_active;
        bool take_focus;
        bool ask_attention;
    };
    // The two answers exclude each other: an active window takes the focus and asks for no
    // attention, an inactive one the reverse.
    for (const Case& c : {Case{true, true, false}, Case{false, false, true}}) {
        const commands::BoxArrival arrival = commands::ArrivalFor(c.window_active);
        EXPECT_EQ(arrival.take_focus, c.take_focus) << c.window_active;
        EXPECT_EQ(arrival.ask_attention, c.ask_attention) << c.window_active;
    }
}

}  // namespace
