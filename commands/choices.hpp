// The choices a user makes about how the file commands work: how small the gzip files get, whether
// the original goes to the trash once its result is verified, and whether the work keeps to the
// background. No toolkit here; both windows keep and show them, the commands obey them.
#pragma once

#include <memory>
#include <string>

#include "platform/thread_priority.hpp"

namespace commands {

// How small a compressed file gets, named for what it does. Each is one compression level of the
// library (vendrel.h); the levels were chosen by measuring on the benchmark's corpus
// (docs/bench.md, "Presets").
enum class Preset {
    kFaster,   // about twice Normal's speed, about 13 % larger on text; still smaller than pigz -1
    kNormal,   // level 6, the default
    kSmaller,  // about 5 % smaller than Normal on text, about ten times its time
};

struct Choices {
    Preset preset = Preset::kNormal;
    bool to_trash = false;    // the original to the trash after a verified, complete result
    bool background = false;  // half the cores at most, at the lowest priority
    // A gzip file that holds a tar archive becomes the folder the archive holds; off, it becomes
    // the .tar file, as gzip makes it.
    bool tarball_folder = true;
};

// How the choices are kept per user (Qt's settings on Linux, HKCU\Software\Zwingel on Windows):
// three text values under these keys. Reading never fails: a value that is missing, garbled or
// unknown gives that choice's default.
inline constexpr const char* kPresetKey = "preset";          // "faster", "normal" or "smaller"
inline constexpr const char* kTrashKey = "trash";            // "true" or "false"
inline constexpr const char* kBackgroundKey = "background";  // "true" or "false"
// Beside them, the folder the open dialogs showed a file from last, where both dialogs start
// after a restart (a path; one that is gone gives the dialog's own start).
inline constexpr const char* kLastFolderKey = "lastFolder";
// "true" or "false"; missing means true, the default.
inline constexpr const char* kTarballFolderKey = "tarballfolder";

std::string StoredValue(const Choices& choices, const char* key);
// `read` gives the stored text of a key, or an empty text where there is none.
template <typename Read>
Choices StoredChoices(Read read);
Preset PresetFromText(const std::string& text);
bool FlagFromText(const std::string& text);

// A command-line word that sets a choice for that run, in gzip's habit: --fast (Schneller),
// --best (Kleiner), --trash, --background, and --keep-tar (a tarball becomes its .tar file, not its
// folder) or --tar-folder (its folder, the default). True when `word` is one of them; `choices` is then set.
bool ApplyChoiceOption(const std::string& word, Choices& choices);

// The library's compression level (gzip_SetParams) for a preset: 1, 6 and 10. The header's XFL
// byte follows from it: 4 ("fastest") for Faster, 0 for Normal, 2 ("maximum") for Smaller.
int CompressionLevel(Preset preset);

// The compression threads to ask the library for (its `threads`): 0 (one per usable core, as the
// library caps them) normally; in the background half the usable cores, at least one.
int CompressionThreads(bool background);

// The gzip reader's largest worker count (gzip_SetMaxWorkers): 0 (its own choice, one per usable
// core) normally; in the background half the usable cores, at least one.
unsigned ReaderWorkers(bool background);

// Holds the priority for a stretch of work (a whole batch) on the thread that runs the commands:
// with `background`, that thread and the helper threads the commands start meanwhile run at the
// lowest priority (platform::BackgroundPriority); without, nothing changes. The bytes written are
// the same either way.
class WorkPriority {
  public:
    explicit WorkPriority(bool background);
    ~WorkPriority();
    WorkPriority(const WorkPriority&) = delete;
    WorkPriority& operator=(const WorkPriority&) = delete;

  private:
    std::unique_ptr<platform::BackgroundPriority> lowered_;
};

template <typename Read>
Choices StoredChoices(Read read) {
    Choices choices;
    choices.preset = PresetFromText(read(kPresetKey));
    choices.to_trash = FlagFromText(read(kTrashKey));
    choices.background = FlagFromText(read(kBackgroundKey));
    choices.tarball_folder = read(kTarballFolderKey) != "false";
    return choices;
}

}  // namespace commands
