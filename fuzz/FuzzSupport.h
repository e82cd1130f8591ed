// What the fuzz targets share: a private scratch directory, writing an input as a file,
// the reference line split, and a check that aborts with a message (so libFuzzer keeps
// the input that broke it).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::fuzz::Fail(__FILE__, __LINE__, #cond);                                               \
    } while (0)

// One directory per process, made on first use and removed when the run ends (a crash
// leaves it for a look). It lies on /dev/shm when there is one: the store's fsync calls
// cost nothing there.
inline const std::string& ScratchDir()
{
    // Never freed: the removal at exit runs after static strings are gone.
    static const std::string* const dir = [] {
        const char* base = std::getenv("FUZZ_SCRATCH");
        std::string tmpl = base && base[0] ? base : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        tmpl += "/tembra-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return new std::string(tmpl);
    }();
    return *dir;
}

inline void WriteBytes(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    ::close(fd);
}

// The lines of a text file, the plain way: CR ends a line and takes an LF directly
// after it along; a lone LF ends a line; byte 26 ends the file. A line end at the very
// end leaves no empty line after it.
inline std::vector<std::string> ReferenceLines(std::string_view bytes)
{
    const size_t end = std::min(bytes.find('\x1a'), bytes.size());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = start; i < end; ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.emplace_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < end) // the last line has no line end
        lines.emplace_back(bytes.substr(start, end - start));
    return lines;
}

} // namespace fuzz
