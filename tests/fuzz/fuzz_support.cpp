/*
 * Backs the fuzz targets with failure reporting, a scratch folder, file helpers, a file size limit
 * and reference decodings of gzip data. Two decoders run zlib over the same bytes: one leaves
 * headers and trailers to zlib, the other takes headers from the reader's own parser and checks
 * trailers here. The reader under test is driven through open, read and close, with its contract
 * checked after each call. Both sides collect their output in a result struct cut at a caller's
 * cap, so a target can compare them. A broken rule goes through fail(), which ends the process.
 */
#include "tests/fuzz/fuzz_support.hpp"

#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gzip/gzip.hpp"
#include "gzip/parallel_inflate.hpp"

namespace zwfuzz {

namespace fs = std::filesystem;

namespace {

// Request sizes around the reader's 4096-byte file blocks and the commands' 65,536-byte blocks.
constexpr std::int32_t kRequestSizes[] = {0,    1,    2,    3,     7,     100,   511,   4095,
                                          4096, 4097, 8191, 32768, 65535, 65536, 65537, 131072};
constexpr std::size_t kZlibChunk = 65536;

// Sorting makes the result independent of directory order, so callers can compare it with a fixed
// list. A folder that cannot be opened gives an empty list.
std::vector<std::string> sorted_names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The failure codes gzip_read may report. Another negative code, such as Z_STREAM_ERROR, breaks
// the contract checks in read_with_reader.
bool is_status(std::int32_t n) {
    return n == Z_ERRNO || n == Z_DATA_ERROR || n == Z_BUF_ERROR;
}

}  // namespace

void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    // abort() runs no static destructors, so the scratch folder of a failed run stays on disk.
    std::abort();
}

Scratch& Scratch::get() {
    static Scratch scratch;
    return scratch;
}

Scratch::Scratch() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string that ends
    // with them, and root_ can be copied only after the call.
    std::string pattern = (fs::temp_directory_path() / "zwingel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail(__FILE__, __LINE__, "mkdtemp");
    root_ = pattern;
    work_ = root_ + "/work";
    fs::create_directory(work_);
}

Scratch::~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::vector<std::string> Scratch::entries() const {
    return sorted_names(work_);
}

std::vector<std::string> Scratch::root_entries() const {
    return sorted_names(root_);
}

void Scratch::clear() const {
    std::error_code ignored;
    // Removes the children but keeps work_ itself, since the next input writes to the same path.
    for (const auto& entry : fs::directory_iterator(work_, ignored))
        fs::remove_all(entry.path(), ignored);
}

void write_whole(const std::string& path, const unsigned char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a write that fails only then still shows in good(). A failed
    // open is caught here too.
    out.close();
    FUZZ_CHECK(out.good());
}

Bytes read_whole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    // Set before any byte is read, so an empty file gives ok true and no bytes.
    ok = static_cast<bool>(in);
    if (!ok) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int descriptor_count() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    // With descriptors 0, 1 and 2 open, the listing also shows the one opendir holds: four
    // entries, result 3.
    return count - 1;  // the folder's own descriptor
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // A static initializer runs once per process, and the signal stays ignored after the limit is
    // lifted. Under its default action SIGXFSZ would kill the process before the write could
    // return EFBIG.
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Starts from the old limits so that the hard limit stays as it was; an unprivileged process
    // that lowered it could not raise it again in the destructor.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

// The result is never empty: a count of 0 also passes the all-zero test below and gives {1}.
// read_with_reader relies on this when it takes the index modulo the list's size.
std::vector<std::int32_t> request_sizes(Rng& rng, std::size_t count) {
    std::vector<std::int32_t> sizes(count);
    for (auto& size : sizes) size = kRequestSizes[rng.below(std::size(kRequestSizes))];
    // Requests of 0 bytes alone would never get anywhere.
    if (std::all_of(sizes.begin(), sizes.end(), [](std::int32_t s) { return s == 0; }))
        sizes.push_back(1);
    return sizes;
}

bool is_code_set_refusal(const char* zlib_message) {
    if (!zlib_message) return false;
    for (const char* refusal : {"invalid code lengths set", "invalid literal/lengths set",
                                "invalid distances set", "invalid code -- missing end-of-block"})
        if (std::strcmp(zlib_message, refusal) == 0) return true;
    return false;
}

