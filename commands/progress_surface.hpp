// What the file commands need from the window while they work, and nothing more: the window
// implements it, tests and the benchmark driver use their own. Commands call it on the thread
// that called them.
#pragma once

#include <cstdint>
#include <string>

namespace commands {

class ProgressSurface {
  public:
    virtual ~ProgressSurface() = default;

    // Replaces the one-line status text.
    virtual void SetStatusText(const std::string& text) = 0;
    // Sets the bar's maximum; the minimum stays 0.
    virtual void SetBarMaximum(std::int32_t maximum) = 0;
    // Moves the bar.
    virtual void SetBarPosition(std::int32_t position) = 0;
    // Lets the window handle whatever is pending (repaint, clicks). A click may start another
    // command inside this call; it runs to its end before this call returns.
    virtual void ProcessEvents() = 0;
};

// Bytes the commands move at once, and the count that the status line and bar see per block.
constexpr std::int64_t kBlockSize = 65536;

}  // namespace commands
