// The queue of files a window works through, one after the other, as one job: which command each
// file gets, one progress bar over the bytes of the whole queue, the file's place in the status
// line, the answer to the existing-output question kept "for all further files", which files a
// cancel stops, and the message that closes the batch. No toolkit here: every window (the Qt one,
// a Win32 one) drives the same Batch and only shows and asks.
//
// A batch is the run of files from the moment the queue was empty until it is empty again; files
// handed over while it runs join it. Texts come out in the window's language through the
// Translate hook the window gives (Qt passes its translate; the German originals are the keys).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/choices.hpp"
#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"
#include "commands/time_estimate.hpp"
#include "commands/translate.hpp"

namespace commands {

enum class Job {
    kPack,    // compress
    kUnpack,  // decompress
    kTest,    // check without writing anything (asked for by name, never chosen by JobFor)
};

// The command a file handed over by name gets (the command line, the file manager, a second
// launch, a drop): it is decompressed when its first bytes are a gzip header (1F 8B 08), whatever
// its name (.tgz, .svgz, a renamed file); a name ending in .gz (any case) is decompressed too,
// so that a damaged or empty one is told to be no gzip file; any other file is compressed.
Job JobFor(const std::string& path);
// Whether the name marks a gzip file by gzip's suffixes (.gz, .tgz, .taz, .svgz, -gz, .z, -z, _z;
// any case).
bool HasGzipName(const std::string& path);

// The line a check prints for one file on a terminal: the path and "in Ordnung", or the path and
// why it is not (the same reason line as the window's), in the language `translate` gives.
std::string TestLine(const std::string& path, bool intact, const Outcome& outcome,
                     const Translate& translate);

// Where a file of the batch stands.
enum class FileState {
    kWaiting,     // not yet begun
    kRunning,     // its command runs now
    kDone,        // compressed or decompressed
    kFailed,      // its command failed; the outcome says why
    kSkipped,     // the user chose not to touch an existing output (Abbrechen in the question)
    kStopped,     // the user cancelled while it ran; nothing of it is left
    kNotStarted,  // the user cancelled before its turn
};

struct BatchFile {
    std::string path;  // the local path; the word as handed over when it names no local file
    Job job = Job::kPack;
    bool local = true;
    std::uint64_t size = 0;  // its bytes on disk (a folder's: its files'), what the bar counts
    bool folder = false;     // a folder to pack into FOLDER.tar.gz
    FileState state = FileState::kWaiting;
    Choices choices;  // as they stood when the file joined the queue
    Outcome outcome;
    bool asked = false;    // the existing-output question applied to it, with `answer`,
    std::string existing;  // about the file that was in the way
    ExistingAnswer answer = ExistingAnswer::kCancel;
};

// What a window offers a batch beyond a command's progress surface: the existing-output question
// with the choice to apply the answer to every further file of the batch.
class BatchWindow : public ProgressSurface {
  public:
    // `offer_for_all` is true when more files follow; the window sets `for_all` when the user
    // wants the answer for them too.
    virtual ExistingAnswer AskExistingInBatch(const std::string& path, const std::string& free_name,
                                              bool offer_for_all, bool& for_all) = 0;

    // While work runs, at most twice a second: the speed and time left ("85 MB/s, noch etwa
    // 1 min 20 s"; empty while unknown) and the window's title with the batch's percentage. A
    // window that shows neither keeps the defaults.
    virtual void SetSpeedText(const std::string& text) { (void)text; }
    virtual void SetTitle(const std::string& title) { (void)title; }

    // Whether `status` fits the window's status line; a running file's path is shortened in the
    // middle until it does (its name always shows). The default takes every text.
    virtual bool StatusFits(const std::string& status) {
        (void)status;
        return true;
    }

