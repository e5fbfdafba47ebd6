#include "commands/batch.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "commands/bar_scale.hpp"
#include "commands/check.hpp"
#include "commands/original_to_trash.hpp"
#include "commands/pack.hpp"
#include "commands/pack_folder.hpp"
#include "commands/unpack.hpp"
#include "platform/file.hpp"
#include "platform/path.hpp"
#include "platform/termination.hpp"

// The texts are German, the program's own language; Qt's lupdate finds them by this marker and the
// window looks them up in the "Batch" context through the Translate hook.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace commands {

namespace {

constexpr const char* kContext = "Batch";
// A tarball's check line names its entries (both of its layers were read).
constexpr const char* kTarballIntact = QT_TRANSLATE_NOOP("Batch", "%1: in Ordnung, %2 Einträge");
// More lines than this go into the scrolling details area instead of under the text.
constexpr std::size_t kShortList = 8;

// `text` with "%1", "%2", ... replaced by `args` in order of their numbers.
std::string Fill(std::string text, const std::vector<std::string>& args) {
    for (std::size_t i = args.size(); i-- > 0;) {
        const std::string mark = "%" + std::to_string(i + 1);
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, mark.size(), args[i]);
    }
    return text;
}

bool EndsWithGz(const std::string& path) {
    if (path.size() < 3) return false;
    const std::string end = path.substr(path.size() - 3);
    return end[0] == '.' && (end[1] == 'g' || end[1] == 'G') && (end[2] == 'z' || end[2] == 'Z');
}

// Whether the file at `path` begins as a gzip file does: ID1, ID2 and the deflate method. False
// when it cannot be read. Without a lock and shared with everybody: a look at three bytes must
// neither wait for nor stand in the way of whoever holds the file (a command running on it).
bool StartsAsGzip(const std::string& path) {
    platform::File file =
        platform::open_existing(path, platform::kAccessRead | platform::kShareDenyNone);
    if (!file) return false;
    unsigned char start[3] = {};
    return platform::read(file, start, sizeof start) == 3 && start[0] == 0x1F && start[1] == 0x8B &&
           start[2] == 0x08;
}

