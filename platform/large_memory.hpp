// Large buffers, on huge pages where the system offers them.
//
// The gzip reader's chunk buffers are a few MiB that a decoder writes from start to end. Faulting
// that in 4 KiB at a time cost about a third of the parallel reader's system time in a virtual
// machine (measured: 7000 faults for a 100 MB file); on 2 MiB pages it takes a handful. Any thread
// may allocate and free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace platform {

struct LargeMemoryFree {
    void operator()(unsigned char* memory) const { std::free(memory); }
};
using LargeMemory = std::unique_ptr<unsigned char[], LargeMemoryFree>;

// `size` bytes, not initialised; nullptr when memory cannot be had.
LargeMemory allocate_large(std::size_t size);

// The same, but only the whole huge pages within `size` are hinted: a buffer a little larger than
// a whole number of them (4 MiB and a few bytes) then holds no third huge page once it is
// written to its end. The compressor's piece buffers, written whole, are faulted in this way.
LargeMemory allocate_large_within(std::size_t size);

}  // namespace platform
