// The batch as a window drives it: a window that records what it is shown and answers questions
// from a script, real files in a scratch folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "commands/batch.hpp"
#include "commands/window_texts.hpp"
#include "platform/termination.hpp"
#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using commands::Batch;
using commands::BatchMessage;
using commands::ExistingAnswer;
using commands::FileState;
using commands::Job;
using testing_support::Bytes;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::size_t kSize = 300 * 1024;  // several blocks

class ScriptedWindow : public commands::BatchWindow {
  public:
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetBarMaximum(std::int32_t maximum) override { bar_maximum = maximum; }
    void SetBarPosition(std::int32_t position) override {
        // The bar counts the work done: it moves back only when a file ends without being done
        // and gives back its part.
        if (position < bar_position) ++fell_back;
        bar_position = position;
    }
    void ProcessEvents() override {
        ++events;
        if (on_events) on_events();
    }
    ExistingAnswer AskExistingInBatch(const std::string& path, const std::string&,
                                      bool offer_for_all, bool& for_all) override {
        questions.push_back(path + (offer_for_all ? " (for all offered)" : ""));
        for_all = tick_for_all;
        return answer;
    }

    std::vector<std::string> statuses;
    std::vector<std::string> questions;
    std::int32_t bar_maximum = 0;
    std::int32_t bar_position = 0;
    int fell_back = 0;
    int events = 0;
    std::function<void()> on_events;
    ExistingAnswer answer = ExistingAnswer::kKeepBoth;
    bool tick_for_all = false;
};

// Writes the input with zlib, so the batch unpacks a stream that its own compressor did not make.
// A failed ASSERT leaves only this helper, and the calling test goes on. gzclose is checked
// because it writes out the remaining data and the trailer.
void Gzip(const std::string& path, const Bytes& data) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, data.data(), static_cast<unsigned>(data.size())),
              static_cast<int>(data.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
}

// A gzip file whose header stores `name`, written by zlib.
void GzipNamed(const std::string& path, const Bytes& data, const std::string& name) {
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header header{};
    std::string field = name;
    header.name = reinterpret_cast<Bytef*>(field.data());
    ASSERT_EQ(deflateSetHeader(&stream, &header), Z_OK);
    Bytes out(deflateBound(&stream, data.size()) + name.size() + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    write_file(path, out);
}

// A sorted set, so the order in which the folder is listed does not matter. Comparing the whole
// set finds leftover files as well as missing ones.
std::set<std::string> NamesIn(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// How the summary's list names a file of `dir`: its name first, then its folder.
std::string Listed(const TempDir& dir, const std::string& name) {
    return name + " (in " + dir.path() + ")";
}

// Runs files until RunNext returns false; the work is done in the loop's condition.
void RunAll(Batch& batch, ScriptedWindow& window) {
    while (batch.RunNext(window)) {
    }
}

// A command run on the window itself, outside a batch, gets the batch's question without the
// choice for further files, and its answer.
TEST(BatchWindow, OutsideABatchTheQuestionOffersNoChoiceForFurtherFiles) {
    ScriptedWindow window;
    window.answer = ExistingAnswer::kReplace;
    window.tick_for_all = true;
    // Called through the base class, as a command would that knows nothing of batches. The third
    // argument differs from the scripted answer, so kReplace can only have come from the window.
    commands::ProgressSurface& surface = window;
    EXPECT_EQ(surface.AskExisting("/data/a.txt.gz", "/data/a.txt (1).gz", ExistingAnswer::kCancel),
              ExistingAnswer::kReplace);
    // No suffix after the path: the window was asked with offer_for_all false.
    EXPECT_EQ(window.questions, std::vector<std::string>{"/data/a.txt.gz"});
}

// What reaches the queue by name is known by its first bytes: a gzip header is decompressed
// whatever the name, anything else compressed; a .gz that holds no gzip data (or cannot be read)
// is still decompressed, so that its command says it is none.
TEST(BatchJob, AGzipFileIsKnownByItsContent) {
    TempDir dir;
    const Bytes data = make_data(1000, true);
    for (const char* name : {"proj.tgz", "logo.svgz", "zeichnung.emz", "Rechnung", "b.gz"})
        Gzip(dir.file(name), data);
    write_file(dir.file("notes.txt"), data);
    write_file(dir.file("kein.gz"), std::string("kein gzip"));
    write_file(dir.file("leer.tgz"), std::string());
    write_file(dir.file("fast.txt"), Bytes{0x1F, 0x8B, 0x07, 0x00});  // not deflate
    const struct {
        const char* name;
        Job job;
    } cases[] = {
        {"proj.tgz", Job::kUnpack}, {"logo.svgz", Job::kUnpack}, {"zeichnung.emz", Job::kUnpack},
        {"Rechnung", Job::kUnpack}, {"b.gz", Job::kUnpack},      {"notes.txt", Job::kPack},
        {"kein.gz", Job::kUnpack},  {"leer.tgz", Job::kPack},    {"fast.txt", Job::kPack},
        {"fehlt.GZ", Job::kUnpack}, {"fehlt.tgz", Job::kPack},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::JobFor(dir.file(c.name)), c.job) << c.name;
        EXPECT_EQ(commands::ReadHandedOver(dir.file(c.name), false).job, c.job) << c.name;
    }
    EXPECT_EQ(commands::ReadHandedOver(dir.file("notes.txt"), true).job, Job::kTest);
    // A folder is packed, also one whose name ends in .gz.
    EXPECT_EQ(commands::JobFor(dir.path()), Job::kPack);
    ASSERT_TRUE(fs::create_directory(testing_support::fs_path(dir.file("Sicherung.gz"))));
    EXPECT_EQ(commands::JobFor(dir.file("Sicherung.gz")), Job::kPack);
    EXPECT_EQ(commands::ReadHandedOver(dir.file("Sicherung.gz"), false).job, Job::kPack);
}

// A .tgz and a .svgz opened by name are decompressed under gzip's names for them, and the check
// calls them in order; a renamed gzip file's message names the file written, since that is not
// the gzip file's name without its extension.
TEST(Batch, GzipFilesOfOtherNamesAreDecompressedUnderGzipsNames) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    Gzip(dir.file("proj.tgz"), data);
    Gzip(dir.file("logo.svgz"), data);
    GzipNamed(dir.file("Rechnung-Januar.gz"), data, "zahlen.txt");
    GzipNamed(dir.file("brief.txt.gz"), data, "brief.txt");
    for (const char* name : {"proj.tgz", "logo.svgz"}) {
        Batch check;
        check.Add(dir.file(name), Job::kTest);
        ScriptedWindow window;
        RunAll(check, window);
        EXPECT_EQ(check.Message().text, "Datei " + dir.file(name) + " ist in Ordnung.");
    }
    const struct {
        const char* name;
        const char* written;
        bool named;
    } cases[] = {
        {"proj.tgz", "proj.tar", false},
        {"logo.svgz", "logo.svg", false},
        {"Rechnung-Januar.gz", "zahlen.txt", true},
        {"brief.txt.gz", "brief.txt", false},
    };
    for (const auto& c : cases) {
        Batch batch;
        batch.Add(dir.file(c.name), commands::JobFor(dir.file(c.name)));
        ScriptedWindow window;
        RunAll(batch, window);
        EXPECT_EQ(read_file(dir.file(c.written)), data) << c.name;
        std::string text = "Datei " + dir.file(c.name) + " erfolgreich dekomprimiert.";
        if (c.named) text += "\nDie neue Datei heißt " + dir.file(c.written) + ".";
        EXPECT_EQ(batch.Message().text, text);
    }
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"proj.tgz", "proj.tar", "logo.svgz", "logo.svg",
                                                   "Rechnung-Januar.gz", "zahlen.txt",
                                                   "brief.txt.gz", "brief.txt"}));
}

