// A folder and a tarball in the batch, as a window sees them: the status line names the entry at
// work, the bar counts the folder's bytes, the message says what became of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/batch.hpp"
#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using commands::Batch;
using commands::Job;
using testing_support::make_data;
using testing_support::TempDir;
using testing_support::write_file;

class RecordingWindow : public commands::BatchWindow {
  public:
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetBarMaximum(std::int32_t maximum) override { bar_maximum = maximum; }
    void SetBarPosition(std::int32_t position) override { positions.push_back(position); }
    void ProcessEvents() override {}
    commands::ExistingAnswer AskExistingInBatch(const std::string&, const std::string&, bool,
                                                bool&) override {
        return commands::ExistingAnswer::kKeepBoth;
    }
    bool Saw(const std::string& status) const {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }

    std::vector<std::string> statuses;
    std::vector<std::int32_t> positions;
    std::int32_t bar_maximum = 0;
};

void RunAll(Batch& batch, RecordingWindow& window) {
    while (batch.RunNext(window)) {
    }
}

// Fotos/2024/IMG_0412.jpg and more, 6 MiB in all: enough for the bar to move in between.
void MakeFotos(const TempDir& dir) {
    fs::create_directories(dir.file("Fotos/2024"));
    write_file(dir.file("Fotos/2024/IMG_0412.jpg"), make_data(3 << 20, false, 1));
    write_file(dir.file("Fotos/2024/IMG_0413.jpg"), make_data(3 << 20, false, 2));
    fs::create_directories(dir.file("Fotos/leer"));
}

TEST(BatchFolder, TheStatusNamesTheFileReadAndTheBarCountsTheFoldersBytes) {
    TempDir dir;
    MakeFotos(dir);
    Batch batch;
    batch.Add(dir.file("Fotos"), Job::kPack);
    // The folder's bytes are what the bar counts, known before its command begins.
    EXPECT_GE(batch.files().front().size, std::uint64_t{6} << 20);
    RecordingWindow window;
    RunAll(batch, window);
    ASSERT_EQ(batch.files().front().state, commands::FileState::kDone) << batch.Message().text;
    EXPECT_TRUE(window.Saw("Ordner Fotos wird komprimiert: 2024/IMG_0412.jpg"));
    // The bar moved while the folder was read, not only at its end.
    const auto between =
        std::count_if(window.positions.begin(), window.positions.end(), [&](std::int32_t p) {
            return p > window.bar_maximum / 10 && p < window.bar_maximum * 9 / 10;
        });
    EXPECT_GT(between, 0);
    EXPECT_EQ(batch.Message().text, "Ordner " + dir.file("Fotos") + " erfolgreich komprimiert.");
}

TEST(BatchFolder, ATarballBecomesItsFolderAndSaysWhere) {
    TempDir dir;
    MakeFotos(dir);
    {
        Batch packing;
        packing.Add(dir.file("Fotos"), Job::kPack);
        RecordingWindow window;
        RunAll(packing, window);
    }
    fs::rename(dir.file("Fotos.tar.gz"), dir.file("Fotos.tgz"));
    fs::remove_all(dir.file("Fotos"));

    // With another file before it, the status line gives its place in the batch.
    write_file(dir.file("a.txt"), make_data(1000, true));
    Batch batch;
    batch.Add(dir.file("a.txt"), Job::kPack);
    batch.Add(dir.file("Fotos.tgz"), commands::JobFor(dir.file("Fotos.tgz")));
    RecordingWindow window;
    RunAll(batch, window);
    ASSERT_EQ(batch.files().back().state, commands::FileState::kDone) << batch.Message().text;
    EXPECT_TRUE(window.Saw("2 von 2: Archiv Fotos.tgz wird entpackt."));
    EXPECT_TRUE(window.Saw("2 von 2: Archiv Fotos.tgz wird entpackt: Fotos/2024/IMG_0412.jpg"));
    EXPECT_TRUE(fs::is_regular_file(dir.file("Fotos/2024/IMG_0413.jpg")));
    batch.ForgetEnded();

    // Alone, and the folder's name taken: kept both, and the message names the new folder.
    Batch again;
    again.Add(dir.file("Fotos.tgz"), Job::kUnpack);
    RecordingWindow second;
    RunAll(again, second);
    EXPECT_EQ(again.Message().text, "Archiv " + dir.file("Fotos.tgz") + " erfolgreich entpackt: " +
                                        dir.file("Fotos (1)") + "\nDas vorhandene " +
                                        dir.file("Fotos") + " ist unverändert.");
}

}  // namespace