namespace {

// Chunks of a few hundred bytes, so that inputs of a few KB cross every seam of the parallel path.
gzip::detail::ParallelParams tiny_parallel() {
    gzip::detail::ParallelParams params;
    params.workers = 2;
    params.first_chunk_input = 64;
    params.chunk_output = 512;
    params.chunk_output_cap = 4096;
    params.max_scan = 16384;
    params.min_remaining = 0;
    params.max_chunks = 3;
    return params;
}

// Sets workers to 0 explicitly, so a sequential run does not depend on the default.
gzip::detail::ParallelParams no_parallel() {
    gzip::detail::ParallelParams params;
    params.workers = 0;
    return params;
}

// Inflates what `stream` is given until its deflate stream ends, fails or the output passes
// `cap` (then cut to it and marked capped); returns zlib's last status.
int inflate_to_end(z_stream& stream, ZlibResult& result, std::size_t cap) {
    Bytes chunk(kZlibChunk);
    int status;
    do {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        // When the input runs out in mid-stream, a further call can make no progress and returns
        // Z_BUF_ERROR, which ends the loop.
        status = inflate(&stream, Z_NO_FLUSH);
        result.data.insert(result.data.end(), chunk.data(), stream.next_out);
        // The cap covers the output of all members so far, not just this one. Callers must test
        // capped before the status, which may still be Z_OK here.
        if (result.data.size() > cap) {
            result.capped = true;
            result.data.resize(cap);
            break;
        }
    } while (status == Z_OK);
    return status;
}

}  // namespace

ZlibResult zlib_gunzip(const unsigned char* data, std::size_t size, std::size_t cap) {
    ZlibResult result;
    z_stream stream{};
    // Adding 16 makes zlib accept only the gzip format and check the header and the trailer
    // itself.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) fail(__FILE__, __LINE__, "inflateInit2");
    std::size_t pos = 0;
    for (bool first = true;; first = false) {
        if (!first) {
            // Not applied to the first member, so a file that is not gzip at all is refused by
            // zlib rather than passed as trailing bytes. The size test comes first to keep both
            // reads inside the input.
            if (size - pos < 2 || data[pos] != 0x1F || data[pos + 1] != 0x8B) {
                result.ok = true;
                break;
            }
            inflateReset(&stream);
        }
        stream.next_in = const_cast<unsigned char*>(data + pos);
        stream.avail_in = static_cast<uInt>(size - pos);
        const int status = inflate_to_end(stream, result, cap);
        if (result.capped) break;
        if (status != Z_STREAM_END) {
            result.header_crc_mismatch =
                stream.msg && std::strcmp(stream.msg, "header crc mismatch") == 0;
            result.code_set_refused = is_code_set_refusal(stream.msg);
            break;
        }
        // zlib leaves what follows the trailer unread: in a 120-byte file whose first member takes
        // 100, avail_in is 20 and pos becomes 100.
        pos = size - stream.avail_in;
    }
    inflateEnd(&stream);
    return result;
}

ZlibResult zlib_inflate_members(const unsigned char* data, std::size_t size, std::size_t cap) {
    ZlibResult result;
    z_stream stream{};
    // Negative window bits mean raw deflate: zlib sees neither header nor trailer, so the loop
    // below handles both.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) fail(__FILE__, __LINE__, "inflateInit2");
    std::size_t pos = 0;
    for (bool first = true;; first = false) {
        if (!first && (size - pos < 2 || data[pos] != 0x1F || data[pos + 1] != 0x8B)) {
            result.ok = true;
            break;
        }
        const std::size_t header = gzip::detail::member_header_length(data + pos, size - pos);
        if (header == 0) break;
        pos += header;
        inflateReset(&stream);
        stream.next_in = const_cast<unsigned char*>(data + pos);
        stream.avail_in = static_cast<uInt>(size - pos);
        // Output of all members is gathered in one buffer, while CRC and length cover a single
        // member, so its start is kept.
        const std::size_t member_start = result.data.size();
        const int status = inflate_to_end(stream, result, cap);
        if (result.capped) break;
        if (status != Z_STREAM_END) {
            result.code_set_refused = is_code_set_refusal(stream.msg);
            break;
        }
        pos = size - stream.avail_in;
        if (size - pos < 8) break;
        // Trailer words are little-endian: bytes 10 27 00 00 give 0x2710, a length of 10,000.
        const auto word = [&](std::size_t at) {
            return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                   std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
        };
        const std::size_t length = result.data.size() - member_start;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, result.data.data() + member_start, static_cast<uInt>(length)));
        // The stored length is modulo 2^32, hence the cast.
        if (word(pos) != crc || word(pos + 4) != static_cast<std::uint32_t>(length)) break;
        pos += 8;
    }
    inflateEnd(&stream);
    return result;
}