// "...gz" holds no name and its own gives "..": the message says why, not that a file of that
// name exists.
TEST(Batch, AGzipFileWithoutAUsableNameSaysSo) {
    TempDir dir;
    Gzip(dir.file("...gz"), make_data(1000, true));
    Batch batch;
    batch.Add(dir.file("...gz"), commands::JobFor(dir.file("...gz")));
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(batch.files()[0].outcome.reason, commands::Reason::kNoUsableName);
    EXPECT_EQ(batch.Message().text,
              "Datei " + dir.file("...gz") +
                  " konnte nicht dekomprimiert werden.\nWeder der gespeicherte Name noch der "
                  "Name der GZIP-Datei ergibt einen Namen für die entpackte Datei. Bitte die "
                  "GZIP-Datei umbenennen, etwa in NAME.gz.");
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"...gz"});
}

TEST(Batch, ThreeFilesGiveOneSummaryAndOneBarOverAllTheirBytes) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    write_file(dir.file("a.txt"), data);
    Gzip(dir.file("b.txt.gz"), data);
    write_file(dir.file("c.txt"), data);
    Batch batch;
    for (const char* name : {"a.txt", "b.txt.gz", "c.txt"})
        batch.Add(dir.file(name), commands::JobFor(name));
    ScriptedWindow window;
    RunAll(batch, window);

    EXPECT_EQ(read_file(dir.file("b.txt")), data);
    EXPECT_TRUE(fs::exists(dir.file("a.txt.gz")));
    EXPECT_TRUE(fs::exists(dir.file("c.txt.gz")));
    EXPECT_EQ(window.bar_position, window.bar_maximum);
    EXPECT_EQ(window.fell_back, 0);
    EXPECT_GT(window.bar_maximum, static_cast<std::int32_t>(2 * kSize));
    ASSERT_EQ(window.statuses.size(), 3u);
    EXPECT_EQ(window.statuses[1],
              "Datei 2 von 3: " + dir.file("b.txt.gz") + " wird dekomprimiert.");

    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.icon, BatchMessage::Icon::kInformation);
    EXPECT_EQ(message.text, "3 von 3 Dateien erledigt.\nKomprimiert: 2\nDekomprimiert: 1");
    EXPECT_EQ(message.details, "");
    EXPECT_EQ(batch.DoneStatus().rfind("Fertig: 3 Dateien in ", 0), 0u) << batch.DoneStatus();
}

TEST(Batch, ADamagedFileInTheMiddleIsNamedWithItsReasonAndTheOthersAreDone) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    write_file(dir.file("a.txt"), data);
    Gzip(dir.file("b.txt.gz"), data);
    Bytes gz = read_file(dir.file("b.txt.gz"));
    gz[gz.size() - 8] ^= 0x55;  // the stored CRC-32
    write_file(dir.file("b.txt.gz"), gz);
    write_file(dir.file("c.txt"), data);
    Batch batch;
    for (const char* name : {"a.txt", "b.txt.gz", "c.txt"})
        batch.Add(dir.file(name), commands::JobFor(name));
    ScriptedWindow window;
    RunAll(batch, window);

    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.icon, BatchMessage::Icon::kWarning);
    EXPECT_EQ(message.text, "2 von 3 Dateien erledigt.\nKomprimiert: 2\nFehlgeschlagen: 1");
    // The finished line and the bar count what was done, not what was passed over.
    EXPECT_EQ(batch.DoneStatus().rfind("Fertig: 2 von 3 Dateien, 1 fehlgeschlagen, in ", 0), 0u)
        << batch.DoneStatus();
    const auto gz_size = static_cast<std::int32_t>(fs::file_size(dir.file("b.txt.gz")));
    constexpr auto kFile = static_cast<std::int32_t>(Batch::kFileWeight);
    EXPECT_EQ(window.bar_maximum, static_cast<std::int32_t>(2 * kSize) + gz_size + 3 * kFile);
    EXPECT_EQ(window.bar_position, static_cast<std::int32_t>(2 * kSize) + 2 * kFile);
    EXPECT_EQ(window.fell_back, 1);
    EXPECT_EQ(message.details,
              Listed(dir, "b.txt.gz") +
                  ": fehlgeschlagen. Die Daten sind beschädigt: die Prüfsumme (CRC-32) stimmt "
                  "nicht. Das Entpackte liegt in " +
                  dir.file("b (beschädigt).txt") +
                  ", ist aber ab einer unbekannten Stelle falsch.");
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"a.txt", "a.txt.gz", "b.txt.gz",
                                                   "b (beschädigt).txt", "c.txt", "c.txt.gz"}));
}

