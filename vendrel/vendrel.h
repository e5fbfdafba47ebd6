/* vendrel: the compression library. Writes one gzip file (RFC 1952, a single member, method 8)
 * from data handed to it in pieces.
 *
 * C ABI; the handle is opaque. C++ callers see the functions inside namespace vendrel, so they
 * never clash with the program's own gzip:: functions of the same names.
 *
 * Calling order: gzip_open, optionally gzip_SetFileInfo, gzip_SetParams, any number of
 * gzip_write / gzip_lend and gzip_take / gzip_progress /
 * gzip_GetErrorCode, then exactly one gzip_close or gzip_abort. The calls for one handle come
 * from one thread at a time; the library compresses on worker threads of its own, which end
 * before gzip_close or gzip_abort returns.
 *
 * The gzip file is built in a temporary file beside the output path and renamed over it only
 * when it is complete, so whatever was at the output path stays as it was on every failure. The
 * temporary file is readable and writable by its owner only until it gets its final permissions,
 * just before the rename. Data of any length is taken; ISIZE holds its length modulo 2^32. */
#ifndef VENDREL_VENDREL_H
#define VENDREL_VENDREL_H

#include <stdint.h>

#if defined(_WIN32) && defined(VENDREL_BUILDING)
#define VENDREL_API __declspec(dllexport)
#elif defined(_WIN32)
#define VENDREL_API __declspec(dllimport)
#elif defined(__GNUC__)
#define VENDREL_API __attribute__((visibility("default")))
#else
#define VENDREL_API
#endif

/* The mode value of gzip_open that selects writing, the only mode the library has. */
#define VENDREL_MODE_WRITE 0xFFFF

/* What gzip_LastFailure reports. */
#define VENDREL_FAILURE_NONE 0          /* nothing has failed */
#define VENDREL_FAILURE_NOT_FOUND 1     /* the output's folder does not exist */
#define VENDREL_FAILURE_NO_PERMISSION 2 /* the folder or file may not be written */
#define VENDREL_FAILURE_EXISTS 3        /* a folder is at the output path; a file cannot replace it */
#define VENDREL_FAILURE_DISK_FULL 4     /* no space left, or the file may not grow */
#define VENDREL_FAILURE_OTHER 5         /* anything else: an I/O error, misuse, no memory */

