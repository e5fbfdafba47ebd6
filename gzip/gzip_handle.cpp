// Opening, querying and closing gzip handles.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "gzip/gzip_internal.hpp"

namespace gzip {

namespace {

constexpr int kRawWindowBits = -15;  // raw deflate, 32 KiB window: the module handles the wrapper
constexpr int kMemLevel = 9;

// zlib hands its state to these; zero-filled memory keeps inflate's and deflate's behaviour
// independent of whatever the allocator had in those bytes before.
voidpf zero_filled_alloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}
void release_alloc(voidpf, voidpf address) {
    std::free(address);
}

void prepare_stream(z_stream& stream) {
    stream = z_stream{};
    stream.zalloc = zero_filled_alloc;
    stream.zfree = release_alloc;
    stream.opaque = Z_NULL;
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    stream.next_out = Z_NULL;
    stream.avail_out = 0;
}

PGzipRec open_for_writing(PGzipRec rec, const char* path) {
    if (deflateInit2(&rec->Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        delete rec;
        return nullptr;
    }
    rec->Mode = GZIP_MODE_WRITE;
    rec->Stream.next_out = rec->Buffer;
    rec->Stream.avail_out = kBufferSize;
    rec->FileHandle = platform::create(path);
    if (!rec->FileHandle || platform::seek(rec->FileHandle, 0, platform::Origin::Begin) != 0) {
        deflateEnd(&rec->Stream);
        delete rec;
        return nullptr;
    }
    return rec;
}

// Stores the file's size in BytesIn, and the last four bytes (the last member's ISIZE, when the
// file is whole) as a hint of the output's size; leaves the file at its start. A file that cannot
// be read there is refused like one whose header cannot be read.
bool learn_size(detail::ReadRec& rec) {
    const std::int64_t size = platform::seek(rec.FileHandle, 0, platform::Origin::End);
    if (size < 0) return false;
    rec.BytesIn = static_cast<std::uint64_t>(size);
    constexpr std::int64_t kWord = 4;
    if (size >= kWord) {
        unsigned char word[kWord];
        if (platform::seek(rec.FileHandle, size - kWord, platform::Origin::Begin) < 0 ||
            platform::read(rec.FileHandle, word, kWord) != kWord)
            return false;
        rec.size_hint = word[0] | word[1] << 8 | word[2] << 16 | std::uint64_t{word[3]} << 24;
    }
    return platform::seek(rec.FileHandle, 0, platform::Origin::Begin) == 0;
}

PGzipRec open_for_reading(const char* path, int mode) {
    std::unique_ptr<detail::ReadRec> rec(new (std::nothrow) detail::ReadRec{});
    if (!rec) return nullptr;
    prepare_stream(rec->Stream);
    try {
        rec->history.reserve(detail::kDeflateWindow);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    rec->inflater = detail::InflateEngine::create();
    if (!rec->inflater || rec->inflater->reset(nullptr, 0) != Z_OK) return nullptr;
    rec->Mode = 0;
    rec->FileHandle = platform::open_existing(path, mode);
    if (!rec->FileHandle || !learn_size(*rec) || !detail::check_header(*rec, true)) return nullptr;
    rec->DataStart = platform::seek(rec->FileHandle, 0, platform::Origin::Current);
    if (rec->DataStart < 0) return nullptr;
    rec->Position = static_cast<std::uint64_t>(rec->DataStart);
    rec->engine_start = rec->Position;
    rec->fresh_member = true;
    rec->clean_start = true;
    rec->parallel = detail::default_parallel_params();
    return rec.release();
}

}  // namespace

PGzipRec gzip_open(const char* path, int mode) {
    if (!path) return nullptr;
    if (mode != GZIP_MODE_WRITE) return open_for_reading(path, mode);
    PGzipRec rec = new (std::nothrow) TGzipRec{};
    if (!rec) return nullptr;
    prepare_stream(rec->Stream);
    return open_for_writing(rec, path);
}

std::uint64_t gzip_progress(PGzipRec handle) {
    return handle ? handle->Position : 0;
}

std::int32_t gzip_GetErrorCode(PGzipRec handle) {
    return handle ? handle->ErrorCode : 0;
}

std::int32_t gzip_close(PGzipRec& handle) {
    if (!handle) return Z_STREAM_ERROR;
    std::int32_t status = Z_OK;
    if (handle->Mode == GZIP_MODE_WRITE) {
        status = detail::finish_write(*handle);
        deflateEnd(&handle->Stream);
    }
    // A read handle's helper threads (decoding ahead, parallel workers) may still be reading its
    // file: stop and join them before the file is closed, or one could read a closed descriptor,
    // or one that another open in this process has already been given.
    if (handle->Mode != GZIP_MODE_WRITE) detail::stop_helpers(detail::read_record(*handle));
    // A close that fails may mean written data never reached the disk.
    if (handle->FileHandle.close() != 0 && status == Z_OK) status = Z_ERRNO;
    if (handle->Mode == GZIP_MODE_WRITE)
        delete handle;
    else
        delete &detail::read_record(*handle);
    handle = nullptr;
    return status;
}

}  // namespace gzip