TEST(Batch, AnAnswerForAllFurtherFilesIsAskedOnceAndTheSummaryNamesTheNewNames) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    Batch batch;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        write_file(dir.file(name), data);
        write_file(dir.file(std::string(name) + ".gz"), std::string("alt"));
        batch.Add(dir.file(name), Job::kPack);
    }
    ScriptedWindow window;
    window.tick_for_all = true;
    RunAll(batch, window);

    EXPECT_EQ(window.questions,
              std::vector<std::string>{dir.file("a.txt.gz") + " (for all offered)"});
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(read_file(dir.file(std::string(name) + ".gz")), Bytes({'a', 'l', 't'}));
    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.text, "3 von 3 Dateien erledigt.\nKomprimiert: 3");
    EXPECT_EQ(message.details, Listed(dir, "a.txt") + ": gespeichert als a.txt (1).gz\n" +
                                   Listed(dir, "b.txt") + ": gespeichert als b.txt (1).gz\n" +
                                   Listed(dir, "c.txt") + ": gespeichert als c.txt (1).gz");
}

TEST(Batch, CancelDuringTheSecondFileStopsItAndTheRest) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    Batch batch;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        write_file(dir.file(name), data);
        batch.Add(dir.file(name), Job::kPack);
    }
    ScriptedWindow window;
    window.on_events = [&] {
        if (window.statuses.size() == 2) batch.Cancel();
    };
    RunAll(batch, window);

    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"a.txt", "a.txt.gz", "b.txt", "c.txt"}));
    EXPECT_EQ(batch.files()[0].state, FileState::kDone);
    EXPECT_EQ(batch.files()[1].state, FileState::kStopped);
    EXPECT_EQ(batch.files()[2].state, FileState::kNotStarted);
    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.icon, BatchMessage::Icon::kInformation);
    EXPECT_EQ(message.text,
              "Abgebrochen: 1 von 3 Dateien erledigt.\nKomprimiert: 1\nAbgebrochen: 1\nNicht "
              "begonnen: 1");
    EXPECT_EQ(message.details, Listed(dir, "b.txt") +
                                   ": abgebrochen, es wurde nichts zurückgelassen.\n" +
                                   Listed(dir, "c.txt") + ": nicht begonnen.");
    EXPECT_EQ(batch.DoneStatus().rfind("Fertig: 1 von 3 Dateien, 1 abgebrochen, 1 nicht begonnen, "
                                       "in ",
                                       0),
              0u)
        << batch.DoneStatus();
    EXPECT_EQ(window.bar_position, static_cast<std::int32_t>(kSize + Batch::kFileWeight));

    // The next batch starts afresh.
    batch.ForgetEnded();
    EXPECT_TRUE(batch.Empty());
    batch.Add(dir.file("c.txt"), Job::kPack);
    window.bar_position = 0;
    EXPECT_TRUE(batch.RunNext(window));
    EXPECT_EQ(batch.files()[0].state, FileState::kDone);
}

// Nine of twelve files gone before their turn: the finished line says so, and the bar, which
// counts every file also when it has no bytes, is not full.
TEST(Batch, FilesThatFailedLeaveTheBarShortAndAreNamedInTheFinishedLine) {
    TempDir dir;
    Batch batch;
    for (int i = 0; i < 12; ++i) {
        const std::string path = dir.file("scan-" + std::to_string(i) + ".pdf");
        if (i % 4 == 0) write_file(path, make_data(kSize, true, i));
        batch.Add(path, Job::kPack);
    }
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(batch.DoneStatus().rfind("Fertig: 3 von 12 Dateien, 9 fehlgeschlagen, in ", 0), 0u)
        << batch.DoneStatus();
    EXPECT_LT(window.bar_position, window.bar_maximum / 2 + window.bar_maximum / 4);
    EXPECT_GT(window.bar_position, window.bar_maximum / 2);
}

// Esc on the only file: the user's decision, told as information, not as a failure.
TEST(Batch, ACancelOfTheOnlyFileSaysItWasStoppedAndNothingLeft) {
    const struct {
        Job job;
        const char* name;
        const char* text;
    } kCases[] = {
        {Job::kPack, "a.txt",
         "Das Komprimieren von %1 wurde abgebrochen. Es wurde nichts "
         "zurückgelassen."},
        {Job::kUnpack, "a.txt.gz",
         "Das Dekomprimieren von %1 wurde abgebrochen. Es wurde "
         "nichts zurückgelassen."},
        {Job::kTest, "a.txt.gz", "Das Prüfen von %1 wurde abgebrochen."},
    };
    for (const auto& c : kCases) {
        TempDir dir;
        const std::string path = dir.file(c.name);
        if (c.job == Job::kPack)
            write_file(path, make_data(kSize, true));
        else
            Gzip(path, make_data(kSize, true));
        Batch batch;
        batch.Add(path, c.job);
        ScriptedWindow window;
        window.on_events = [&] { batch.Cancel(); };
        RunAll(batch, window);
        ASSERT_EQ(batch.files()[0].state, FileState::kStopped) << c.name;
        const BatchMessage message = batch.Message();
        std::string text = c.text;
        text.replace(text.find("%1"), 2, path);
        EXPECT_EQ(message.text, text);
        EXPECT_EQ(message.icon, BatchMessage::Icon::kInformation);
        EXPECT_EQ(NamesIn(dir), std::set<std::string>{c.name});
        EXPECT_EQ(batch.DoneStatus().rfind("Fertig: 0 von 1 Datei, 1 abgebrochen, in ", 0), 0u)
            << batch.DoneStatus();
        EXPECT_EQ(window.bar_position, 0);
    }
}