// `requests` must not be empty. A file that cannot be opened returns with opened false and status
// 0, which is no broken rule.
ReaderResult read_with_reader(const std::string& path, std::uint64_t file_size,
                              const std::vector<std::int32_t>& requests, std::size_t cap,
                              bool parallel) {
    ReaderResult result;
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
    if (!handle) return result;
    result.opened = true;
    // Set before the first gzip_read, so the whole file is decoded in the chosen mode.
    gzip::detail::set_parallel_params(handle, parallel ? tiny_parallel() : no_parallel());

    // The header's texts always end inside their fields.
    FUZZ_CHECK(std::memchr(handle->OrigName, 0, sizeof handle->OrigName) != nullptr);
    FUZZ_CHECK(std::memchr(handle->Comment, 0, sizeof handle->Comment) != nullptr);
    FUZZ_CHECK(std::memchr(handle->FullName, 0, sizeof handle->FullName) != nullptr);
    // The name as shown is the whole name's start.
    FUZZ_CHECK(std::string(handle->FullName).rfind(handle->OrigName, 0) == 0);
    result.name = handle->OrigName;
    result.full_name = handle->FullName;
    result.comment = handle->Comment;
    result.name_cut = handle->NameCut;
    FUZZ_CHECK(handle->BytesIn == file_size);
    FUZZ_CHECK(gzip::gzip_progress(handle) <= file_size);

    const std::int32_t largest = *std::max_element(requests.begin(), requests.end());
    // One buffer fits the largest request; at least one byte keeps the read after the end a real
    // request even if the list held only zeros.
    Bytes buffer(static_cast<std::size_t>(std::max(largest, 1)));
    std::uint64_t progress = gzip::gzip_progress(handle);
    for (std::size_t i = 0;; ++i) {
        const std::int32_t count = requests[i % requests.size()];
        const std::int32_t n = gzip::gzip_read(handle, buffer.data(), count);
        const std::int32_t status = gzip::gzip_GetErrorCode(handle);
        FUZZ_CHECK(gzip::gzip_progress(handle) >= progress);
        FUZZ_CHECK(gzip::gzip_progress(handle) <= file_size);
        progress = gzip::gzip_progress(handle);
        if (n < 0) {
            // A failure is reported as the status, and stays.
            FUZZ_CHECK(is_status(n));
            FUZZ_CHECK(n == status);
            FUZZ_CHECK(gzip::gzip_read(handle, buffer.data(), count) == n);
            break;
        }
        FUZZ_CHECK(n <= count);
        // A read may place bytes and meet a failure at once: asked for 4096, it may return 1000
        // with Z_DATA_ERROR. Those 1000 are kept, and the next read must return Z_DATA_ERROR.
        FUZZ_CHECK(status == Z_OK || status == Z_STREAM_END || (n > 0 && is_status(status)));
        // A short answer only comes with the end of the reading: the stream's, or a failure met
        // after the bytes it placed, which the next read then reports.
        FUZZ_CHECK(n == count || status != Z_OK);
        result.data.insert(result.data.end(), buffer.data(), buffer.data() + n);
        if (status < 0) {
            FUZZ_CHECK(gzip::gzip_read(handle, buffer.data(), count) == status);
            break;
        }
        if (status == Z_STREAM_END) {
            FUZZ_CHECK(gzip::gzip_read(handle, buffer.data(),
                                       static_cast<std::int32_t>(buffer.size())) == 0);
            FUZZ_CHECK(gzip::gzip_GetErrorCode(handle) == Z_STREAM_END);
            break;
        }
        // Tested after the end and failure cases, so a stream that ends on the very read that
        // passes the cap is reported by its status, not as capped.
        if (result.data.size() > cap) {
            result.capped = true;
            result.data.resize(cap);
            break;
        }
    }
    // Status and trailing count are taken before gzip_close, which must leave the handle null.
    result.status = gzip::gzip_GetErrorCode(handle);
    result.trailing = handle->TrailingBytes;
    FUZZ_CHECK(result.trailing == 0 || result.status == Z_STREAM_END);
    FUZZ_CHECK(result.trailing <= file_size);
    FUZZ_CHECK(gzip::gzip_close(handle) == Z_OK);
    FUZZ_CHECK(handle == nullptr);
    return result;
}

}  // namespace zwfuzz
