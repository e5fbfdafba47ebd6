// What the POSIX tree writer's two files (making the tree, reading it back) share. Not for
// callers outside platform/.
#pragma once

#include <fcntl.h>

#include <cerrno>

namespace platform::detail {

// The folder `name` inside the folder held by `at`, opened without following a link at the name
// (-1 and errno when it is no folder or cannot be opened).
inline int open_folder_at(int at, const char* name) {
    int fd;
    do {
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace platform::detail
