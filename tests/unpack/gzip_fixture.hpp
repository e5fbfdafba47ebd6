// Gzip files for the decompress tests, built on the spot: by zlib, where the header has to say
// something the system's gzip would never write (folders or drive letters in the name, very long
// names), and by the system's gzip, as an independent writer.
#pragma once

#include <optional>
#include <string>

#include "tests/support/test_support.hpp"

namespace unpack_test {

using testing_support::Bytes;

// One gzip member holding `data`, with `name` as FNAME (no FNAME when there is none).
Bytes gzip_member(const Bytes& data, const std::optional<std::string>& name);

// Compresses the file at `source` with the system's gzip into `target`; `store_name` false
// adds -n, so the header holds no name. Appends when `append` (a further member). Fails the
// test when gzip fails.
void system_gzip(const std::string& source, const std::string& target, bool store_name,
                 bool append = false);

}  // namespace unpack_test