// One row of the table below. answer matters only when existing_output is set, since otherwise
// nothing is asked. label becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct OneFileCase {
    const char* label;
    bool existing_output;
    ExistingAnswer answer;
    bool damaged;
    BatchMessage::Icon icon;
    const char* text;  // %d: the scratch folder
};

// The rows with an existing n.txt cover keeping both, declining, and a replacement that fails. In
// each of them the old file must survive, which the test relies on when it checks n.txt at its
// end; a row with a successful replacement would need a different check.
const OneFileCase kOneFileCases[] = {
    {"Done", false, ExistingAnswer::kKeepBoth, false, BatchMessage::Icon::kInformation,
     "Datei %d/n.txt.gz erfolgreich dekomprimiert."},
    {"KeptBothNamesTheNewFile", true, ExistingAnswer::kKeepBoth, false,
     BatchMessage::Icon::kInformation,
     "Datei %d/n.txt.gz erfolgreich dekomprimiert.\nDie neue Datei heißt %d/n (1).txt; die "
     "vorhandene ist unverändert."},
    {"DeclinedIsNoFailure", true, ExistingAnswer::kCancel, false, BatchMessage::Icon::kInformation,
     "Datei %d/n.txt.gz wurde nicht dekomprimiert: %d/n.txt gibt es schon und bleibt, wie sie "
     "ist."},
    {"FailedReplaceSaysTheOldFileStays", true, ExistingAnswer::kReplace, true,
     BatchMessage::Icon::kCritical,
     "Datei %d/n.txt.gz konnte nicht dekomprimiert werden.\nDie Daten sind beschädigt: die "
     "Prüfsumme (CRC-32) stimmt nicht. Das Entpackte liegt in %d/n (beschädigt).txt, ist aber "
     "ab einer unbekannten Stelle falsch. Die vorhandene Datei %d/n.txt ist unverändert."},
};

// Adds nothing to the fixture; it only gives the parameterised test its name and row type.
class BatchOneFile : public ::testing::TestWithParam<OneFileCase> {};

// Builds n.txt.gz, damages it or puts an n.txt in the way as the row says, runs it as a batch of
// one and compares the whole message. With a single file the text holds everything and the details
// stay empty.
TEST_P(BatchOneFile, OneMessageSaysWhatWasWritten) {
    const OneFileCase& c = GetParam();
    TempDir dir;
    Gzip(dir.file("n.txt.gz"), make_data(kSize, true));
    if (c.damaged) {
        Bytes gz = read_file(dir.file("n.txt.gz"));
        // Changes the first byte of the stored CRC-32, so the data unpacks in full and fails only
        // at the final check.
        gz[gz.size() - 8] ^= 0x55;
        write_file(dir.file("n.txt.gz"), gz);
    }
    if (c.existing_output) write_file(dir.file("n.txt"), std::string("alt"));
    Batch batch;
    batch.Add(dir.file("n.txt.gz"), Job::kUnpack);
    ScriptedWindow window;
    window.answer = c.answer;
    window.tick_for_all = true;  // not offered for a single file, so not kept either
    RunAll(batch, window);
    if (c.existing_output) {
        // The bare path, without the suffix, shows that no choice for further files was offered.
        EXPECT_EQ(window.questions, std::vector<std::string>{dir.file("n.txt")});
    }

    std::string text = c.text;
    // Searches from the start after each replacement until none is left; the row for the failed
    // replacement has three. This needs a scratch path that does not itself contain "%d", or the
    // loop would not end.
    for (std::size_t at; (at = text.find("%d")) != std::string::npos;)
        text.replace(at, 2, dir.path());
    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.text, text);
    EXPECT_EQ(message.icon, c.icon);
    EXPECT_EQ(message.details, "");
    if (c.existing_output) {
        EXPECT_EQ(read_file(dir.file("n.txt")), Bytes({'a', 'l', 't'}));
    }
}

// Names each test after its label instead of a number, so a failure report shows which outcome
// broke.
INSTANTIATE_TEST_SUITE_P(Outcomes, BatchOneFile, ::testing::ValuesIn(kOneFileCases),
                         [](const auto& info) { return std::string(info.param.label); });

// SIGTERM (a logout, say) during the second file, and again while it stops: it stops as after
// Cancel, nothing of it is left, and the third never begins. Ends the process with the request's
// status, or 1 (saying why) when the batch did otherwise.
[[noreturn]] void TerminateDuringTheSecondFile(const TempDir& dir, const Bytes& data) {
    if (!platform::catch_termination()) std::exit(2);
    Batch batch;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        write_file(dir.file(name), data);
        batch.Add(dir.file(name), Job::kPack);
    }
    ScriptedWindow window;
    window.on_events = [&] {
        if (window.statuses.size() == 2) std::raise(SIGTERM);
    };
    RunAll(batch, window);
    const bool left = NamesIn(dir) == std::set<std::string>{"a.txt", "a.txt.gz", "b.txt", "c.txt"};
    const bool states = batch.files()[0].state == FileState::kDone &&
                        batch.files()[1].state == FileState::kStopped &&
                        batch.files()[2].state == FileState::kNotStarted;
    if (!left) std::fputs("the folder holds more than the sources and a.txt.gz\n", stderr);
    if (!states) std::fputs("the files did not end done, stopped, not started\n", stderr);
    std::exit(left && states ? platform::termination_status() : 1);
}

// In a child process: a caught request stays for the process's life.
TEST(Batch, ASignalDuringTheSecondFileStopsItAndTheRestAsCancelDoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    EXPECT_EXIT(TerminateDuringTheSecondFile(dir, data), testing::ExitedWithCode(143), "");
}

