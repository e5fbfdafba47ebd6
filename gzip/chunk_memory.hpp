// Memory for decoded chunks: large buffers, on huge pages where the system offers them.
//
// A chunk buffer is a few MiB that the decoder writes from start to end. Faulting that in 4 KiB
// at a time cost about a third of the parallel reader's system time in a virtual machine
// (measured: 7000 faults for a 100 MB file); on 2 MiB pages it takes a handful. Not part of the
// module's interface; any thread may allocate and free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace gzip::detail {

struct ChunkMemoryFree {
    void operator()(unsigned char* memory) const { std::free(memory); }
};
using ChunkMemory = std::unique_ptr<unsigned char[], ChunkMemoryFree>;

// `size` bytes, not initialised; nullptr when memory cannot be had.
ChunkMemory allocate_chunk_memory(std::size_t size);

}  // namespace gzip::detail
