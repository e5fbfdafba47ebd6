/* vendrel: the compression library. Writes one gzip file (RFC 1952, a single member, method 8)
 * from data handed to it in pieces.
 *
 * C ABI; the handle is opaque. C++ callers see the functions inside namespace vendrel, so they
 * never clash with the program's own gzip:: functions of the same names.
 *
 * Calling order: gzip_open, gzip_SetParams, any number of gzip_write / gzip_progress /
 * gzip_GetErrorCode, then exactly one gzip_close or gzip_abort. One thread per handle.
 *
 * The gzip file is built in a temporary file beside the output path and renamed over it only
 * when it is complete, so whatever was at the output path stays as it was on every failure. */
#ifndef VENDREL_VENDREL_H
#define VENDREL_VENDREL_H

#include <stdint.h>

#if defined(_WIN32)
#define VENDREL_API __declspec(dllimport)
#elif defined(__GNUC__)
#define VENDREL_API __attribute__((visibility("default")))
#else
#define VENDREL_API
#endif

/* The mode value of gzip_open that selects writing, the only mode the library has. */
#define VENDREL_MODE_WRITE 0xFFFF

#ifdef __cplusplus
namespace vendrel {
extern "C" {
#endif

typedef void* vendrel_handle;

/* Prepares a new gzip file for `path` (mode must be VENDREL_MODE_WRITE). Nothing appears at
 * `path` before gzip_close succeeds. Returns NULL when path is NULL, the mode is another, the
 * temporary file cannot be created or memory runs out. */
VENDREL_API vendrel_handle gzip_open(const char* path, int mode);

/* Sets the header: `name` goes into FNAME (cut to 79 bytes; empty or NULL: no FNAME), `comment`
 * into FCOMMENT (cut to 254 bytes; empty or NULL: none). `level` is the deflate level (0 means
 * the default, 6; otherwise 1 to 9), `threads` the number of worker threads (0 means one per
 * core). Must come before the first gzip_write. Returns nonzero when accepted, 0 when refused
 * (NULL handle, called twice or after a write, a level outside 0-9, negative threads, or the
 * header could not be written); a refused call leaves the handle to be closed. */
VENDREL_API uint8_t gzip_SetParams(vendrel_handle handle, const char* name, const char* comment,
                                   int level, int threads);

/* Takes `count` bytes (0 to 2,147,483,647) of uncompressed data. Returns count when all were
 * taken, -1 when the handle has failed or is NULL (then nothing more is taken). */
VENDREL_API int32_t gzip_write(vendrel_handle handle, const void* buffer, int32_t count);

/* Uncompressed bytes taken in so far (modulo 2^32); 0 for NULL. */
VENDREL_API uint32_t gzip_progress(vendrel_handle handle);

/* 0 while all is well; -1 after a failed write to the file or when the data passed 4 GiB,
 * -4 when memory ran out, -2 for misuse (writing before gzip_SetParams). 0 for NULL. */
VENDREL_API int32_t gzip_GetErrorCode(vendrel_handle handle);

/* Finishes the gzip file, makes it appear at the output path (replacing what was there) and
 * releases the handle held in *handle, setting it to NULL. Returns 0 when the gzip file is
 * complete and in place, -1 otherwise (any earlier error, a failed write, flush or rename); on -1
 * nothing is left at the output path that was not there before. NULL or *handle NULL: -2. */
VENDREL_API int32_t gzip_close(vendrel_handle* handle);

/* Gives the gzip file up: stops any work, removes the temporary file, leaves the output path as it
 * was and releases the handle, setting *handle to NULL. Returns 0, or -2 for NULL. */
VENDREL_API int32_t gzip_abort(vendrel_handle* handle);

#ifdef __cplusplus
} /* extern "C" */
} /* namespace vendrel */
#endif

#endif /* VENDREL_VENDREL_H */
