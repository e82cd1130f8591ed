// What the analysis verbs share: buffered output and the form of their messages.
#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace cli {

// A stream buffer over a file descriptor (standard output) that keeps the cause of the
// first write that failed, so that a full disk or a closed pipe is reported with the
// system's reason. After a failure every further write fails.
class TDescriptorBuf : public std::streambuf {
public:
    explicit TDescriptorBuf(int fd);
    ~TDescriptorBuf() override;
    TDescriptorBuf(const TDescriptorBuf&) = delete;
    TDescriptorBuf& operator=(const TDescriptorBuf&) = delete;
    int Error() const { return FError; } // errno of the failed write, 0 while none failed

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool WriteAll(const char* p, size_t n);
    bool Drain();

    int FFd;
    int FError = 0;
    std::unique_ptr<char[]> FBuf;
};

// Why out could not be written: "Cannot write the output: REASON" with the system's
// reason when out writes through a TDescriptorBuf that knows it.
std::string OutputFailure(const std::ostream& out);

// Collects output in large pieces, so many short lines cost one stream write each
// 64 KiB. Flush also reports a stream that failed.
class TOutput {
public:
    static constexpr size_t Chunk = 1 << 16;

    explicit TOutput(std::ostream& out) : FOut(out), FBuf(new char[Chunk]) {}
    ~TOutput() { Drain(); }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    void Write(std::string_view text)
    {
        if (FLen + text.size() > Chunk)
            Drain();
        if (text.size() > Chunk) {
            FOut.write(text.data(), static_cast<std::streamsize>(text.size()));
        } else {
            std::memcpy(FBuf.get() + FLen, text.data(), text.size());
            FLen += text.size();
        }
    }
    // Room for size bytes (at most Chunk) after what is held, for a caller that puts a
    // piece together in place; Keep then takes what it wrote, up to end.
    char* Room(size_t size)
    {
        if (FLen + size > Chunk)
            Drain();
        return FBuf.get() + FLen;
    }
    void Keep(const char* end) { FLen = static_cast<size_t>(end - FBuf.get()); }
    // Throws platform::Exception "Cannot write the output" when the stream failed.
    void Flush();

private:
    void Drain()
    {
        if (FLen != 0)
            FOut.write(FBuf.get(), static_cast<std::streamsize>(FLen));
        FLen = 0;
    }

    std::ostream& FOut;
    std::unique_ptr<char[]> FBuf;
    size_t FLen = 0;
};

// Prints "tembra: WHAT: MESSAGE" on err and returns the failure status 1.
int Fail(std::ostream& err, const std::string& what, const std::string& message);

// Whether a word looks like an option ("-x"); "-" alone is no option.
inline bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

} // namespace cli
