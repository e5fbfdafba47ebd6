// What the fuzz targets share: a hard check that crashes (so libFuzzer keeps the input), a scratch
// folder that lives as long as the process, whole-file helpers, a file size limit, and zlib as an
// independent gzip decoder to compare our reader with.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zwfuzz {

using Bytes = std::vector<unsigned char>;

// Prints where and what failed, then aborts: libFuzzer saves the input as a crash, and the corpus
// replay test dies with the message.
[[noreturn]] void fail(const char* file, int line, const char* what);

#define FUZZ_CHECK(condition)                                             \
    do {                                                                  \
        if (!(condition)) ::zwfuzz::fail(__FILE__, __LINE__, #condition); \
    } while (0)

// A folder of its own under the system's temporary folder, made on first use and removed at
// exit. Targets work in work() and clear it after every input; nothing else may appear in root().
class Scratch {
  public:
    static Scratch& get();
    const std::string& root() const { return root_; }
    const std::string& work() const { return work_; }
    std::string file(const std::string& name) const { return work_ + "/" + name; }
    // Names of everything in work(), sorted.
    std::vector<std::string> entries() const;
    // Names of everything in root(), sorted: only the work folder belongs there.
    std::vector<std::string> root_entries() const;
    // Removes everything in work().
    void clear() const;

  private:
    Scratch();
    ~Scratch();
    std::string root_;
    std::string work_;
};

void write_whole(const std::string& path, const unsigned char* data, std::size_t size);
// The file's bytes; `ok` false when it cannot be read.
Bytes read_whole(const std::string& path, bool& ok);

// Descriptors this process has open.
int descriptor_count();

// Lowers the file size limit to `bytes` for as long as it lives: a write past it fails with EFBIG
// (SIGXFSZ is ignored) instead of filling the disk, and the failing-write path gets fuzzed too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_;
};

// A small deterministic generator, so that a given input always does the same.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t below(std::uint64_t bound) { return bound ? next() % bound : 0; }

  private:
    std::uint64_t state_;
};

// What zlib makes of a gzip file when members are read the way our reader reads them: one after
// another while the next two bytes are 1F 8B, anything else after a member ignored.
struct ZlibResult {
    bool ok = false;                   // every member ended with a matching trailer
    bool header_crc_mismatch = false;  // zlib refused a header by its FHCRC, which we do not check
    bool code_set_refused = false;     // zlib refused a block's Huffman code set (see below)
    bool capped = false;               // output stopped at the cap
    Bytes data;                        // everything inflated, up to the cap
};
ZlibResult zlib_gunzip(const unsigned char* data, std::size_t size, std::size_t cap);

// The same with each member's header taken as our reader takes it (its FHCRC not checked) and
// only the deflate data left to zlib: what zlib makes of the streams our reader decodes.
ZlibResult zlib_inflate_members(const unsigned char* data, std::size_t size, std::size_t cap);

// Whether zlib's message names a Huffman code set it refused (over-subscribed, incomplete, or
// without an end-of-block code). ISA-L builds some such sets anyway and decodes the block; no
// compressor writes them, and what comes out is still held to the member's CRC-32 and length, so
// the reader may accept such a stream where zlib refuses it: the one place the engines may differ
// on the outcome.
bool is_code_set_refusal(const char* zlib_message);

// What our reader makes of the gzip file at `path`, read in requests of the given sizes (cycled),
// sequentially or (`parallel`) with the parallel path cut down to chunks of a few hundred bytes.
// Every result of gzip_read is checked against the reader's contract on the way.
struct ReaderResult {
    bool opened = false;
    std::int32_t status = 0;  // gzip_GetErrorCode at the end: 1 or a negative status
    bool capped = false;      // stopped at the cap with the stream still going
    Bytes data;               // every byte handed out
    std::string name;         // OrigName
    std::string full_name;    // FullName
    std::string comment;      // Comment
    bool name_cut = false;
    std::uint64_t trailing = 0;  // TrailingBytes at the end
};
ReaderResult read_with_reader(const std::string& path, std::uint64_t file_size,
                              const std::vector<std::int32_t>& requests, std::size_t cap,
                              bool parallel = false);

// Request sizes for gzip_read, drawn from sizes that sit on the reader's block boundaries.
std::vector<std::int32_t> request_sizes(Rng& rng, std::size_t count);

}  // namespace zwfuzz
