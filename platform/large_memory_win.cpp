// Windows: large pages need a privilege that ordinary users lack, so large buffers are ordinary
// memory (allocated so that LargeMemoryFree's std::free releases them).
#include "platform/large_memory.hpp"

namespace platform {

LargeMemory allocate_large(std::size_t size) {
    return LargeMemory(static_cast<unsigned char*>(std::malloc(size)));
}

LargeMemory allocate_large_within(std::size_t size) {
    return allocate_large(size);
}

}  // namespace platform
