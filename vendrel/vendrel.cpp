// The C interface of vendrel: a thin layer that checks arguments, keeps the handle's status and
// ties the gzip file (gzip_file.hpp) to the engine (engine.hpp). No exception leaves it.
#include "vendrel/vendrel.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "vendrel/engine.hpp"
#include "vendrel/gzip_file.hpp"

namespace vendrel {

namespace {

using detail::Engine;
using detail::GzipFile;

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFailed = -1;    // the file could not be written
constexpr std::int32_t kMisuse = -2;    // a call out of order or with a bad argument
constexpr std::int32_t kNoMemory = -4;  // memory or threads could not be had
constexpr std::int32_t kNullHandle = -2;
constexpr int kDefaultLevel = VENDREL_LEVEL_DEFAULT;
constexpr int kMaxLevel = VENDREL_LEVEL_MAX;
constexpr std::int32_t kMaxNanoseconds = 999'999'999;

// What an opaque handle points to. The engine is declared after the file it writes into, so it is
// destroyed (and its threads stopped) first.
struct Writer {
    std::unique_ptr<GzipFile> file;
    std::unique_ptr<Engine> engine;
    std::uint64_t taken = 0;
    std::uint64_t expected = 0;  // the data's length as told by gzip_SetSize; 0: not told
    std::int32_t lent = 0;       // bytes of the open loan (gzip_lend); 0 when none is open
    std::int32_t error = kOk;    // failures seen by this layer; the engine keeps its own