TEST(Batch, AWordThatNamesNoLocalFileFailsAndTheRestGoOn) {
    TempDir dir;
    write_file(dir.file("a.txt"), make_data(1000, true));
    Batch batch;
    // The foreign word takes a place in the list like a file. It comes first, so the test also
    // shows that its failure does not stop the file behind it.
    batch.AddForeign("smb://server/a.txt");
    batch.Add(dir.file("a.txt"), Job::kPack);
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(batch.files()[0].state, FileState::kFailed);
    EXPECT_EQ(batch.files()[1].state, FileState::kDone);
    EXPECT_EQ(batch.Message().details,
              "smb://server/a.txt: fehlgeschlagen. Das ist keine Datei auf diesem Rechner. Zwingel "
              "bearbeitet nur lokale Dateien.");
}

TEST(Batch, ALongListGoesIntoTheScrollingArea) {
    TempDir dir;
    Batch batch;
    // None of these files exists, so all twelve fail and each has a line in the details.
    for (int i = 0; i < 12; ++i) batch.Add(dir.file("fehlt" + std::to_string(i)), Job::kPack);
    ScriptedWindow window;
    RunAll(batch, window);
    const BatchMessage message = batch.Message();
    EXPECT_TRUE(message.long_list);
    // Twelve lines joined by eleven line breaks, with none after the last.
    EXPECT_EQ(std::count(message.details.begin(), message.details.end(), '\n'), 11);
}

TEST(Batch, TextsGoThroughTheWindowsTranslation) {
    TempDir dir;
    write_file(dir.file("a.txt"), make_data(1000, true));
    // Translates exactly one text and returns the others as they came. The status below can only
    // match if the batch looks the text up with "%1" still in it, under the context "Batch", and
    // puts the path in afterwards.
    Batch batch([](const char* context, const char* text) {
        return std::string(context) == "Batch" && std::string(text) == "Datei %1 wird komprimiert."
                   ? std::string("Compressing %1.")
                   : std::string(text);
    });
    batch.Add(dir.file("a.txt"), Job::kPack);
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(window.statuses, std::vector<std::string>{"Compressing " + dir.file("a.txt") + "."});
}

}  // namespace

namespace {

// A check writes nothing; its messages say whether the file is in order and, when the data is at
// fault, that it is not in order rather than that it could not be checked.
TEST(BatchCheck, OneFileSaysWhetherItIsInOrder) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    Gzip(dir.file("gut.gz"), data);
    Bytes damaged = read_file(dir.file("gut.gz"));
    // Flips a single bit of the stored checksum, which is enough to make the comparison fail.
    damaged[damaged.size() - 8] ^= 0x01;
    write_file(dir.file("kaputt.gz"), damaged);
    // The second and third rows are both critical but worded differently: damaged data is a
    // finding about the file, while a missing file could not be checked at all.
    const struct {
        const char* name;
        const char* text;
        BatchMessage::Icon icon;
    } kCases[] = {
        {"gut.gz", "Datei %p ist in Ordnung.", BatchMessage::Icon::kInformation},
        {"kaputt.gz",
         "Datei %p ist nicht in Ordnung.\nDie Daten sind beschädigt: die Prüfsumme (CRC-32) "
         "stimmt nicht.",
         BatchMessage::Icon::kCritical},
        {"fehlt.gz", "Datei %p konnte nicht geprüft werden.\nDie Datei wurde nicht gefunden.",
         BatchMessage::Icon::kCritical},
    };
    for (const auto& c : kCases) {
        // Adds the file's name to any failure inside the loop, where the line alone would not tell
        // the cases apart.
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a file left behind is reported under the case that wrote
        // it.
        const auto before = NamesIn(dir);
        Batch batch;
        batch.Add(dir.file(c.name), Job::kTest);
        ScriptedWindow window;
        RunAll(batch, window);
        EXPECT_EQ(NamesIn(dir), before) << "a check wrote something";
        std::string text = c.text;
        // Each text must contain "%p"; without it find gives npos and replace throws.
        text.replace(text.find("%p"), 2, dir.file(c.name));
        const BatchMessage message = batch.Message();
        EXPECT_EQ(message.text, text);
        EXPECT_EQ(message.icon, c.icon);
        // front() on an empty vector is undefined, so the test stops here if no status was set.
        // The missing file must announce its check as well.
        ASSERT_FALSE(window.statuses.empty());
        EXPECT_EQ(window.statuses.front(), "Datei " + dir.file(c.name) + " wird geprüft.");
    }
}

TEST(BatchCheck, SeveralFilesGiveOneSummaryAndTheTerminalLines) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    Gzip(dir.file("a.gz"), data);
    write_file(dir.file("b.gz"), data);  // no gzip file
    Gzip(dir.file("c.gz"), data);
    Batch batch;
    // d.gz does not exist: the one file that could not be checked.
    for (const char* name : {"a.gz", "b.gz", "c.gz", "d.gz"}) batch.Add(dir.file(name), Job::kTest);
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"a.gz", "b.gz", "c.gz"}));
    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.icon, BatchMessage::Icon::kWarning);
    EXPECT_EQ(message.text,
              "3 von 4 Dateien geprüft.\nGeprüft, in Ordnung: 2\nGeprüft, nicht in Ordnung: "
              "1\nKonnte nicht geprüft werden: 1");
    EXPECT_EQ(message.details,
              Listed(dir, "b.gz") + ": nicht in Ordnung. Die Datei ist keine GZIP-Datei.\n" +
                  Listed(dir, "d.gz") +
                  ": konnte nicht geprüft werden. Die Datei wurde nicht gefunden.");

    const auto& files = batch.files();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(commands::TestLine(files[0].path, true, files[0].outcome, commands::Untranslated),
              dir.file("a.gz") + ": in Ordnung");
    EXPECT_EQ(commands::TestLine(files[1].path, false, files[1].outcome, commands::Untranslated),
              dir.file("b.gz") + ": " + commands::ReasonText(files[1].outcome));
}

}  // namespace

namespace {

// A window with a narrow status line and a clock that moves on with every block.
class TimedWindow : public ScriptedWindow {
  public:
    void SetSpeedText(const std::string& text) override { speeds.push_back(text); }
    void SetTitle(const std::string& title) override { titles.push_back(title); }
    bool StatusFits(const std::string& status) override { return status.size() <= fits; }

