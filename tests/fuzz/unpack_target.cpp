// The decompress command against hostile files: it must never write anywhere but beside the gzip
// file, never keep a descriptor, drive the bar only within its maximum, and say true exactly when
// it wrote the whole, verified content under the expected name.
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "commands/unpack.hpp"
#include "platform/path.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"

namespace zwfuzz {

namespace {

// Files may not grow past this while the command runs: small bombs then end in failing writes
// instead of filling the disk, and the failing-write path gets fuzzed as well.
constexpr std::size_t kFileSizeLimit = 4u << 20;
constexpr std::int32_t kCommandBlock = 65536;

// Checks what the command shows: the bar's position never passes its maximum and never goes back.
class CheckingSurface : public commands::ProgressSurface {
  public:
    void SetStatusText(const std::string&) override {}
    void SetBarMaximum(std::int32_t maximum) override {
        FUZZ_CHECK(maximum >= 0);
        maximum_ = maximum;
    }
    void SetBarPosition(std::int32_t position) override {
        FUZZ_CHECK(maximum_ >= 0);  // the maximum comes first
        FUZZ_CHECK(position >= position_ && position <= maximum_);
        position_ = position;
    }
    void ProcessEvents() override {}

  private:
    std::int32_t maximum_ = -1;
    std::int32_t position_ = 0;
};

// The name the command should give its output: the last part of the stored name (read as
// ISO-8859-1 when it is not UTF-8, mended where this system would not take it), unless there is
// none, it is cut, it grew past 255 bytes, or it names a folder; then the gzip file's name
// without its extension.
std::string expected_name(const ReaderResult& header) {
    const std::string stored = platform::local_file_name(
        platform::last_component(platform::stored_name_text(header.full_name)));
    if (!header.name_cut && !stored.empty() && stored != "." && stored != ".." &&
        stored.size() <= 255)
        return stored;
    return "in";
}

}  // namespace

int FuzzUnpack(const std::uint8_t* data, std::size_t size) {
    const Scratch& scratch = Scratch::get();
    const std::string path = scratch.file("in.gz");
    write_whole(path, data, size);
    // What the command should produce, from the reader itself (checked against zlib elsewhere).
    const ReaderResult expected = read_with_reader(path, size, {kCommandBlock}, kFileSizeLimit);
    const int descriptors = descriptor_count();

    CheckingSurface surface;
    bool done;
    {
        FileSizeLimit limit(kFileSizeLimit);
        // The file path: a tarball's folder has its own target (tarball_target.cpp).
        commands::Outcome outcome;
        done = commands::UnpackFile(path, surface, outcome, 0, false);
    }
    FUZZ_CHECK(descriptor_count() == descriptors);
    // Nothing lands outside the gzip file's folder, whatever the stored name says.
    FUZZ_CHECK(scratch.root_entries() == std::vector<std::string>{"work"});
    bool read_ok;
    FUZZ_CHECK(read_whole(path, read_ok) == Bytes(data, data + size) && read_ok);

    const std::vector<std::string> entries = scratch.entries();
    const bool verified = expected.opened && expected.status == Z_STREAM_END && !expected.capped;
    if (verified && expected.trailing > 0) {
        // Bytes after the gzip data that could not be read: no success, but the verified data
        // stays under its name.
        FUZZ_CHECK(!done);
        const std::string name = expected_name(expected);
        if (name != "in.gz") {
            FUZZ_CHECK(entries.size() == 2);
            FUZZ_CHECK(read_whole(scratch.file(name), read_ok) == expected.data && read_ok);
        }
    } else if (done) {
        FUZZ_CHECK(verified);
        const std::string name = expected_name(expected);
        FUZZ_CHECK(entries.size() == 2);
        FUZZ_CHECK(std::find(entries.begin(), entries.end(), name) != entries.end());
        FUZZ_CHECK(read_whole(scratch.file(name), read_ok) == expected.data && read_ok);
    } else if (verified) {
        // A sound file within the size limit fails only when its output would be the gzip file.
        FUZZ_CHECK(expected_name(expected) == "in.gz");
        FUZZ_CHECK(entries == std::vector<std::string>{"in.gz"});
    } else {
        FUZZ_CHECK(entries.size() <= 2);  // the gzip file and perhaps a partial output
    }
    scratch.clear();
    return 0;
}

}  // namespace zwfuzz
