/* Preloaded into a program under test: every read() of the file named by
   TEMBRA_EIO_FILE fails with EIO once 128 KiB of it were read, as a failing disk does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

ssize_t read(int fd, void* buf, size_t count)
{
    static ssize_t (*real)(int, void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    const char* name = getenv("TEMBRA_EIO_FILE");
    struct stat target, st;
    if (name && stat(name, &target) == 0 && fstat(fd, &st) == 0 && st.st_ino == target.st_ino &&
        st.st_dev == target.st_dev) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 128 * 1024) {
            errno = EIO;
            return -1;
        }
        if (at + (off_t)count > 128 * 1024)
            count = (size_t)(128 * 1024 - at);
    }
    return real(fd, buf, count);
}

/* And every open() of the file named by TEMBRA_EMFILE_FILE fails as when the process
   has no descriptor left. */
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

static int Refused(const char* path)
{
    const char* name = getenv("TEMBRA_EMFILE_FILE");
    return name && path && strcmp(name, path) == 0;
}

#define OPEN_SHIM(fn)                                                           \
    int fn(const char* path, int flags, ...)                                    \
    {                                                                           \
        static int (*real)(const char*, int, ...);                              \
        if (!real)                                                              \
            real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #fn);        \
        if (Refused(path)) {                                                    \
            errno = EMFILE;                                                     \
            return -1;                                                          \
        }                                                                       \
        va_list ap;                                                             \
        va_start(ap, flags);                                                    \
        const mode_t mode = (mode_t)va_arg(ap, int);                            \
        va_end(ap);                                                             \
        return real(path, flags, mode);                                         \
    }
OPEN_SHIM(open)
OPEN_SHIM(open64)