    std::vector<std::string> speeds;
    std::vector<std::string> titles;
    std::size_t fits = 1000;
};

TEST(BatchProgress, SpeedTitleAndDurationFollowTheClock) {
    TempDir dir;
    const std::string folder = dir.file("ein/sehr/langer/Ordnername/darin");
    fs::create_directories(folder);
    for (const char* name : {"a.txt", "b.txt"})
        write_file(folder + "/" + name, make_data(20 * 65536, true, 7));
    std::int64_t now = 1'000'000;
    Batch batch(commands::Untranslated, [&now] { return now; });
    batch.Add(folder + "/a.txt", Job::kPack);
    batch.Add(folder + "/b.txt", Job::kPack);
    TimedWindow window;
    // 65536 bytes every 100 ms: 0.66 MB/s, two files of 20 blocks in about 4 s.
    window.on_events = [&now] { now += 100; };
    window.fits =
        std::string("Datei 1 von 2: ").size() + 40 + std::string(" wird komprimiert.").size();
    RunAll(batch, window);

    ASSERT_FALSE(window.statuses.empty());
    for (const std::string& status : window.statuses) {
        EXPECT_LE(status.size(), window.fits) << status;
        EXPECT_TRUE(status.find("/a.txt wird") != std::string::npos ||
                    status.find("/b.txt wird") != std::string::npos)
            << "the name must always show: " << status;
        EXPECT_NE(status.find("\xE2\x80\xA6"), std::string::npos) << status;
    }
    // Shown once known, never in the first second; cleared at the end.
    ASSERT_GE(window.speeds.size(), 3u);
    EXPECT_EQ(window.speeds.front(), "");
    EXPECT_EQ(window.speeds.back(), "");
    bool shown = false;
    for (const std::string& speed : window.speeds)
        if (speed.rfind("0,7 MB/s, noch etwa ", 0) == 0) shown = true;
    EXPECT_TRUE(shown);
    // The title counts up and goes back to the plain name.
    ASSERT_GE(window.titles.size(), 3u);
    EXPECT_EQ(window.titles.front(), "0 % – Zwingel");
    EXPECT_EQ(window.titles.back(), "Zwingel");
    EXPECT_NE(std::find_if(window.titles.begin(), window.titles.end(),
                           [](const std::string& title) {
                               const int percent = std::atoi(title.c_str());
                               return percent >= 45 && percent <= 55;
                           }),
              window.titles.end());
    EXPECT_EQ(batch.DoneStatus(),
              "Fertig: 2 Dateien in " +
                  commands::DurationText((now - 1'000'000 + 500) / 1000, commands::Untranslated));
    // What a window passes on to decide the notice at the end.
    EXPECT_EQ(batch.ElapsedMs(), now - 1'000'000);
}

// A question that waits a minute for its answer is no working time: neither the finished line nor
// the time left counts it.
TEST(BatchProgress, TheTimeAQuestionWaitsIsNotCounted) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt"}) {
        write_file(dir.file(name), make_data(20 * 65536, true, 7));
        write_file(dir.file(std::string(name) + ".gz"), std::string("alt"));
    }
    std::int64_t now = 1'000'000;
    Batch batch(commands::Untranslated, [&now] { return now; });
    batch.Add(dir.file("a.txt"), Job::kPack);
    batch.Add(dir.file("b.txt"), Job::kPack);
    class AskingWindow : public TimedWindow {
      public:
        ExistingAnswer AskExistingInBatch(const std::string& path, const std::string& free_name,
                                          bool offer_for_all, bool& for_all) override {
            *clock += 60'000;
            return TimedWindow::AskExistingInBatch(path, free_name, offer_for_all, for_all);
        }
        std::int64_t* clock = nullptr;
    } window;
    window.clock = &now;
    window.on_events = [&now] { now += 100; };
    RunAll(batch, window);

    ASSERT_EQ(window.questions.size(), 2u);
    const std::int64_t worked = now - 1'000'000 - 2 * 60'000;
    EXPECT_EQ(batch.ElapsedMs(), worked);
    EXPECT_LT(worked, 10'000);
    EXPECT_EQ(batch.DoneStatus(),
              "Fertig: 2 Dateien in " +
                  commands::DurationText((worked + 500) / 1000, commands::Untranslated));
    // The second file's question did not make the rest look slow: the time left stays short.
    for (const std::string& speed : window.speeds)
        EXPECT_EQ(speed.find("min"), std::string::npos) << speed;
}

// Esc in an idle window calls Cancel: that must not stop the next batch before it begins.
TEST(Batch, CancelWhileIdleDoesNotStopTheNextFile) {
    TempDir dir;
    write_file(dir.file("a.txt"), make_data(1000, true));
    Batch batch;
    batch.Cancel();
    EXPECT_FALSE(batch.CancelRequested());
    batch.Add(dir.file("a.txt"), Job::kPack);
    ScriptedWindow window;
    EXPECT_TRUE(batch.RunNext(window));
    EXPECT_EQ(batch.files()[0].state, FileState::kDone);
    EXPECT_TRUE(fs::exists(dir.file("a.txt.gz")));
    EXPECT_EQ(batch.Message().text, "Datei " + dir.file("a.txt") + " erfolgreich komprimiert.");
}

