// The choices a user makes about how the file commands work: how small the gzip files get, whether
// the original goes to the trash once its result is verified, and whether the work keeps to the
// background. No toolkit here; both windows keep and show them, the commands obey them.
#pragma once

#include <memory>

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
};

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

}  // namespace commands