    // A command run on the window itself, outside a batch, gets the same question without the
    // choice for further files.
    ExistingAnswer AskExisting(const std::string& path, const std::string& free_name,
                               ExistingAnswer) override {
        bool for_all = false;
        return AskExistingInBatch(path, free_name, false, for_all);
    }
};

// The message that closes a batch. A short list goes under the text; a long one into a scrolling
// details area (`long_list`), so that the box never grows taller than the screen.
struct BatchMessage {
    enum class Icon { kInformation, kWarning, kCritical };
    Icon icon = Icon::kInformation;
    std::string text;
    std::string details;  // one line per file worth naming; empty when there is none
    bool long_list = false;
    // The file names and paths the texts show, which a window keeps whole when it breaks lines
    // (see text_layout.hpp).
    std::vector<std::string> names;
};

class Batch {
  public:
    // The bar counts a file's bytes and this for the file itself.
    static constexpr std::uint64_t kFileWeight = 64 * 1024;

    // `clock` gives the milliseconds of a steady clock, for the speed and the batch's duration.
    explicit Batch(Translate translate = Untranslated, Clock clock = SteadyMilliseconds);

    // The choices for files queued from now on (how small, the original to the trash, the
    // background); files already queued keep theirs.
    void SetChoices(const Choices& choices) { choices_ = choices; }
    const Choices& choices() const { return choices_; }

    // Queues a local file with its command. Its size is read now, for the bar.
    void Add(const std::string& path, Job job);
    // Queues a word that names no file on this machine (a URL of another kind): it fails in its
    // turn with a reason of its own, and the rest go on.
    void AddForeign(const std::string& word);

    // Runs the next waiting file to its end through `window` and gives true; false when none
    // waits (or the batch was cancelled: then every waiting file is marked not started).
    bool RunNext(BatchWindow& window);

    // Stops the running file after its current block and every file after it.
    void Cancel();
    // True after Cancel while running, and once the program is asked to end (a signal, the
    // session's end): then the running file stops and no further file begins, as after Cancel.
    bool CancelRequested() const;

    bool Running() const { return running_; }
    bool HasWaiting() const;
    bool Empty() const { return files_.empty(); }
    const std::vector<BatchFile>& files() const { return files_; }

    // The message once no file waits: for one file the outcome of that file, for more a summary.
    BatchMessage Message() const;
    // The working time from the batch's first file's start to its latest file's end, in
    // milliseconds (the time a question waited for its answer is not in it); 0 before any.
    std::int64_t ElapsedMs() const { return ended_ms_ - began_ms_; }
    // The status line once the queue is empty: how many files were done, which were not, and
    // the working time.
    std::string DoneStatus() const;

    // Forgets every file that has ended (a new batch begins with the next one); files handed over
    // meanwhile stay queued.
    void ForgetEnded();

  private:
    class Surface;
    friend class Surface;

    std::string Tr(const char* text) const;
    // What the bar counts for the whole batch: every file's bytes and kFileWeight.
    std::uint64_t BarTotal() const;
    // The clock without the time questions waited for their answers.
    std::int64_t WorkingMs() const { return clock_() - paused_ms_; }
    // `command_line` is the command's own status line: for a folder or a tarball it names the
    // entry at work, which the batch's line then shows too.
    std::string StatusFor(const BatchFile& file, BatchWindow& window,
                          const std::string& command_line = {}) const;
    std::string OneFileText(const BatchFile& file) const;
    std::string ReasonLine(const BatchFile& file) const;
    std::string ListLine(const BatchFile& file) const;
    std::string ListName(const BatchFile& file) const;

    Translate translate_;
    Clock clock_;
    Choices choices_;
    TimeEstimate estimate_;
    std::int64_t began_ms_ = 0;   // when the batch's first file began, in working time
    std::int64_t ended_ms_ = 0;   // when its latest file ended, in working time
    std::int64_t paused_ms_ = 0;  // how long questions waited for their answers
    std::vector<BatchFile> files_;
    bool running_ = false;
    bool cancelled_ = false;
    bool remembered_ = false;  // "for all further files" was ticked
    ExistingAnswer remembered_answer_ = ExistingAnswer::kCancel;
    // In the bar's units (a file's bytes and kFileWeight):
    std::uint64_t done_bytes_ = 0;     // the files done, what the bar counts
    std::uint64_t passed_bytes_ = 0;   // what the ended files' commands worked through
    std::uint64_t dropped_bytes_ = 0;  // what of the ended files no command will work through now
};

}  // namespace commands