// The gzip file itself is never offered for replacing, so no answer, whatever it would be, can
// turn its refusal into a skip or touch it.
TEST(Batch, AGzipFileNamingItselfFailsWithoutAQuestion) {
    for (const ExistingAnswer answer :
         {ExistingAnswer::kCancel, ExistingAnswer::kReplace, ExistingAnswer::kKeepBoth}) {
        SCOPED_TRACE(static_cast<int>(answer));
        TempDir dir;
        GzipNamed(dir.file("self.gz"), make_data(kSize, true), "self.gz");
        const Bytes gz = read_file(dir.file("self.gz"));
        write_file(dir.file("b.txt"), make_data(1000, true));
        Batch batch;
        batch.Add(dir.file("self.gz"), Job::kUnpack);
        batch.Add(dir.file("b.txt"), Job::kPack);
        ScriptedWindow window;
        window.answer = answer;
        window.tick_for_all = true;
        RunAll(batch, window);

        const commands::BatchFile& self = batch.files()[0];
        EXPECT_EQ(self.state, FileState::kFailed);
        EXPECT_FALSE(self.asked);
        EXPECT_EQ(self.outcome.reason, commands::Reason::kOutputExists);
        EXPECT_TRUE(window.questions.empty());
        EXPECT_EQ(read_file(dir.file("self.gz")), gz);
        EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"self.gz", "b.txt", "b.txt.gz"}));
        EXPECT_EQ(batch.Message().text,
                  "1 von 2 Dateien erledigt.\nKomprimiert: 1\nFehlgeschlagen: 1");
    }
}

// Up to kShortList lines stay under the text; one more and the list goes into the scrolling area.
TEST(Batch, TheLongListBeginsAtTheNinthLine) {
    for (const int files : {8, 9}) {
        SCOPED_TRACE(files);
        TempDir dir;
        Batch batch;
        for (int i = 0; i < files; ++i)
            batch.Add(dir.file("fehlt" + std::to_string(i)), Job::kPack);
        ScriptedWindow window;
        RunAll(batch, window);
        const BatchMessage message = batch.Message();
        EXPECT_EQ(std::count(message.details.begin(), message.details.end(), '\n'), files - 1);
        EXPECT_EQ(message.long_list, files > 8);
    }
}

// "For all further files" is an answer for one batch: the next one asks again.
TEST(Batch, AnAnswerForAllDoesNotCarryIntoTheNextBatch) {
    TempDir dir;
    const Bytes data = make_data(1000, true);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        write_file(dir.file(name), data);
        write_file(dir.file(std::string(name) + ".gz"), std::string("alt"));
    }
    Batch batch;
    batch.Add(dir.file("a.txt"), Job::kPack);
    batch.Add(dir.file("b.txt"), Job::kPack);
    ScriptedWindow window;
    window.answer = ExistingAnswer::kReplace;
    window.tick_for_all = true;
    RunAll(batch, window);
    ASSERT_EQ(window.questions.size(), 1u);
    ASSERT_EQ(batch.files()[1].state, FileState::kDone);

    batch.ForgetEnded();
    batch.Add(dir.file("c.txt"), Job::kPack);
    window.answer = ExistingAnswer::kCancel;
    window.tick_for_all = false;
    window.bar_position = 0;
    RunAll(batch, window);
    EXPECT_EQ(window.questions,
              (std::vector<std::string>{dir.file("a.txt.gz") + " (for all offered)",
                                        dir.file("c.txt.gz")}));
    EXPECT_EQ(batch.files()[0].state, FileState::kSkipped);
    EXPECT_EQ(read_file(dir.file("c.txt.gz")), Bytes({'a', 'l', 't'}));
}

// A stored name that had to be mended is not the name the user expects: the message names the
// file written, alone and in a summary. (Bidirectional controls are mended on every system.)
TEST(Batch, AMendedStoredNameIsNamedInTheMessage) {
    TempDir dir;
    const Bytes data = make_data(kSize, true);
    GzipNamed(dir.file("bild.gz"), data, "x\xE2\x80\xAEgpj.exe");
    Batch batch;
    batch.Add(dir.file("bild.gz"), Job::kUnpack);
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(read_file(dir.file("x_gpj.exe")), data);
    EXPECT_EQ(batch.Message().text, "Datei " + dir.file("bild.gz") +
                                        " erfolgreich dekomprimiert.\nDie neue Datei heißt " +
                                        dir.file("x_gpj.exe") + ".");

    batch.ForgetEnded();
    GzipNamed(dir.file("plain.txt.gz"), data, "plain.txt");
    batch.Add(dir.file("bild.gz"), Job::kUnpack);
    batch.Add(dir.file("plain.txt.gz"), Job::kUnpack);
    window.answer = ExistingAnswer::kReplace;
    window.bar_position = 0;
    RunAll(batch, window);
    EXPECT_EQ(batch.Message().details, Listed(dir, "bild.gz") + ": gespeichert als x_gpj.exe");
}

// The part kept of damaged data carries its mark in the language the program set.
TEST(Batch, TheDamagedMarkFollowsTheNameLanguage) {
    struct English {
        English() {
            commands::SetNameLanguage([](const char* context, const char* text) {
                return std::string(context) == "Reason" && std::string(text) == "(beschädigt)"
                           ? std::string("(damaged)")
                           : std::string(text);
            });
        }
        ~English() { commands::SetNameLanguage(nullptr); }
    } english;
    EXPECT_EQ(commands::DamagedName("/d/kaputt.txt"), "/d/kaputt (damaged).txt");
    TempDir dir;
    Gzip(dir.file("kaputt.txt.gz"), make_data(kSize, true));
    Bytes gz = read_file(dir.file("kaputt.txt.gz"));
    gz[gz.size() - 8] ^= 0x55;
    write_file(dir.file("kaputt.txt.gz"), gz);
    Batch batch;
    batch.Add(dir.file("kaputt.txt.gz"), Job::kUnpack);
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"kaputt.txt.gz", "kaputt (damaged).txt"}));
    EXPECT_NE(batch.Message().text.find(dir.file("kaputt (damaged).txt")), std::string::npos);
}

TEST(DamagedName, IsGermanWithoutALanguage) {
    EXPECT_EQ(commands::DamagedName("/d/kaputt.txt"), "/d/kaputt (beschädigt).txt");
    EXPECT_EQ(commands::DamagedName("/d/.profile"), "/d/.profile (beschädigt)");
}

}  // namespace

