#include "cli/Output.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cli {

namespace {
constexpr size_t DescriptorBufSize = 1 << 16;
}

TDescriptorBuf::TDescriptorBuf(int fd) : FFd(fd), FBuf(new char[DescriptorBufSize])
{
    setp(FBuf.get(), FBuf.get() + DescriptorBufSize);
}

TDescriptorBuf::~TDescriptorBuf() { Drain(); }

bool TDescriptorBuf::WriteAll(const char* p, size_t n)
{
    if (FError != 0)
        return false;
    while (n > 0) {
        const ssize_t w = ::write(FFd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            FError = errno;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool TDescriptorBuf::Drain()
{
    const bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(FBuf.get(), FBuf.get() + DescriptorBufSize);
    return ok;
}

TDescriptorBuf::int_type TDescriptorBuf::overflow(int_type c)
{
    if (!Drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize TDescriptorBuf::xsputn(const char* s, std::streamsize n)
{
    const auto size = static_cast<size_t>(n);
    if (size <= static_cast<size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), s, size);
        pbump(static_cast<int>(n));
        return n;
    }
    // What does not fit goes out now, behind what the buffer held.
    if (!Drain() || !WriteAll(s, size))
        return 0;
    return n;
}

int TDescriptorBuf::sync() { return Drain() ? 0 : -1; }

std::string OutputFailure(const std::ostream& out)
{
    const auto* buf = dynamic_cast<const TDescriptorBuf*>(out.rdbuf());
    if (buf && buf->Error() != 0)
        return "Cannot write the output: " + std::string(std::strerror(buf->Error()));
    return "Cannot write the output";
}

void TOutput::Flush()
{
    Drain();
    FOut.flush();
    if (!FOut)
        throw platform::Exception(OutputFailure(FOut));
}

int Fail(std::ostream& err, const std::string& what, const std::string& message)
{
    err << "tembra: " << what << ": " << message << '\n';
    return 1;
}

} // namespace cli
