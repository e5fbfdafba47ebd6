/*
 * Keeps only the latest arrival time, so each new arrival restarts the wait.
 */
#include "commands/launch_gathering.hpp"

namespace commands {

void LaunchGathering::Arrived(std::int64_t now_ms) {
    last_arrival_ = now_ms;
    arrived_ = true;
}

std::int64_t LaunchGathering::SummaryWait(std::int64_t now_ms) const {
    if (!arrived_) return 0;
    // Arrival at 5000, quiet time 1000, asked at 5300: 700 left.
    const std::int64_t wait = last_arrival_ + quiet_ms_ - now_ms;
    return wait > 0 ? wait : 0;
}

}  // namespace commands
