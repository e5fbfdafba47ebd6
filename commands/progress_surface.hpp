// What the file commands need from the window while they work, and nothing more: the window
// implements it, tests and the benchmark driver use their own. Commands call it on the thread
// that called them.
//
// The two questions at the end have answers that keep a command safe when nobody is there to
// ask: a surface that does not override them cancels only when the system asks the program to end
// (platform/termination.hpp), and leaves existing files to each command's own rule.
#pragma once

#include <cstdint>
#include <string>

#include "platform/termination.hpp"

namespace commands {

// What to do when the output's name is taken.
enum class ExistingAnswer {
    kReplace,   // build the new file beside it and put it in its place once complete
    kKeepBoth,  // write the new file under the first free name instead
    kCancel,    // leave it alone and give up
};

class ProgressSurface {
  public:
    virtual ~ProgressSurface() = default;

    // Replaces the one-line status text.
    virtual void SetStatusText(const std::string& text) = 0;
    // Sets the bar's maximum; the minimum stays 0.
    virtual void SetBarMaximum(std::int32_t maximum) = 0;
    // Moves the bar.
    virtual void SetBarPosition(std::int32_t position) = 0;
    // Lets the window handle whatever is pending (repaint, clicks). The commands stay correct if
    // another command runs to its end inside this call, but Zwingel's windows never do that:
    // what a click picks joins their queue (commands::Batch) and waits its turn.
    virtual void ProcessEvents() = 0;

    // Asked once, before anything is written, when something is already at `path`, the command's
    // output; `free_name` is the path that kKeepBoth would use. `fallback` is the command's own
    // rule, which the default answer gives: compress replaces an older gzip file, decompress
    // never replaces anything.
    virtual ExistingAnswer AskExisting(const std::string& path, const std::string& free_name,
                                       ExistingAnswer fallback) {
        (void)path;
        (void)free_name;
        return fallback;
    }

    // Asked after every ProcessEvents: true stops the command there, as if it had never begun
    // (nothing it made is left, an older file at the output path is as it was). An override must
    // also give true once the program is asked to end, as this default does.
    virtual bool CancelRequested() { return platform::termination_requested(); }
};

// A surface that shows nothing and never asks; it cancels only when the program is asked to end.
// For commands run where nobody watches (zwbench, the terminal check, tests).
class SilentSurface : public ProgressSurface {
  public:
    void SetStatusText(const std::string&) override {}
    void SetBarMaximum(std::int32_t) override {}
    void SetBarPosition(std::int32_t) override {}
    void ProcessEvents() override {}
};

// Bytes the commands move at once, and the count that the status line and bar see per block.
constexpr std::int64_t kBlockSize = 65536;
// The most bytes asked of the reader's view at once (gzip_read_view) where its bytes are only
// written or checked: it hands out less where a decoded stretch ends.
constexpr std::int32_t kViewRequest = std::int32_t{8} << 20;

}  // namespace commands