    std::int32_t status() const {
        if (error != kOk) return error;
        return engine ? engine->status() : kOk;
    }
};

thread_local std::int32_t g_last_failure = VENDREL_FAILURE_NONE;

std::int32_t failure_code(platform::Failure kind) {
    switch (kind) {
        case platform::Failure::kNone:
            return VENDREL_FAILURE_NONE;
        case platform::Failure::kNotFound:
            return VENDREL_FAILURE_NOT_FOUND;
        case platform::Failure::kNoPermission:
            return VENDREL_FAILURE_NO_PERMISSION;
        case platform::Failure::kExists:
        case platform::Failure::kNotAFile:
            return VENDREL_FAILURE_EXISTS;
        case platform::Failure::kDiskFull:
            return VENDREL_FAILURE_DISK_FULL;
        default:
            return VENDREL_FAILURE_OTHER;
    }
}

Writer* writer_of(vendrel_handle handle) {
    return static_cast<Writer*>(handle);
}

// Ends the writer held in *handle: finishes and commits the file when `keep` and all went well,
// otherwise stops the engine and removes the temporary file. True when the file is in place.
bool end_writer(vendrel_handle* handle, bool keep) {
    std::unique_ptr<Writer> writer(writer_of(*handle));
    *handle = nullptr;
    bool ok = keep && writer->engine && writer->status() == kOk;
    ok = ok && writer->engine->finish() == detail::kEngineOk;
    ok = ok && writer->file->put_trailer(writer->engine->crc(), writer->taken);
    ok = ok && writer->file->commit();
    if (!ok) {
        if (writer->engine) writer->engine->abort();
        writer->file->discard();
        const std::int32_t code = failure_code(writer->file->failure());
        if (keep) g_last_failure = code != VENDREL_FAILURE_NONE ? code : VENDREL_FAILURE_OTHER;
    }
    return ok;
}

}  // namespace

extern "C" {

VENDREL_API vendrel_handle gzip_open(const char* path, int mode) {
    if (!path || mode != VENDREL_MODE_WRITE) {
        g_last_failure = VENDREL_FAILURE_OTHER;
        return nullptr;
    }
    try {
        auto writer = std::make_unique<Writer>();
        platform::clear_failure();
        writer->file = GzipFile::create(path);
        if (!writer->file) {
            g_last_failure = failure_code(platform::last_failure());
            if (g_last_failure == VENDREL_FAILURE_NONE) g_last_failure = VENDREL_FAILURE_OTHER;
            return nullptr;
        }
        return writer.release();
    } catch (...) {
        g_last_failure = VENDREL_FAILURE_OTHER;
        return nullptr;  // the temporary file, if made, went with the writer
    }
}

VENDREL_API uint8_t gzip_SetFileInfo(vendrel_handle handle, uint32_t permissions, int64_t seconds,
                                     int32_t nanoseconds) {
    Writer* writer = writer_of(handle);
    if (!writer) return 0;
    if (writer->error != kOk) return 0;
    if (writer->engine || nanoseconds < 0 || nanoseconds > kMaxNanoseconds) {
        writer->error = kMisuse;
        return 0;
    }
    writer->file->set_info(platform::FileInfo{permissions, {seconds, nanoseconds}});
    return 1;
}

VENDREL_API uint8_t gzip_SetSize(vendrel_handle handle, uint64_t bytes) {
    Writer* writer = writer_of(handle);
    if (!writer) return 0;
    if (writer->error != kOk) return 0;
    if (writer->engine) {
        writer->error = kMisuse;
        return 0;
    }
    writer->expected = bytes;
    return 1;
}

VENDREL_API uint8_t gzip_SetParams(vendrel_handle handle, const char* name, const char* comment,
                                   int level, int threads) {
    Writer* writer = writer_of(handle);
    if (!writer) return 0;
    if (writer->error != kOk) return 0;
    const std::string stored_name = name ? name : "";
    if (writer->engine || level < 0 || level > kMaxLevel || threads < 0 ||
        stored_name.size() > GzipFile::kMaxName) {
        writer->error = kMisuse;
        return 0;
    }
    if (level == 0) level = kDefaultLevel;
    try {
        if (!writer->file->put_header(stored_name, comment ? comment : "", level)) {
            writer->error = kFailed;
            return 0;
        }
        writer->engine = detail::make_engine(level, threads, *writer->file, writer->expected);
    } catch (...) {
        writer->engine.reset();
    }
    if (!writer->engine) {
        writer->error = kNoMemory;
        return 0;
    }
    return 1;
}

VENDREL_API int32_t gzip_write(vendrel_handle handle, const void* buffer, int32_t count) {
    Writer* writer = writer_of(handle);
    if (!writer) return -1;
    writer->lent = 0;
    if (writer->error == kOk && (!writer->engine || count < 0 || (count > 0 && !buffer)))
        writer->error = kMisuse;
    if (writer->status() != kOk) return -1;
    if (count == 0) return 0;
    try {
        if (writer->engine->write(static_cast<const unsigned char*>(buffer),
                                  static_cast<std::size_t>(count)) != detail::kEngineOk)
            return -1;
    } catch (...) {
        writer->error = kNoMemory;
        return -1;
    }
    writer->taken += static_cast<std::uint64_t>(count);
    return count;
}

VENDREL_API int32_t gzip_lend(vendrel_handle handle, void** buffer) {
    if (buffer) *buffer = nullptr;
    Writer* writer = writer_of(handle);
    if (!writer) return -1;
    writer->lent = 0;
    if (writer->error == kOk && (!writer->engine || !buffer)) writer->error = kMisuse;
    if (writer->status() != kOk) return -1;
    Engine::Room room;
    try {
        room = writer->engine->lend();
    } catch (...) {
        writer->error = kNoMemory;
        return -1;
    }
    if (room.size == 0) {
        // The engine has failed and says how; an empty room from a working engine is its fault.
        if (writer->engine->status() == kOk) writer->error = kMisuse;
        return -1;
    }
    writer->lent = static_cast<std::int32_t>(std::min<std::size_t>(room.size, INT32_MAX));
    *buffer = room.data;
    return writer->lent;
}

VENDREL_API int32_t gzip_take(vendrel_handle handle, int32_t count) {
    Writer* writer = writer_of(handle);
    if (!writer) return -1;
    const std::int32_t lent = writer->lent;
    writer->lent = 0;
    if (writer->error == kOk && (lent == 0 || count < 0 || count > lent)) writer->error = kMisuse;
    if (writer->status() != kOk) return -1;
    try {
        if (writer->engine->take(static_cast<std::size_t>(count)) != detail::kEngineOk) return -1;
    } catch (...) {
        writer->error = kNoMemory;
        return -1;
    }
    writer->taken += static_cast<std::uint64_t>(count);
    return count;
}

VENDREL_API uint64_t gzip_progress(vendrel_handle handle) {
    const Writer* writer = writer_of(handle);
    return writer ? writer->taken : 0;
}

VENDREL_API int32_t gzip_GetErrorCode(vendrel_handle handle) {
    const Writer* writer = writer_of(handle);
    return writer ? writer->status() : kOk;
}

VENDREL_API int32_t gzip_close(vendrel_handle* handle) {
    if (!handle || !*handle) return kNullHandle;
    try {
        return end_writer(handle, true) ? kOk : kFailed;
    } catch (...) {
        g_last_failure = VENDREL_FAILURE_OTHER;
        return kFailed;
    }
}

VENDREL_API int32_t gzip_LastFailure(void) {
    return g_last_failure;
}

VENDREL_API int32_t gzip_abort(vendrel_handle* handle) {
    if (!handle || !*handle) return kNullHandle;
    try {
        end_writer(handle, false);
    } catch (...) {
    }
    return kOk;
}

}  // extern "C"

}  // namespace vendrel
