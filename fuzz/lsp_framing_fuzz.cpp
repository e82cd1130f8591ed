// The language server's framing on arbitrary bytes, fed through a pipe in pieces of a
// size the input picks (so headers and bodies straddle reads): the reader ends, every
// body it gives is within its bound, and each body written again by the writer and read
// back is the same.
#include "fuzz/FuzzSupport.h"

#include "lsp/Framing.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    int pipe[2];
    FUZZ_CHECK(::pipe2(pipe, O_CLOEXEC) == 0);
    std::thread writer([&] {
        for (size_t at = 0; at < input.size(); at += piece) {
            const std::string_view part = input.substr(at, piece);
            for (size_t done = 0; done < part.size();) {
                const ssize_t n = ::write(pipe[1], part.data() + done, part.size() - done);
                FUZZ_CHECK(n > 0);
                done += static_cast<size_t>(n);
            }
        }
        ::close(pipe[1]);
    });
    std::vector<std::string> bodies;
    {
        lsp::TMessageReader reader(pipe[0]);
        std::string body, error;
        size_t results = 0;
        for (;;) {
            const auto result = reader.Next(body, error);
            if (result == lsp::TMessageReader::TResult::End)
                break;
            // Each result takes some of the input: no more of them than it has bytes.
            FUZZ_CHECK(++results <= input.size() + 1);
            if (result == lsp::TMessageReader::TResult::Broken) {
                FUZZ_CHECK(!error.empty());
                continue;
            }
            FUZZ_CHECK(body.size() <= lsp::TMessageReader::MaxBody && body.size() <= input.size());
            bodies.push_back(body);
        }
    }
    writer.join();
    ::close(pipe[0]);

    // What the writer frames, the reader gives back as it was.
    const int out = ::memfd_create("lsp-framing-out", MFD_CLOEXEC);
    FUZZ_CHECK(out >= 0);
    {
        lsp::TMessageWriter writer(out);
        for (const std::string& b : bodies)
            FUZZ_CHECK(writer.Write(b));
    }
    FUZZ_CHECK(::lseek(out, 0, SEEK_SET) == 0);
    lsp::TMessageReader again(out);
    std::string body, error;
    for (const std::string& b : bodies) {
        FUZZ_CHECK(again.Next(body, error) == lsp::TMessageReader::TResult::Message);
        FUZZ_CHECK(body == b);
    }
    FUZZ_CHECK(again.Next(body, error) == lsp::TMessageReader::TResult::End);
    ::close(out);
    return 0;
}