// The bytes of the file at `path`, 0 when it cannot be read (its command then says why).
std::uint64_t SizeOf(const std::string& path) {
    platform::File file = platform::open_existing(path, platform::kAccessRead);
    if (!file) return 0;
    const std::int64_t size = platform::size(file);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// What a file counts for in the bar and the time left: its bytes, and a share of its own for
// what every file costs (opening it, making and renaming the output), so that files without bytes
// (missing, empty) still count as work done or not done.
std::uint64_t Weight(const BatchFile& file) {
    return file.size + Batch::kFileWeight;
}

bool Ended(FileState state) {
    return state != FileState::kWaiting && state != FileState::kRunning;
}

// What the window says of a file, by the command it gets.
struct JobTexts {
    const char* status;  // while it runs, alone in the batch
    const char* placed;  // while it runs, with its place in the batch
    const char* done;
    const char* failed;  // a check that could not read the file; the others' every failure
    const char* skipped;
    const char* stopped;  // the user cancelled it while it ran
};

const JobTexts& TextsFor(Job job) {
    static const JobTexts kPack{
        QT_TRANSLATE_NOOP("Batch", "Datei %1 wird komprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 von %2: %3 wird komprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 erfolgreich komprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 konnte nicht komprimiert werden."),
        QT_TRANSLATE_NOOP("Batch",
                          "Datei %1 wurde nicht komprimiert: %2 gibt es schon und bleibt, wie sie "
                          "ist."),
        QT_TRANSLATE_NOOP("Batch",
                          "Das Komprimieren von %1 wurde abgebrochen. Es wurde nichts "
                          "zurückgelassen."),
    };
    static const JobTexts kUnpack{
        QT_TRANSLATE_NOOP("Batch", "Datei %1 wird dekomprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 von %2: %3 wird dekomprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 erfolgreich dekomprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 konnte nicht dekomprimiert werden."),
        QT_TRANSLATE_NOOP("Batch",
                          "Datei %1 wurde nicht dekomprimiert: %2 gibt es schon und bleibt, wie "
                          "sie ist."),
        QT_TRANSLATE_NOOP("Batch",
                          "Das Dekomprimieren von %1 wurde abgebrochen. Es wurde nichts "
                          "zurückgelassen."),
    };
    static const JobTexts kTest{
        QT_TRANSLATE_NOOP("Batch", "Datei %1 wird geprüft."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 von %2: %3 wird geprüft."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 ist in Ordnung."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 konnte nicht geprüft werden."),
        "",  // a check writes nothing, so nothing is ever in its way
        QT_TRANSLATE_NOOP("Batch", "Das Prüfen von %1 wurde abgebrochen."),
    };
    switch (job) {
        case Job::kPack:
            return kPack;
        case Job::kUnpack:
            return kUnpack;
        case Job::kTest:
            break;
    }
    return kTest;
}

// A folder packed and a tarball unpacked into its folder are told as what they are. Whether a .gz
// holds a tarball is known once its command has looked (outcome.tarball).
const JobTexts& TextsFor(const BatchFile& file) {
    static const JobTexts kPackFolder{
        QT_TRANSLATE_NOOP("Batch", "Ordner %1 wird komprimiert."),
        QT_TRANSLATE_NOOP("Batch", "%1 von %2: Ordner %3 wird komprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Ordner %1 erfolgreich komprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Ordner %1 konnte nicht komprimiert werden."),
        QT_TRANSLATE_NOOP("Batch",
                          "Ordner %1 wurde nicht komprimiert: %2 gibt es schon und bleibt, wie "
                          "sie ist."),
        QT_TRANSLATE_NOOP("Batch",
                          "Das Komprimieren von %1 wurde abgebrochen. Es wurde nichts "
                          "zurückgelassen."),
    };
    static const JobTexts kUnpackTarball{
        QT_TRANSLATE_NOOP("Batch", "Datei %1 wird dekomprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Datei %1 von %2: %3 wird dekomprimiert."),
        QT_TRANSLATE_NOOP("Batch", "Archiv %1 erfolgreich entpackt: %2"),
        QT_TRANSLATE_NOOP("Batch", "Archiv %1 konnte nicht entpackt werden."),
        QT_TRANSLATE_NOOP("Batch",
                          "Archiv %1 wurde nicht entpackt: %2 gibt es schon und bleibt, wie es "
                          "ist."),
        QT_TRANSLATE_NOOP("Batch",
                          "Das Entpacken von %1 wurde abgebrochen. Es wurde nichts "
                          "zurückgelassen."),
    };
    if (file.folder) return kPackFolder;
    if (file.job == Job::kUnpack && file.outcome.tarball) return kUnpackTarball;
    return TextsFor(file.job);
}

// The data itself is at fault (as opposed to a file that could not be read at all).
bool DataReason(Reason reason) {
    switch (reason) {
        case Reason::kNotGzip:
        case Reason::kCrcMismatch:
        case Reason::kLengthMismatch:
        case Reason::kDamagedData:
        case Reason::kCutShort:
        case Reason::kTrailingBytes:
            return true;
        default:
            return false;
    }
}

// The first line about a file whose command failed.
const char* FailedText(const BatchFile& file) {
    const Job job = file.job;
    const Reason reason = file.outcome.reason;
    if (job == Job::kTest && DataReason(reason))
        return QT_TRANSLATE_NOOP("Batch", "Datei %1 ist nicht in Ordnung.");
    // Its data is written and verified; only what came after it could not be read.
    if (job == Job::kUnpack && reason == Reason::kTrailingBytes)
        return QT_TRANSLATE_NOOP("Batch", "Datei %1 konnte nicht ganz dekomprimiert werden.");
    return TextsFor(file).failed;
}

// The summary's count lines, in the order they are shown; every file that has ended is in one.
enum class Line {
    kPacked,
    kUnpacked,
    kCheckedIntact,
    kCheckedNotIntact,
    kNotChecked,  // a check that could not read the file
    kFailed,
    kSkipped,
    kStopped,
    kNotStarted,
    kNone,  // waiting or running
};

const std::array<const char*, 9> kLineTexts = {
    QT_TRANSLATE_NOOP("Batch", "Komprimiert: %1"),
    QT_TRANSLATE_NOOP("Batch", "Dekomprimiert: %1"),
    QT_TRANSLATE_NOOP("Batch", "Geprüft, in Ordnung: %1"),
    QT_TRANSLATE_NOOP("Batch", "Geprüft, nicht in Ordnung: %1"),
    QT_TRANSLATE_NOOP("Batch", "Konnte nicht geprüft werden: %1"),
    QT_TRANSLATE_NOOP("Batch", "Fehlgeschlagen: %1"),
    QT_TRANSLATE_NOOP("Batch", "Übersprungen: %1"),
    QT_TRANSLATE_NOOP("Batch", "Abgebrochen: %1"),
    QT_TRANSLATE_NOOP("Batch", "Nicht begonnen: %1"),
};

// The icon of the message about a batch's only file: only a failure is one; what the user chose
// (skipping the file in the way, a cancel) is told as information.
BatchMessage::Icon OneFileIcon(FileState state) {
    return state == FileState::kFailed ? BatchMessage::Icon::kCritical
                                       : BatchMessage::Icon::kInformation;
}

Line Tally(const BatchFile& file) {
    const bool check = file.local && file.job == Job::kTest;
    switch (file.state) {
        case FileState::kDone:
            return check ? Line::kCheckedIntact
                         : (file.job == Job::kPack ? Line::kPacked : Line::kUnpacked);
        case FileState::kFailed:
            if (!check) return Line::kFailed;
            return DataReason(file.outcome.reason) ? Line::kCheckedNotIntact : Line::kNotChecked;
        case FileState::kSkipped:
            return Line::kSkipped;
        case FileState::kStopped:
            return Line::kStopped;
        case FileState::kNotStarted:
            return Line::kNotStarted;
        case FileState::kWaiting:
        case FileState::kRunning:
            break;
    }
    return Line::kNone;
}

// What became of the original when it was to go to the trash; empty when nobody asked for that or
// the command did not succeed (then it stays untouched, and the failure says why).
const char* OriginalText(OriginalFate fate) {
    switch (fate) {
        case OriginalFate::kTrashed:
            return QT_TRANSLATE_NOOP("Batch", "Das Original ist im Papierkorb.");
        case OriginalFate::kNoTrash:
            return QT_TRANSLATE_NOOP(
                "Batch", "Das Original bleibt: an seinem Ort gibt es keinen Papierkorb.");
        case OriginalFate::kNotVerified:
            return QT_TRANSLATE_NOOP(
                "Batch", "Das Original bleibt: das Ergebnis ließ sich nicht bestätigen.");
        case OriginalFate::kTrashFailed:
            return QT_TRANSLATE_NOOP(
                "Batch", "Das Original bleibt: der Papierkorb hat es nicht angenommen.");
        case OriginalFate::kKept:
            break;
    }
    return "";
}

// The reason a failed command gives, with what it left, in the window's language.
std::string ReasonAndLeftover(const Outcome& outcome, const Translate& translate) {
    std::string line = FillReason(translate("Reason", ReasonTemplate(outcome.reason)), outcome);
    const std::string leftover = FillLeftover(
        translate("Reason", LeftoverTemplate(outcome.leftover, outcome.reason)), outcome);
    if (!line.empty() && !leftover.empty()) line += ' ';
    return line + leftover;
}

}  // namespace

std::string Untranslated(const char*, const char* text) {
    return text;
}

bool HasGzipName(const std::string& path) {
    return !platform::gzip_suffix(path).empty();
}

Job JobFor(const std::string& path) {
    // A folder becomes FOLDER.tar.gz, whatever it is called ("Sicherung.gz" too).
    if (platform::is_folder(path)) return Job::kPack;
    // A .gz that holds no gzip data is still meant to be decompressed: its command then says that
    // it is no gzip file, rather than making a "x.gz.gz" of it.
    return StartsAsGzip(path) || EndsWithGz(path) ? Job::kUnpack : Job::kPack;
}

std::string TestLine(const std::string& path, bool intact, const Outcome& outcome,
                     const Translate& translate) {
    if (intact && outcome.tarball)
        return Fill(translate(kContext, kTarballIntact), {path, std::to_string(outcome.entries)});
    if (intact)
        return Fill(translate(kContext, QT_TRANSLATE_NOOP("Batch", "%1: in Ordnung")), {path});
    return path + ": " + ReasonAndLeftover(outcome, translate);
}

// The surface a command of the batch reports to: it passes everything on to the window, with the
// status line naming the file's place in the batch, the bar counting over the whole batch, the
// remembered answer to the existing-output question, and the batch's cancel.
class Batch::Surface : public ProgressSurface {
  public:
    Surface(Batch& batch, BatchFile& file, BatchWindow& window)
        : batch_(batch), file_(file), window_(window) {}

    // The batch names the file itself; the command's own line only refreshes that (the count of
    // files may have grown meanwhile).
    void SetStatusText(const std::string& text) override {
        command_line_ = text;
        const std::string status = batch_.StatusFor(file_, window_, command_line_);
        if (status == shown_status_) return;
        shown_status_ = status;
        window_.SetStatusText(status);
    }

    void ShowStatus() {
        shown_status_ = batch_.StatusFor(file_, window_);
        window_.SetStatusText(shown_status_);
    }

    void SetBarMaximum(std::int32_t maximum) override {
        file_maximum_ = maximum;
        window_.SetBarMaximum(Scale().maximum());
        window_.SetBarPosition(Scale().position(batch_.done_bytes_));
    }

    void SetBarPosition(std::int32_t position) override {
        // The command counts in its own scale of the file; the bar counts the batch's bytes.
        const double part = file_maximum_ > 0 ? static_cast<double>(position) / file_maximum_ : 0;
        const auto bytes = static_cast<std::uint64_t>(part * static_cast<double>(file_.size));
        file_bytes_ = std::min(bytes, file_.size);
        const std::uint64_t done = batch_.done_bytes_ + file_bytes_;
        const BarScale scale = Scale();
        window_.SetBarPosition(scale.position(done));
        // The time left counts what is still to be read: a file that ended early (failed,
        // skipped) has left the work.
        if (batch_.estimate_.Update(batch_.passed_bytes_ + file_bytes_,
                                    Total() - batch_.dropped_bytes_, batch_.WorkingMs())) {
            window_.SetSpeedText(SpeedAndTimeLeftText(batch_.estimate_, batch_.translate_));
            const std::int32_t maximum = scale.maximum();
            const int percent =
                maximum > 0 ? static_cast<int>(std::int64_t{scale.position(done)} * 100 / maximum)
                            : 0;
            window_.SetTitle(TitleText(percent, batch_.translate_));
        }
    }

    void ProcessEvents() override { window_.ProcessEvents(); }

    ExistingAnswer AskExisting(const std::string& path, const std::string& free_name,
                               ExistingAnswer) override {
        file_.asked = true;
        file_.existing = path;
        if (batch_.remembered_) {
            file_.answer = batch_.remembered_answer_;
            return file_.answer;
        }
        bool for_all = false;
        const bool more = batch_.HasWaiting();
        // The time the question waits for its answer is no working time.
        const std::int64_t asked_ms = batch_.clock_();
        file_.answer = window_.AskExistingInBatch(path, free_name, more, for_all);
        batch_.paused_ms_ += std::max<std::int64_t>(batch_.clock_() - asked_ms, 0);
        if (more && for_all) {
            batch_.remembered_ = true;
            batch_.remembered_answer_ = file_.answer;
        }
        return file_.answer;
    }

    bool CancelRequested() override { return batch_.CancelRequested(); }

    // The bytes of the file its command has worked through.
    std::uint64_t FileBytes() const { return file_bytes_; }

  private:
    std::uint64_t Total() const { return batch_.BarTotal(); }
    BarScale Scale() const { return BarScale(Total()); }

    Batch& batch_;
    BatchFile& file_;
    BatchWindow& window_;
    std::int32_t file_maximum_ = 0;
    std::uint64_t file_bytes_ = 0;
    std::string shown_status_;
    std::string command_line_;
};

Batch::Batch(Translate translate, Clock clock)
    : translate_(std::move(translate)), clock_(std::move(clock)) {}

std::uint64_t Batch::BarTotal() const {
    std::uint64_t total = 0;
    for (const BatchFile& file : files_) total += Weight(file);
    return total;
}

std::string Batch::Tr(const char* text) const {
    return translate_(kContext, text);
}

void Batch::Add(const std::string& path, Job job) {
    BatchFile file;
    file.path = path;
    file.job = job;
    file.choices = choices_;
    file.folder = job == Job::kPack && platform::is_folder(path);
    if (file.folder) {
        // The quick walk of the folder command, done here too, so that the bar counts the
        // folder's bytes from the start of the batch.
        std::uint64_t entries = 0;
        if (!MeasureFolder(path, file.size, entries)) file.size = 0;
    } else {
        file.size = SizeOf(path);
    }
    files_.push_back(std::move(file));
}

void Batch::AddForeign(const std::string& word) {
    BatchFile file;
    file.path = word;
    file.local = false;
    files_.push_back(std::move(file));
}

bool Batch::HasWaiting() const {
    return std::any_of(files_.begin(), files_.end(),
                       [](const BatchFile& file) { return file.state == FileState::kWaiting; });
}

void Batch::Cancel() {
    if (running_) cancelled_ = true;
}

bool Batch::CancelRequested() const {
    return cancelled_ || platform::termination_requested();
}

bool Batch::RunNext(BatchWindow& window) {
    const auto next = std::find_if(files_.begin(), files_.end(), [](const BatchFile& file) {
        return file.state == FileState::kWaiting;
    });
    if (next == files_.end()) return false;
    if (CancelRequested()) {
        for (BatchFile& file : files_)
            if (file.state == FileState::kWaiting) file.state = FileState::kNotStarted;
        return false;
    }
    // An index, not a reference: files handed over while this one runs may move the vector.
    const std::size_t index = static_cast<std::size_t>(next - files_.begin());
    const bool first = std::none_of(files_.begin(), files_.end(),
                                    [](const BatchFile& file) { return Ended(file.state); });
    if (first) {
        began_ms_ = WorkingMs();
        estimate_.Begin(began_ms_);
        window.SetSpeedText({});
        window.SetTitle(TitleText(0, translate_));
    }
    files_[index].state = FileState::kRunning;
    running_ = true;

    bool succeeded = false;
    Outcome outcome;
    std::uint64_t worked = 0;  // bytes of the file its command worked through
    if (files_[index].local) {
        // The command keeps its file by reference through the surface; copy what it needs first
        // and let the surface find the file again by index after any growth of the queue.
        const std::string path = files_[index].path;
        const Job job = files_[index].job;
        BatchFile running = files_[index];
        Surface surface(*this, running, window);
        // Named at once, also when the file fails before its command shows anything.
        surface.ShowStatus();
        const Choices choices = running.choices;
        const WorkPriority priority(choices.background);
        const unsigned workers = ReaderWorkers(choices.background);
        const bool folder = job == Job::kPack && platform::is_folder(path);
        switch (job) {
            case Job::kPack:
                succeeded = folder
                                ? PackFolder(path, surface, outcome,
                                             CompressionThreads(choices.background), choices.preset)
                                : PackFile(path, surface, outcome,
                                           CompressionThreads(choices.background), choices.preset);
                break;
            case Job::kUnpack:
                succeeded = UnpackFile(path, surface, outcome, workers, choices.tarball_folder);
                break;
            case Job::kTest:
                succeeded = CheckFile(path, surface, outcome, workers);
                break;
        }
        // Only a complete, verified result in its place lets the original go, and only to the
        // trash; a check leaves everything where it is.
        if (succeeded && choices.to_trash && job != Job::kTest)
            MoveOriginalToTrash(path,
                                folder              ? Made::kPackedFolder
                                : job == Job::kPack ? Made::kCompressed
                                                    : Made::kDecompressed,
                                outcome, workers);
        running.outcome = outcome;
        worked = surface.FileBytes();
        files_[index] = std::move(running);
    }

    BatchFile& file = files_[index];
    file.outcome = outcome;
    if (!file.local) {
        file.state = FileState::kFailed;
    } else if (succeeded) {
        file.state = FileState::kDone;
    } else if (outcome.reason == Reason::kCancelled) {
        file.state = FileState::kStopped;
    } else if (outcome.reason == Reason::kOutputExists && file.asked &&
               file.answer == ExistingAnswer::kCancel) {
        file.state = FileState::kSkipped;
    } else {
        file.state = FileState::kFailed;
    }
    // The bar counts the work done: a file that failed, was skipped or stopped gives back its
    // part, so that a batch whose files failed never ends on a full bar. A check that found
    // damage has done its work.
    if (file.state == FileState::kDone || Tally(file) == Line::kCheckedNotIntact) {
        done_bytes_ += Weight(file);
        worked = Weight(file);
    }
    passed_bytes_ += worked;
    dropped_bytes_ += Weight(file) - std::min(worked, Weight(file));
    window.SetBarPosition(BarScale(BarTotal()).position(done_bytes_));
    running_ = false;
    ended_ms_ = WorkingMs();
    if (!HasWaiting() || CancelRequested()) {
        window.SetSpeedText({});
        window.SetTitle(TitleText(-1, translate_));
    }
    if (CancelRequested()) {
        for (BatchFile& waiting : files_)
            if (waiting.state == FileState::kWaiting) waiting.state = FileState::kNotStarted;
    }
    return true;
}

void Batch::ForgetEnded() {
    files_.erase(std::remove_if(files_.begin(), files_.end(),
                                [](const BatchFile& file) { return Ended(file.state); }),
                 files_.end());
    cancelled_ = false;
    remembered_ = false;
    done_bytes_ = 0;
    passed_bytes_ = 0;
    dropped_bytes_ = 0;
}

std::string Batch::StatusFor(const BatchFile& file, BatchWindow& window,
                             const std::string& command_line) const {
    const JobTexts& texts = TextsFor(file);
    // The running file's place: the files before it in the batch, plus one.
    std::size_t place = 1;
    for (const BatchFile& other : files_) {
        if (other.state == FileState::kRunning) break;
        ++place;
    }
    const auto placed = [&](const std::string& line) {
        if (files_.size() < 2) return line;
        return Fill(Tr(QT_TRANSLATE_NOOP("Batch", "%1 von %2: %3")),
                    {std::to_string(place), std::to_string(files_.size()), line});
    };
    // A folder being packed and a tarball becoming its folder: the command names the entry at
    // work ("Ordner Fotos wird komprimiert: 2024/IMG_0412.jpg"), which is shortened to fit.
    std::string path = file.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string name = platform::last_component(path);
    for (const auto& [start, working] :
         {std::pair{PackFolderStartTemplate(), PackFolderStatusTemplate()},
          std::pair{UnpackTarballStartTemplate(), UnpackTarballStatusTemplate()}}) {
        if (command_line == FillIn(start, name))
            return placed(FillIn(translate_("Status", start).c_str(), name));
        const std::string before = FillIn(working, name);
        if (command_line.size() <= before.size() || command_line.compare(0, before.size(), before))
            continue;
        const std::string shown = translate_("Status", working);
        const auto line = [&](const std::string& entry) {
            return placed(FillIn(shown.c_str(), name, entry));
        };
        return line(ShortenedPath(
            command_line.substr(before.size()),
            [&](const std::string& entry) { return window.StatusFits(line(entry)); }));
    }
    const auto status = [&](const std::string& path) {
        if (files_.size() < 2) return Fill(Tr(texts.status), {path});
        return Fill(Tr(texts.placed), {std::to_string(place), std::to_string(files_.size()), path});
    };
    return status(ShortenedPath(
        file.path, [&](const std::string& path) { return window.StatusFits(status(path)); }));
}

std::string Batch::DoneStatus() const {
    FinishedCounts counts;
    for (const BatchFile& file : files_) {
        if (!Ended(file.state)) continue;
        ++counts.files;
        switch (Tally(file)) {
            case Line::kCheckedNotIntact:
                ++counts.not_intact;
                ++counts.done;
                break;
            case Line::kNotChecked:
            case Line::kFailed:
                ++counts.failed;
                break;
            case Line::kSkipped:
                ++counts.skipped;
                break;
            case Line::kStopped:
                ++counts.stopped;
                break;
            case Line::kNotStarted:
                ++counts.not_started;
                break;
            default:
                ++counts.done;
                break;
        }
    }
    if (counts.files == 0) return Tr(QT_TRANSLATE_NOOP("Batch", "Fertig."));
    return FinishedText(counts, ElapsedMs(), translate_);
}

// Why a file did not get done, with what was left, and what became of a file that was to be
// replaced.
std::string Batch::ReasonLine(const BatchFile& file) const {
    if (!file.local)
        return Tr(QT_TRANSLATE_NOOP(
            "Batch",
            "Das ist keine Datei auf diesem Rechner. Zwingel bearbeitet nur lokale "
            "Dateien."));
    const Outcome& outcome = file.outcome;
    std::string line = ReasonAndLeftover(outcome, translate_);
    if (file.asked && file.answer == ExistingAnswer::kReplace &&
        outcome.reason != Reason::kOutputExists) {
        if (!line.empty()) line += ' ';
        line += Fill(Tr(QT_TRANSLATE_NOOP("Batch", "Die vorhandene Datei %1 ist unverändert.")),
                     {file.existing});
    }
    return line;
}

std::string Batch::OneFileText(const BatchFile& file) const {
    const JobTexts& texts = TextsFor(file);
    const bool tarball = file.job == Job::kUnpack && file.outcome.tarball;
    switch (file.state) {
        case FileState::kDone: {
            // A tarball's line names the folder (or the one entry) it became.
            std::string text = Fill(Tr(texts.done), {file.path, file.outcome.output});
            if (tarball) {
                if (file.asked && file.answer == ExistingAnswer::kKeepBoth)
                    text +=
                        "\n" +
                        Fill(Tr(QT_TRANSLATE_NOOP("Batch", "Das vorhandene %1 ist unverändert.")),
                             {file.existing});
            } else if (file.asked && file.answer == ExistingAnswer::kKeepBoth) {
                text +=
                    "\n" + Fill(Tr(QT_TRANSLATE_NOOP("Batch",
                                                     "Die neue Datei heißt %1; die vorhandene ist "
                                                     "unverändert.")),
                                {file.outcome.output});
            } else if (file.outcome.renamed) {
                text += "\n" + Fill(Tr(QT_TRANSLATE_NOOP("Batch", "Die neue Datei heißt %1.")),
                                    {file.outcome.output});
            }
            if (*OriginalText(file.outcome.original) != '\0')
                text += "\n" + Tr(OriginalText(file.outcome.original));
            // A tarball's entries that were left out or renamed are named.
            const std::string note = EntriesNote(file.outcome, translate_);
            if (!note.empty()) text += "\n" + note;
            return text;
        }
        case FileState::kSkipped:
            return Fill(Tr(texts.skipped), {file.path, file.outcome.output});
        case FileState::kStopped: {
            // The user's own decision: what happened, not a failure.
            std::string text = Fill(Tr(texts.stopped), {file.path});
            if (file.asked && file.answer == ExistingAnswer::kReplace)
                text +=
                    "\n" +
                    Fill(Tr(QT_TRANSLATE_NOOP("Batch", "Die vorhandene Datei %1 ist unverändert.")),
                         {file.existing});
            return text;
        }
        default:
            break;
    }
    if (!file.local) return file.path + ": " + ReasonLine(file);
    std::string text = Fill(Tr(FailedText(file)), {file.path});
    const std::string reason = ReasonLine(file);
    if (!reason.empty()) text += "\n" + reason;
    return text;
}

// A file's line in the summary's list, or nothing for a file done under its obvious name.
// How a file's line in the summary begins: its name first, so that a list of long paths still
// reads as a list of files, and its folder after it.
std::string Batch::ListName(const BatchFile& file) const {
    if (!file.local) return file.path;
    std::string folder = platform::folder_part(file.path);
    const std::string name = file.path.substr(folder.size());
    if (folder.empty() || name.empty()) return file.path;
    // The separator goes, unless the folder is a root ("/", "C:\\").
    if (folder.size() > 1 && folder[folder.size() - 2] != ':') folder.pop_back();
    return Fill(Tr(QT_TRANSLATE_NOOP("Batch", "%1 (in %2)")), {name, folder});
}

std::string Batch::ListLine(const BatchFile& file) const {
    switch (file.state) {
        case FileState::kDone: {
            std::string line;
            if ((file.asked && file.answer == ExistingAnswer::kKeepBoth) || file.outcome.renamed)
                // Beside its source, so its name alone says it.
                line = Fill(Tr(QT_TRANSLATE_NOOP("Batch", "%1: gespeichert als %2")),
                            {ListName(file), platform::last_component(file.outcome.output)});
            // A tarball's entries that were left out or renamed are named.
            const std::string note = EntriesNote(file.outcome, translate_);
            if (!note.empty())
                line = (line.empty() ? ListName(file) + ":" : line + ".") + " " + note;
            // An original that went to the trash is counted; one that stayed is named.
            const OriginalFate fate = file.outcome.original;
            if (fate == OriginalFate::kKept || fate == OriginalFate::kTrashed) return line;
            return (line.empty() ? ListName(file) + ":" : line + ".") + " " +
                   Tr(OriginalText(fate));
        }
        case FileState::kFailed: {
            // A check that found damage did not fail: it says what it found.
            const Line tally = Tally(file);
            const char* text =
                tally == Line::kCheckedNotIntact
                    ? QT_TRANSLATE_NOOP("Batch", "%1: nicht in Ordnung. %2")
                    : (tally == Line::kNotChecked
                           ? QT_TRANSLATE_NOOP("Batch", "%1: konnte nicht geprüft werden. %2")
                           : QT_TRANSLATE_NOOP("Batch", "%1: fehlgeschlagen. %2"));
            return Fill(Tr(text), {ListName(file), ReasonLine(file)});
        }
        case FileState::kSkipped:
            return Fill(Tr(QT_TRANSLATE_NOOP("Batch",
                                             "%1: übersprungen, %2 gibt es schon und bleibt, wie "
                                             "sie ist.")),
                        {ListName(file), platform::last_component(file.outcome.output)});
        case FileState::kStopped:
            return Fill(
                Tr(QT_TRANSLATE_NOOP("Batch", "%1: abgebrochen, es wurde nichts zurückgelassen.")),
                {ListName(file)});
        case FileState::kNotStarted:
            return Fill(Tr(QT_TRANSLATE_NOOP("Batch", "%1: nicht begonnen.")), {ListName(file)});
        case FileState::kWaiting:
        case FileState::kRunning:
            break;
    }
    return {};
}

BatchMessage Batch::Message() const {
    BatchMessage message;
    for (const BatchFile& file : files_) {
        for (const std::string& name : {file.path, file.outcome.output, file.existing}) {
            if (name.empty()) continue;
            message.names.push_back(name);
            message.names.push_back(platform::last_component(name));
            std::string folder = platform::folder_part(name);
            if (folder.size() > 1) folder.pop_back();
            message.names.push_back(folder);
        }
    }
    const bool failed = std::any_of(files_.begin(), files_.end(), [](const BatchFile& file) {
        return file.state == FileState::kFailed;
    });
    if (files_.size() == 1) {
        const BatchFile& file = files_.front();
        message.text = OneFileText(file);
        message.icon = OneFileIcon(file.state);
        return message;
    }

    // A check that found the data damaged has done its work: that file was checked.
    const auto finished = std::count_if(files_.begin(), files_.end(), [](const BatchFile& file) {
        return file.state == FileState::kDone || Tally(file) == Line::kCheckedNotIntact;
    });
    const bool only_checks = std::all_of(
        files_.begin(), files_.end(), [](const BatchFile& file) { return file.job == Job::kTest; });
    const char* headline =
        only_checks
            ? (cancelled_ ? QT_TRANSLATE_NOOP("Batch", "Abgebrochen: %1 von %2 Dateien geprüft.")
                          : QT_TRANSLATE_NOOP("Batch", "%1 von %2 Dateien geprüft."))
            : (cancelled_ ? QT_TRANSLATE_NOOP("Batch", "Abgebrochen: %1 von %2 Dateien erledigt.")
                          : QT_TRANSLATE_NOOP("Batch", "%1 von %2 Dateien erledigt."));
    message.icon = failed ? BatchMessage::Icon::kWarning : BatchMessage::Icon::kInformation;
    message.text = Fill(Tr(headline), {std::to_string(finished), std::to_string(files_.size())});
    for (std::size_t line = 0; line < kLineTexts.size(); ++line) {
        const auto n = std::count_if(files_.begin(), files_.end(), [line](const BatchFile& file) {
            return Tally(file) == static_cast<Line>(line);
        });
        if (n > 0) message.text += "\n" + Fill(Tr(kLineTexts[line]), {std::to_string(n)});
    }
    const auto trashed = std::count_if(files_.begin(), files_.end(), [](const BatchFile& file) {
        return file.outcome.original == OriginalFate::kTrashed;
    });
    if (trashed > 0)
        message.text += "\n" + Fill(Tr(QT_TRANSLATE_NOOP("Batch", "Originale im Papierkorb: %1")),
                                    {std::to_string(trashed)});

    std::size_t lines = 0;
    for (const BatchFile& file : files_) {
        const std::string line = ListLine(file);
        if (line.empty()) continue;
        if (!message.details.empty()) message.details += '\n';
        message.details += line;
        ++lines;
    }
    message.long_list = lines > kShortList;
    return message;
}

}  // namespace commands