#ifdef __cplusplus
namespace vendrel {
extern "C" {
#endif

typedef void* vendrel_handle;

/* Prepares a new gzip file for `path` (mode must be VENDREL_MODE_WRITE): creates the temporary
 * file beside it, in the same folder. Nothing appears at `path` before gzip_close succeeds.
 * Returns NULL when path is NULL, the mode is another, the temporary file cannot be created (no
 * such folder, no permission) or memory runs out; nothing is left behind then. */
VENDREL_API vendrel_handle gzip_open(const char* path, int mode);

/* Says what the finished gzip file carries over from its source: `permissions`, the read, write
 * and execute bits of owner, group and others (any other bit is ignored), and the modification
 * time `seconds` since 1970-01-01 UTC (negative before) plus `nanoseconds` (0 to 999,999,999).
 * The time goes into the header's MTIME when it fits there (1970 up to early 2106; otherwise
 * MTIME is 0, "no time") and becomes the gzip file's own modification time. Without this call
 * the gzip file is readable and writable by its owner only, MTIME is 0 and the file keeps the time
 * it was written. Must come before gzip_SetParams. Returns nonzero when accepted, 0 when refused
 * (NULL handle, after gzip_SetParams, nanoseconds out of range); a refusal fails the handle
 * with -2. */
VENDREL_API uint8_t gzip_SetFileInfo(vendrel_handle handle, uint32_t permissions, int64_t seconds,
                                     int32_t nanoseconds);

/* Tells how many bytes the data will have (the source file's size), so that the compressor can
 * cut the end of it finer and finish sooner on many cores. Only a hint: data of any other length
 * is still compressed whole and right. The gzip file depends on the data and this value, never on
 * the threads. Must come before gzip_SetParams. Returns nonzero when accepted, 0 when refused
 * (NULL handle, after gzip_SetParams); a refusal fails the handle with -2. */
VENDREL_API uint8_t gzip_SetSize(vendrel_handle handle, uint64_t bytes);

/* The compression levels gzip_SetParams takes: 0 the default (VENDREL_LEVEL_DEFAULT), 1 the
 * fastest, 12 the smallest. The libdeflate engine uses each of 1-12 as its own level. The zlib
 * engine (zlib has only 1-9) uses 1-9 as they are and 10-12 as 9. Whatever the engine, the header's
 * XFL byte is 4 ("fastest") for levels 1-2, 2 ("maximum compression") for levels 9-12, else 0. */
#define VENDREL_LEVEL_DEFAULT 6
#define VENDREL_LEVEL_FASTEST 1
#define VENDREL_LEVEL_MAX 12

/* Writes the member header and starts the engine: `name` goes into FNAME whole (empty or NULL: no
 * FNAME; longer than 255 bytes, which no file system takes as a name: refused), `comment` into
 * FCOMMENT (cut to 254 bytes; empty or NULL: none); MTIME as gzip_SetFileInfo says, XFL from the
 * level (see above), OS 3 (Unix). `level` is the compression level (0 means the default, 6;
 * otherwise 1 to 12, see above), `threads` the number of worker threads (0 means one per
 * processor the process may use; at most 256 are used, and each holds two buffers of 4 MiB). The
 * output bytes depend on the data and the level and MTIME only, never on the number of threads.
 * Must come exactly once, before the first gzip_write or gzip_lend. Returns nonzero when
 * accepted, 0 when refused (NULL handle, called twice, a name over 255 bytes, a level outside
 * 0-12, negative threads, the header could not be written, no memory or threads); a refusal fails
 * the handle for good (error code -2, -1 or -4), which is then to be closed. */
VENDREL_API uint8_t gzip_SetParams(vendrel_handle handle, const char* name, const char* comment,
                                   int level, int threads);

/* Takes `count` bytes (0 to 2,147,483,647) of uncompressed data; the buffer may be reused as soon
 * as the call returns. Returns count when all were taken (0 for count 0), -1 when the handle has
 * failed or is NULL; then nothing is taken. A negative count, a NULL buffer with a positive count
 * or a write before gzip_SetParams fails the handle with -2. */
VENDREL_API int32_t gzip_write(vendrel_handle handle, const void* buffer, int32_t count);

/* Lends the caller the free space at the end of the piece the library is filling, so that data
 * can be read straight into it rather than copied in by gzip_write: sets *buffer to the space and
 * returns its size in bytes (1 to 4 MiB; what is left of the piece). The caller puts up to that
 * many bytes there and says how many with gzip_take; until then they are no part of the data.
 * The loan ends with that gzip_take or with any other call on the handle but gzip_progress and
 * gzip_GetErrorCode (a gzip_write or gzip_lend may reuse the space; gzip_close and gzip_abort
 * ignore what is in it). Like gzip_write it may wait while every piece is busy. Returns -1 and
 * sets *buffer to NULL when the handle has failed or is NULL. A NULL buffer or a lend before
 * gzip_SetParams fails the handle with -2. */
VENDREL_API int32_t gzip_lend(vendrel_handle handle, void** buffer);

/* Takes the first `count` bytes of the space the last gzip_lend lent (0 up to the size it
 * returned), as gzip_write would take them, and ends the loan. Returns count, or -1 when the
 * handle has failed or is NULL; then nothing is taken. A negative count, one beyond what was lent
 * or a take with no loan open (a second take for one lend, say) fails the handle with -2. */
VENDREL_API int32_t gzip_take(vendrel_handle handle, int32_t count);

/* Uncompressed bytes taken in so far; 0 for NULL. */
VENDREL_API uint64_t gzip_progress(vendrel_handle handle);

/* 0 while all is well. Once negative it stays so: -1 a write to the file failed; -2 misuse (see
 * gzip_SetParams, gzip_write, gzip_lend and gzip_take) or an internal deflate failure; -4 memory or
 * threads could not be had. A write failure may show here a little after the gzip_write whose
 * data caused it. 0 for NULL. */
VENDREL_API int32_t gzip_GetErrorCode(vendrel_handle handle);

/* Finishes the gzip file (waiting for any work still in progress), writes the trailer, gives it
 * its permissions and time (gzip_SetFileInfo), makes the file appear at the output path
 * (replacing what was there) once it is pushed to the disk
 * and releases the handle held in *handle, setting it to NULL.
 * Returns 0 when the gzip file is complete and in place, -1 otherwise (gzip_SetParams never
 * accepted, any earlier error, a failed write, close or rename); on -1 the temporary file is gone
 * and the output path is as it was. NULL or *handle NULL: -2. */
VENDREL_API int32_t gzip_close(vendrel_handle* handle);

/* Why the last gzip_open on this thread that gave NULL, or the last gzip_close on this thread that
 * gave -1, failed: one of the VENDREL_FAILURE_ values. Calls that succeed do not change it. */
VENDREL_API int32_t gzip_LastFailure(void);

/* Gives the gzip file up: stops any work, removes the temporary file, leaves the output path as it
 * was and releases the handle, setting *handle to NULL. Returns 0, or -2 for NULL. */
VENDREL_API int32_t gzip_abort(vendrel_handle* handle);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace vendrel */
#endif

#endif /* VENDREL_VENDREL_H */
