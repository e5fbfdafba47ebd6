// The shared test helpers that are the same on every system: whole-file reads and writes
// (through fs_path, which each system's test_support file gives) and the test data.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/test_support.hpp"

namespace testing_support {

void write_file(const std::string& path, const Bytes& data) {
    // Binary mode keeps "\n" from being translated on Windows; trunc discards earlier content.
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

void write_file(const std::string& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

Bytes read_file(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) {
        // Not fatal: the test goes on with empty data, which an empty file also gives, but without
        // a failure.
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes make_data(std::size_t size, bool compressible, std::uint32_t seed) {
    // The standard fixes mt19937's sequence, so equal arguments give equal bytes on every system.
    std::mt19937 engine(seed);
    Bytes data(size);
    if (!compressible) {
        // Keeps the low eight bits of each draw.
        for (auto& b : data) b = static_cast<unsigned char>(engine());
        return data;
    }
    static const char* kWords[] = {"Zwingel ", "packt ", "Dateien ", "schnell ", "und ",
                                   "sicher ",  "gzip ",  "Daten\n",  "0123 ",    "ÄÖÜ "};
    std::size_t i = 0;
    while (i < size) {
        const char* word = kWords[engine() % std::size(kWords)];
        // The size check cuts the last word to fit: for size 10, "Zwingel " and then "packt " give
        // "Zwingel pa". A cut can also split an umlaut's bytes, so the result need not be valid
        // UTF-8.
        for (const char* c = word; *c && i < size; ++c) data[i++] = static_cast<unsigned char>(*c);
    }
    return data;
}

}  // namespace testing_support
