// A small driver for measuring vendrel by hand: compresses a file through the C interface in
// writes of 64 KiB, as the compress command does, without any window.
//   vendrel_pack INPUT OUTPUT [THREADS] [LEVEL]
// Exit status 0 when gzip_close reported success.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/path.hpp"
#include "vendrel/vendrel.h"

namespace {
constexpr std::int64_t kWriteSize = 65536;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT [THREADS] [LEVEL]\n", argv[0]);
        return 2;
    }
    const int threads = argc > 3 ? std::atoi(argv[3]) : 0;
    const int level = argc > 4 ? std::atoi(argv[4]) : 0;
    platform::File input = platform::open_existing(argv[1], platform::kAccessRead);
    if (!input) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    vendrel::vendrel_handle handle = vendrel::gzip_open(argv[2], VENDREL_MODE_WRITE);
    const std::string name = platform::last_component(argv[1]);
    if (!handle || !vendrel::gzip_SetParams(handle, name.c_str(), "", level, threads)) {
        std::fprintf(stderr, "cannot start %s\n", argv[2]);
        if (handle) vendrel::gzip_close(&handle);
        return 1;
    }
    std::vector<unsigned char> block(kWriteSize);
    std::int64_t n;
    while ((n = platform::read(input, block.data(), kWriteSize)) > 0)
        if (vendrel::gzip_write(handle, block.data(), static_cast<std::int32_t>(n)) != n) break;
    if (n < 0) {
        vendrel::gzip_abort(&handle);
        return 1;
    }
    return vendrel::gzip_close(&handle) == 0 ? 0 : 1;
}
