// What the analysis verbs share: buffered output and the form of their messages.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace cli {

// Collects output in large pieces, so many short lines cost one stream write each
// 64 KiB. Flush also reports a stream that failed.
class TOutput {
public:
    explicit TOutput(std::ostream& out) : FOut(out) { FBuf.reserve(Chunk + 4096); }
    ~TOutput() { Drain(); }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    void Write(std::string_view text)
    {
        if (FBuf.size() + text.size() > Chunk)
            Drain();
        if (text.size() > Chunk)
            FOut.write(text.data(), static_cast<std::streamsize>(text.size()));
        else
            FBuf.append(text);
    }
    // Throws platform::Exception "Cannot write the output" when the stream failed.
    void Flush();

private:
    void Drain()
    {
        if (!FBuf.empty())
            FOut.write(FBuf.data(), static_cast<std::streamsize>(FBuf.size()));
        FBuf.clear();
    }

    static constexpr size_t Chunk = 1 << 16;
    std::ostream& FOut;
    std::string FBuf;
};

// Prints "tembra: WHAT: MESSAGE" on err and returns the failure status 1.
int Fail(std::ostream& err, const std::string& what, const std::string& message);

// Whether a word looks like an option ("-x"); "-" alone is no option.
inline bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

} // namespace cli
