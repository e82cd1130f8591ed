/* A read() that fails: linked into a test program, or preloaded into a child with
   LD_PRELOAD, it makes reads of one file fail with EIO once a number of its bytes have
   been read. Without the variables below every read goes through untouched. The one
   shim of the tests: the fault tests link it, the command's tests preload it.

     TEMBRA_READ_FAULT_PATH   the file (any spelling of its path)
     TEMBRA_READ_FAULT_AFTER  the bytes read before the failure (0: the first read)

   A read that would cross the limit is cut short at it, so the reader sees exactly
   that many bytes, then the error. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef ssize_t (*TRead)(int, void*, size_t);

static int IsFaultyFile(int fd, const char* path)
{
    char wanted[PATH_MAX], link[64], actual[PATH_MAX];
    if (!realpath(path, wanted))
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, actual, sizeof actual - 1);
    if (n < 0)
        return 0;
    actual[n] = 0;
    return strcmp(wanted, actual) == 0;
}

__attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t count)
{
    static TRead real;
    if (!real)
        real = (TRead)dlsym(RTLD_NEXT, "read");
    const char* path = getenv("TEMBRA_READ_FAULT_PATH");
    if (path && *path && IsFaultyFile(fd, path)) {
        const char* after = getenv("TEMBRA_READ_FAULT_AFTER");
        const long long limit = after ? atoll(after) : 0;
        const long long at = (long long)lseek(fd, 0, SEEK_CUR);
        if (at >= limit) {
            errno = EIO;
            return -1;
        }
        if ((long long)count > limit - at)
            count = (size_t)(limit - at);
    }
    return real(fd, buf, count);
}

/* What read() becomes in a build with _FORTIFY_SOURCE. */
__attribute__((visibility("default"))) ssize_t __read_chk(int fd, void* buf, size_t count, size_t size)
{
    if (count > size)
        abort();
    return read(fd, buf, count);
}

/* And an open() that fails: every open() of the path named by TEMBRA_OPEN_FAULT_PATH
   (spelled as the program spells it) fails with EMFILE, as when the process has no
   descriptor left. */
#include <fcntl.h>
#include <stdarg.h>

static int OpenRefused(const char* path)
{
    const char* name = getenv("TEMBRA_OPEN_FAULT_PATH");
    return name && *name && path && strcmp(name, path) == 0;
}

typedef int (*TOpen)(const char*, int, ...);

#define OPEN_FAULT(fn)                                                                 \
    __attribute__((visibility("default"))) int fn(const char* path, int flags, ...)     \
    {                                                                                  \
        static TOpen real;                                                             \
        if (!real)                                                                     \
            real = (TOpen)dlsym(RTLD_NEXT, #fn);                                       \
        if (OpenRefused(path)) {                                                       \
            errno = EMFILE;                                                            \
            return -1;                                                                 \
        }                                                                              \
        mode_t mode = 0;                                                               \
        if (flags & (O_CREAT | O_TMPFILE)) {                                           \
            va_list ap;                                                                \
            va_start(ap, flags);                                                       \
            mode = (mode_t)va_arg(ap, int);                                            \
            va_end(ap);                                                                \
        }                                                                              \
        return real(path, flags, mode);                                                \
    }
OPEN_FAULT(open)
OPEN_FAULT(open64)
