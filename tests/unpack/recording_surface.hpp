// The recording surface, and the status line it records while a gzip file is decompressed.
#pragma once

#include <string>

#include "tests/support/recording_surface.hpp"

namespace unpack_test {

using testing_support::RecordingSurface;

inline std::string status_line(const std::string& path) {
    return "status Datei " + path + " wird dekomprimiert.";
}

}  // namespace unpack_test
