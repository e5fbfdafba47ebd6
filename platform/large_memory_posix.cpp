// POSIX: large buffers aligned to the huge page size, with the hint that they may use huge pages;
// where the hint is refused they are ordinary memory.
#include "platform/large_memory.hpp"

#include <sys/mman.h>

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

LargeMemory allocate_large(std::size_t size) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto* memory = static_cast<unsigned char*>(std::aligned_alloc(kHugePage, rounded));
    if (!memory) return nullptr;
    // Only a hint: the memory works the same without it.
    madvise(memory, rounded, MADV_HUGEPAGE);
    return LargeMemory(memory);
}

LargeMemory allocate_large_within(std::size_t size) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto* memory = static_cast<unsigned char*>(std::aligned_alloc(kHugePage, rounded));
    if (!memory) return nullptr;
    const std::size_t whole = size / kHugePage * kHugePage;
    if (whole > 0) madvise(memory, whole, MADV_HUGEPAGE);
    return LargeMemory(memory);
}

}  // namespace platform
