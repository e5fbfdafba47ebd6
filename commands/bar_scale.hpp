// The progress bar counts in signed 32 bits; files count their bytes in 64. A BarScale maps byte
// counts of a job of any size into the bar's range by halving them as often as the job's total
// needs (never for a job below 2 GiB), so the bar moves evenly from 0 to its maximum.
#pragma once

#include <cstdint>
#include <limits>

namespace commands {

class BarScale {
  public:
    explicit BarScale(std::uint64_t total) {
        while ((total >> shift_) > kBarLimit) ++shift_;
        maximum_ = static_cast<std::int32_t>(total >> shift_);
    }

    // The bar's maximum for the job's total.
    std::int32_t maximum() const { return maximum_; }

    // The bar's position after `bytes` of the total; a count past the total (a file that grew
    // meanwhile) stays at the maximum.
    std::int32_t position(std::uint64_t bytes) const {
        const std::uint64_t scaled = bytes >> shift_;
        return scaled < static_cast<std::uint64_t>(maximum_) ? static_cast<std::int32_t>(scaled)
                                                             : maximum_;
    }

  private:
    static constexpr std::uint64_t kBarLimit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    int shift_ = 0;
    std::int32_t maximum_ = 0;
};

}  // namespace commands
