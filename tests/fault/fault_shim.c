/* A fault-injecting layer, loaded into a program with LD_PRELOAD. It makes one kind of file call
 * fail on the files whose path contains a given text, at the n-th such call, like a disk that
 * fills up or goes bad underneath the program. Configured by environment variables:
 *
 *   ZW_FAULT_OP      open | read | write | close | fsync | rename: the kind of call to fail
 *   ZW_FAULT_PATH    only calls on files whose path (as opened) contains this text count; for
 *                    rename, the old or the new name must contain it
 *   ZW_FAULT_AT      the matching call that fails first (1 = the first); 0 or unset: none fails,
 *                    the calls are only counted
 *   ZW_FAULT_STICKY  1: every matching call from ZW_FAULT_AT on fails (a full disk stays full)
 *   ZW_FAULT_ERRNO   the error the failing call reports (default EIO)
 *   ZW_FAULT_CRASH   1: instead of failing, the call kills the program (SIGKILL) before it
 *                    does anything, like a crash or a power loss between two calls
 *   ZW_FAULT_REPORT  file that receives "calls=N failed=M" when the program exits
 *
 * A failing read, write or fsync does nothing and returns -1. A failing close does close the
 * descriptor (as every close does, whatever it reports) and then returns -1, like a network file
 * system reporting a lost write at close. A failing rename (rename, renameat, renameat2) leaves
 * both names as they were.
 *
 * Descriptors are matched to paths by watching open, open64, openat and openat64 (creat and
 * fopen go through them or through libc's own internals; the program's file layer calls open);
 * a copy made with fcntl(F_DUPFD or F_DUPFD_CLOEXEC) is matched like the descriptor it copies. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxFd = 4096 };

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
typedef int (*fd_fn)(int);
typedef int (*fcntl_fn)(int, int, ...);
typedef int (*rename_fn)(const char*, const char*);
typedef int (*renameat_fn)(int, const char*, int, const char*);
typedef int (*renameat2_fn)(int, const char*, int, const char*, unsigned);

static char g_op[16];
static char* g_path;
static long g_at;
static int g_sticky;
static int g_errno = EIO;
static int g_crash;
static char* g_report;

static long g_calls;                    /* matching calls seen */
static long g_failed;                   /* calls made to fail */
static unsigned char g_watched[kMaxFd]; /* 1: descriptor opened on a matching path */
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static void* real(const char* name) {
    void* fn = dlsym(RTLD_NEXT, name);
    if (!fn) {
        static const char kMessage[] = "fault_shim: a libc function is missing\n";
        (void)!write(2, kMessage, sizeof kMessage - 1);
        abort();
    }
    return fn;
}

__attribute__((constructor)) static void fault_init(void) {
    const char* op = getenv("ZW_FAULT_OP");
    const char* path = getenv("ZW_FAULT_PATH");
    const char* at = getenv("ZW_FAULT_AT");
    const char* sticky = getenv("ZW_FAULT_STICKY");
    const char* err = getenv("ZW_FAULT_ERRNO");
    const char* report = getenv("ZW_FAULT_REPORT");
    const char* crash = getenv("ZW_FAULT_CRASH");
    g_crash = crash && strcmp(crash, "1") == 0;
    if (op) snprintf(g_op, sizeof g_op, "%s", op);
    g_path = path && *path ? strdup(path) : NULL;
    g_at = at ? atol(at) : 0;
    g_sticky = sticky && strcmp(sticky, "1") == 0;
    if (err && atoi(err) > 0) g_errno = atoi(err);
    g_report = report && *report ? strdup(report) : NULL;
}

