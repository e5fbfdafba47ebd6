// A scratch folder holding one gzip file, and a handle on it that is closed whatever happens.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gzip/gzip.hpp"
#include "tests/gzip/gzip_fixtures.hpp"

namespace gzip_fixtures {

class ReaderTest : public ::testing::Test {
  protected:
    ~ReaderTest() override { close(); }

    // Writes `bytes` as a file and opens it for reading; nullptr when the module refuses it.
    gzip::PGzipRec open(const Bytes& bytes, int mode = 0) {
        close();
        testing_support::write_file(path_, bytes);
        handle_ = gzip::gzip_open(path_.c_str(), mode);
        return handle_;
    }

    // Reads everything in requests of `request` bytes; returns the data, every byte any read
    // placed. The last read's result goes to `last`: 0 after the end, the status after a failure
    // (a read that places bytes and meets a failure returns the bytes; the next one the status).
    Bytes read_all(std::int32_t request, std::int32_t& last) {
        Bytes data, block(request);
        while (true) {
            last = gzip::gzip_read(handle_, block.data(), request);
            if (last <= 0) break;
            data.insert(data.end(), block.begin(), block.begin() + last);
        }
        return data;
    }

    void close() {
        if (handle_) gzip::gzip_close(handle_);
    }

    testing_support::TempDir dir_;
    std::string path_ = dir_.file("data.gz");
    gzip::PGzipRec handle_ = nullptr;
};

}  // namespace gzip_fixtures
