// Runs every seed of the corpus through its fuzz targets, so that each ordinary build (and the
// sanitizer build) checks the targets' rules on real, odd and broken gzip files without clang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.hpp"

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
    const char* corpus;  // folder under the corpus root
};

const Target kTargets[] = {
    {"GzipRead", zwfuzz::FuzzGzipRead, "gzip"},
    {"Unpack", zwfuzz::FuzzUnpack, "gzip"},
    {"Vendrel", zwfuzz::FuzzVendrel, "vendrel"},
    {"DeflateWalk", zwfuzz::FuzzDeflateWalk, "deflate"},
    {"Inflate", zwfuzz::FuzzInflate, "inflate"},
    {"DeflateEngines", zwfuzz::FuzzDeflateEngines, "engines"},
    {"Tarball", zwfuzz::FuzzTarball, "tar"},
    {"ChunkedInflate", zwfuzz::FuzzChunkedInflate, "inflate"},
};

void PrintTo(const Target& target, std::ostream* os) {
    *os << target.name;
}

std::vector<fs::path> seeds(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EverySeedKeepsTheTargetsRules) {
    const Target& target = GetParam();
    const std::vector<fs::path> files =
        seeds(std::string(ZWINGEL_FUZZ_CORPUS) + "/" + target.corpus);
    ASSERT_GE(files.size(), 3u) << "the seed corpus is missing";
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        // A broken rule aborts the process; this line then names the seed that did it.
        std::fprintf(stderr, "%s: %s\n", target.name, file.filename().c_str());
        EXPECT_EQ(target.run(data.data(), data.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return info.param.name;
                         });

}  // namespace