namespace {

// The home trash of a test: its own folder beside the files, for as long as the object lives.
class OwnTrash {
  public:
    explicit OwnTrash(const std::string& folder) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        had_ = std::getenv("XDG_DATA_HOME") != nullptr;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~OwnTrash() {
        if (had_)
            setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

  private:
    std::string saved_;
    bool had_ = false;
};

// The choices a file joined the queue with decide how it is compressed and whether its original
// goes to the trash; only a result that is complete and verified lets the original go.
TEST(BatchChoices, PresetAndTrashApplyToTheFilesQueuedAfterThem) {
    TempDir dir;
    const OwnTrash trash(dir.file("data"));
    const Bytes data = make_data(kSize, true);
    write_file(dir.file("a.txt"), data);
    write_file(dir.file("b.txt"), data);
    write_file(dir.file("c.gz"), Bytes{'k', 'e', 'i', 'n'});  // no gzip file: it fails
    Batch batch;
    batch.Add(dir.file("a.txt"), Job::kPack);  // before the choices: Normal, the original stays
    commands::Choices choices;
    choices.preset = commands::Preset::kSmaller;
    choices.to_trash = true;
    batch.SetChoices(choices);
    batch.Add(dir.file("b.txt"), Job::kPack);
    batch.Add(dir.file("c.gz"), Job::kUnpack);
    ScriptedWindow window;
    RunAll(batch, window);

    EXPECT_EQ(NamesIn(dir),
              (std::set<std::string>{"a.txt", "a.txt.gz", "b.txt.gz", "c.gz", "data"}));
    EXPECT_EQ(read_file(dir.file("data/Trash/files/b.txt")), data);
    EXPECT_TRUE(fs::exists(dir.file("data/Trash/info/b.txt.trashinfo")));
    // The header's XFL byte says which preset made each file: 0 for Normal, 2 for the smallest.
    EXPECT_EQ(read_file(dir.file("a.txt.gz"))[8], 0);
    EXPECT_EQ(read_file(dir.file("b.txt.gz"))[8], 2);
    EXPECT_LT(fs::file_size(dir.file("b.txt.gz")), fs::file_size(dir.file("a.txt.gz")));
    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.text,
              "2 von 3 Dateien erledigt.\nKomprimiert: 2\nFehlgeschlagen: 1\nOriginale im "
              "Papierkorb: 1");
}

TEST(BatchChoices, AnOriginalTheTrashCannotTakeStaysAndTheMessageSaysSo) {
    TempDir dir;
    // A home trash that cannot be made: a file stands where its folder would be.
    write_file(dir.file("data"), "kein Ordner");
    const OwnTrash trash(dir.file("data"));
    const Bytes data = make_data(kSize, true);
    write_file(dir.file("a.txt"), data);
    Batch batch;
    commands::Choices choices;
    choices.to_trash = true;
    batch.SetChoices(choices);
    batch.Add(dir.file("a.txt"), Job::kPack);
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(read_file(dir.file("a.txt")), data);
    EXPECT_TRUE(fs::exists(dir.file("a.txt.gz")));
    EXPECT_EQ(batch.files()[0].outcome.original, commands::OriginalFate::kNoTrash);
    EXPECT_EQ(batch.Message().text,
              "Datei " + dir.file("a.txt") +
                  " erfolgreich komprimiert.\nDas Original bleibt: an seinem Ort gibt es keinen "
                  "Papierkorb.");
}

// A check reads and writes nothing: with the trash chosen, the checked gzip file stays.
TEST(BatchChoices, ACheckNeverTrashesTheCheckedFile) {
    TempDir dir;
    const OwnTrash trash(dir.file("data"));
    const Bytes data = make_data(kSize, true);
    Gzip(dir.file("a.gz"), data);
    const Bytes gz = read_file(dir.file("a.gz"));
    Batch batch;
    commands::Choices choices;
    choices.to_trash = true;
    batch.SetChoices(choices);
    batch.Add(dir.file("a.gz"), Job::kTest);
    ScriptedWindow window;
    RunAll(batch, window);
    EXPECT_EQ(batch.files()[0].state, FileState::kDone);
    EXPECT_EQ(read_file(dir.file("a.gz")), gz);
    EXPECT_EQ(batch.files()[0].outcome.original, commands::OriginalFate::kKept);
    EXPECT_FALSE(fs::exists(dir.file("data/Trash/files/a.gz")));
    EXPECT_EQ(batch.Message().text, "Datei " + dir.file("a.gz") + " ist in Ordnung.");
}

// Of two files with the trash chosen, the one that went is counted and the one that stayed is
// named with its reason (here the home trash is gone by the second file's turn).
TEST(BatchChoices, TheSummaryCountsTheTrashedAndNamesTheOneThatStayed) {
    TempDir dir;
    const OwnTrash trash(dir.file("data"));
    const Bytes data = make_data(kSize, true);
    write_file(dir.file("a.txt"), data);
    write_file(dir.file("b.txt"), data);
    write_file(dir.file("blocked"), "kein Ordner");
    Batch batch;
    commands::Choices choices;
    choices.to_trash = true;
    batch.SetChoices(choices);
    batch.Add(dir.file("a.txt"), Job::kPack);
    batch.Add(dir.file("b.txt"), Job::kPack);
    ScriptedWindow window;
    window.on_events = [&] {
        if (window.statuses.back().find("b.txt") != std::string::npos)
            setenv("XDG_DATA_HOME", dir.file("blocked").c_str(), 1);
    };
    RunAll(batch, window);
    EXPECT_TRUE(fs::exists(dir.file("data/Trash/files/a.txt")));
    EXPECT_EQ(read_file(dir.file("b.txt")), data);
    const BatchMessage message = batch.Message();
    EXPECT_EQ(message.text,
              "2 von 2 Dateien erledigt.\nKomprimiert: 2\nOriginale im Papierkorb: 1");
    EXPECT_EQ(message.details, Listed(dir, "b.txt") +
                                   ": Das Original bleibt: an seinem Ort gibt es keinen "
                                   "Papierkorb.");
}

}  // namespace
