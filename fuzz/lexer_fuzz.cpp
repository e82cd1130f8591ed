// The index's lexer on arbitrary bytes: every token lies in the text, in order, with a
// line and column that match where it stands; passing over a routine's statements
// (NextBlockWord) finds the block words a plain loop of Next() finds, and leaves the
// lexer where that loop would, conditionals and comments included.
#include "fuzz/FuzzSupport.h"

#include "index/scan/Lexer.h"

#include <cstdint>
#include <string_view>
#include <vector>

using tagindex::IsWord;
using tagindex::TLexer;
using tagindex::TToken;
using tagindex::TTokenType;

namespace {

bool Same(const TToken& a, const TToken& b)
{
    return a.Type == b.Type && a.Escaped == b.Escaped && a.Text == b.Text && a.Line == b.Line && a.Column == b.Column;
}

bool IsBlockWord(const TToken& t)
{
    return IsWord(t, "begin") || IsWord(t, "case") || IsWord(t, "try") || IsWord(t, "asm") || IsWord(t, "end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<TToken> all;
    TLexer whole(text);
    const char* last = text.data();
    int line = 1;             // of the byte at counted
    size_t lineStart = 0, counted = 0;
    for (TToken t = whole.Next(); t.Type != TTokenType::End; t = whole.Next()) {
        FUZZ_CHECK(!t.Text.empty());
        if (t.Text != "[" && t.Text != "]") { // "(." and ".)" stand for brackets
            FUZZ_CHECK(t.Text.data() >= last && t.Text.data() + t.Text.size() <= text.data() + size);
            last = t.Text.data() + t.Text.size();
            // Line and column: the lines before it in the text, and its byte on its line.
            const size_t at = static_cast<size_t>(t.Text.data() - text.data()) - (t.Escaped ? 1 : 0);
            for (; counted < at; ++counted)
                if (text[counted] == '\n') {
                    ++line;
                    lineStart = counted + 1;
                }
            FUZZ_CHECK(t.Line == line);
            FUZZ_CHECK(t.Column == static_cast<int>(at - lineStart) + 1);
        }
        all.push_back(t);
    }

    TLexer words(text);
    for (size_t i = 0;;) {
        while (i < all.size() && !IsBlockWord(all[i]))
            ++i;
        const TToken w = words.NextBlockWord();
        FUZZ_CHECK(i < all.size() ? Same(w, all[i]) : w.Type == TTokenType::End);
        const TToken after = words.Next();
        FUZZ_CHECK(i + 1 < all.size() ? Same(after, all[i + 1]) : after.Type == TTokenType::End);
        if (i + 1 >= all.size())
            break;
        i += 2;
    }
    return 0;
}