__attribute__((destructor)) static void fault_report(void) {
    if (!g_report) return;
    open_fn real_open = (open_fn)real("open");
    write_fn real_write = (write_fn)real("write");
    fd_fn real_close = (fd_fn)real("close");
    char line[64];
    const int n = snprintf(line, sizeof line, "calls=%ld failed=%ld\n", g_calls, g_failed);
    const int fd = real_open(g_report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!real_write(fd, line, (size_t)n);
    real_close(fd);
}

static int path_matches(const char* path) {
    return g_path && path && strstr(path, g_path) != NULL;
}

static void watch(int fd, const char* path) {
    if (fd < 0 || fd >= kMaxFd) return;
    pthread_mutex_lock(&g_lock);
    g_watched[fd] = (unsigned char)path_matches(path);
    pthread_mutex_unlock(&g_lock);
}

/* Counts a call of kind `op` on a matching file and says whether it is to fail. */
static int should_fail(const char* op, int matching) {
    if (!matching || strcmp(op, g_op) != 0) return 0;
    pthread_mutex_lock(&g_lock);
    const long call = ++g_calls;
    const int fail = g_at > 0 && (call == g_at || (g_sticky && call > g_at));
    if (fail) ++g_failed;
    pthread_mutex_unlock(&g_lock);
    /* No report is written: a killed program leaves none. */
    if (fail && g_crash) kill(getpid(), SIGKILL);
    return fail;
}

static int fd_matches(int fd) {
    if (fd < 0 || fd >= kMaxFd) return 0;
    pthread_mutex_lock(&g_lock);
    const int watched = g_watched[fd];
    pthread_mutex_unlock(&g_lock);
    return watched;
}

/* An open of a matching path that is to fail: sets errno. */
static int open_refused(const char* path) {
    if (!should_fail("open", path_matches(path))) return 0;
    errno = g_errno;
    return 1;
}

/* open and openat take a mode only with O_CREAT or O_TMPFILE. */
static mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(args, int)
                                                                     : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (open_refused(path)) return -1;
    const int fd = ((open_fn)real("open"))(path, flags, mode);
    watch(fd, path);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (open_refused(path)) return -1;
    const int fd = ((open_fn)real("open64"))(path, flags, mode);
    watch(fd, path);
    return fd;
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (open_refused(path)) return -1;
    const int fd = ((openat_fn)real("openat"))(dir, path, flags, mode);
    watch(fd, path);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (open_refused(path)) return -1;
    const int fd = ((openat_fn)real("openat64"))(dir, path, flags, mode);
    watch(fd, path);
    return fd;
}

/* fcntl's third argument is an int or a pointer, whichever the command takes; both travel in
 * the same register, so it is passed on as a pointer. */
static int copy_watched(const char* name, int fd, int cmd, void* arg) {
    const int rc = ((fcntl_fn)real(name))(fd, cmd, arg);
    if (rc >= 0 && rc < kMaxFd && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)) {
        const int watched = fd_matches(fd);
        pthread_mutex_lock(&g_lock);
        g_watched[rc] = (unsigned char)watched;
        pthread_mutex_unlock(&g_lock);
    }
    return rc;
}

int fcntl(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    return copy_watched("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    return copy_watched("fcntl64", fd, cmd, arg);
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (should_fail("read", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((read_fn)real("read"))(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (should_fail("read", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((pread_fn)real("pread"))(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    if (should_fail("read", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((pread_fn)real("pread64"))(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (should_fail("write", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((write_fn)real("write"))(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (should_fail("write", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((pwrite_fn)real("pwrite"))(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    if (should_fail("write", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((pwrite_fn)real("pwrite64"))(fd, buffer, count, offset);
}

int fsync(int fd) {
    if (should_fail("fsync", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((fd_fn)real("fsync"))(fd);
}

int fdatasync(int fd) {
    if (should_fail("fsync", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((fd_fn)real("fdatasync"))(fd);
}

/* A whole file system's flush (the tree writer's one call for a tarball's entries) counts as an
 * fsync of the folder it is asked through. */
int syncfs(int fd) {
    if (should_fail("fsync", fd_matches(fd))) {
        errno = g_errno;
        return -1;
    }
    return ((fd_fn)real("syncfs"))(fd);
}

int close(int fd) {
    const int fail = should_fail("close", fd_matches(fd));
    watch(fd, NULL);
    const int rc = ((fd_fn)real("close"))(fd);
    if (fail) {
        errno = g_errno;
        return -1;
    }
    return rc;
}

int rename(const char* from, const char* to) {
    if (should_fail("rename", path_matches(from) || path_matches(to))) {
        errno = g_errno;
        return -1;
    }
    return ((rename_fn)real("rename"))(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (should_fail("rename", path_matches(from) || path_matches(to))) {
        errno = g_errno;
        return -1;
    }
    return ((renameat_fn)real("renameat"))(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (should_fail("rename", path_matches(from) || path_matches(to))) {
        errno = g_errno;
        return -1;
    }
    return ((renameat2_fn)real("renameat2"))(from_dir, from, to_dir, to, flags);
}
