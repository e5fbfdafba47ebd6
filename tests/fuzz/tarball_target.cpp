// The tarball unpacking against hostile tar data (the input is the tar layer; the target wraps it
// in gzip, so the fuzzer spends its time on the tar reader and the policy): nothing may appear
// outside the archive's folder, no temporary folder may stay, no descriptor may be kept, every
// symbolic link made must lead inside the tree it is in, and a success must pass the check too.
#include <zlib.h>

#include <filesystem>

#include "commands/progress_surface.hpp"
#include "commands/tarball_unpack.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"

namespace zwfuzz {

namespace {

namespace fs = std::filesystem;

// Entries may not grow past this: a 10 GB sparse header becomes a failing write, not a full disk.
constexpr rlim_t kFileSizeLimit = 8u << 20;

Bytes gzipped(const std::uint8_t* data, std::size_t size) {
    z_stream stream{};
    FUZZ_CHECK(deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    Bytes out(deflateBound(&stream, size) + 64);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Every link under `top` leads, where it leads anywhere, to a place inside `top`.
void links_stay_inside(const fs::path& top) {
    std::error_code error;
    const fs::path inside = fs::canonical(top, error);
    if (error) return;
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink()) continue;
        std::error_code gone;
        const fs::path target = fs::canonical(it->path(), gone);
        if (gone) continue;  // dangling: leads nowhere
        const std::string text = target.string();
        FUZZ_CHECK(text == inside.string() || text.rfind(inside.string() + "/", 0) == 0);
    }
}

}  // namespace

int FuzzTarball(const std::uint8_t* data, std::size_t size) {
    const Scratch& scratch = Scratch::get();
    const std::string path = scratch.file("in.tar.gz");
    const Bytes archive = gzipped(data, size);
    write_whole(path, archive.data(), archive.size());
    const int descriptors = descriptor_count();

    commands::SilentSurface surface;
    commands::Outcome outcome;
    bool done;
    {
        FileSizeLimit limit(kFileSizeLimit);
        done = commands::UnpackTarball(path, surface, outcome, 1);
    }
    FUZZ_CHECK(descriptor_count() == descriptors);
    FUZZ_CHECK(scratch.root_entries() == std::vector<std::string>{"work"});
    const std::vector<std::string> entries = scratch.entries();
    // The archive and at most its result (or the damaged part); never a hidden temporary.
    FUZZ_CHECK(entries.size() <= 2);
    for (const std::string& name : entries) {
        FUZZ_CHECK(name[0] != '.');
        if (name != "in.tar.gz") links_stay_inside(scratch.file(name));
    }
    if (done) {
        FUZZ_CHECK(entries.size() == 2);
        commands::Outcome checked;
        FUZZ_CHECK(commands::CheckTarball(path, surface, checked, 1));
    }
    scratch.clear();
    return 0;
}

}  // namespace zwfuzz
