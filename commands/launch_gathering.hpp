// When a batch's summary may show. Explorer starts a verb once per selected file, a fraction of a
// second apart, and each launch hands its file to the running window; without waiting, the first
// file's summary would show before the next launch arrives, and twelve files would end as several
// batches with a box each. So once the queue runs dry, the summary waits until no launch has
// brought files for a moment; what arrives meanwhile joins the same batch. Files chosen in the
// window's own dialog count nothing here: their summary shows at once.
#pragma once

#include <cstdint>

namespace commands {

class LaunchGathering {
  public:
    // Long enough for the next of a row of launches on a busy machine, short enough that a single
    // file's summary does not seem late.
    static constexpr std::int64_t kQuietMs = 1000;

    explicit LaunchGathering(std::int64_t quiet_ms = kQuietMs) : quiet_ms_(quiet_ms) {}

    // Files from a launch (the command line, a second launch, a drop) joined the queue at
    // `now_ms` (any steady clock, the same for every call).
    void Arrived(std::int64_t now_ms);
    // How many milliseconds the summary is to wait yet at `now_ms` once the queue has run dry;
    // 0: it shows now.
    std::int64_t SummaryWait(std::int64_t now_ms) const;

  private:
    std::int64_t quiet_ms_;
    std::int64_t last_arrival_ = 0;
    bool arrived_ = false;
};

}  // namespace commands
