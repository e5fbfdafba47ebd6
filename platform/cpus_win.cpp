// Windows: the process's affinity mask.
#include "platform/cpus.hpp"

#include <windows.h>

#include <bit>
#include <cstdint>

namespace platform {

unsigned usable_cpus() {
    // The affinity mask names the processors the process may run on. A process whose threads
    // span several processor groups gets zero masks back; then every active processor counts.
    // A job object's CPU rate limit is not looked at: it caps time, not processors.
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
        process_mask != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1u;
}

}  // namespace platform
