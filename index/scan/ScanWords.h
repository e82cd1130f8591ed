// The words the declaration scanner asks about, and token text joined for the fields
// of a declaration. Keywords compare without case; an "&" word is never one.
#pragma once

#include "index/scan/Declarations.h"
#include "index/scan/Lexer.h"
#include "platform/Ansi.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tagindex::scan {

bool IsReserved(const TToken& t);
// A word a routine head's directives begin with ("virtual", "cdecl", "external").
// "public" and the other section words are none: in a class they start a section.
bool IsDirective(const TToken& t);
bool IsRoutineWord(const TToken& t); // procedure, function, constructor, destructor
TDeclKind RoutineKind(const TToken& t);
bool IsSectionWord(const TToken& t);
// Identifiers as equal without case (ASCII letters only: the compiler's rule), for
// maps keyed by views into the unit's text: no lowered copy is made to look one up.
struct TFoldedHash {
    size_t operator()(std::string_view s) const
    {
        uint64_t h = 14695981039346656037ull; // FNV-1a
        for (const char c : s)
            h = (h ^ static_cast<unsigned char>(platform::LowerChar(c))) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
struct TFoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const
    {
        // Most often written alike: one compare of the bytes.
        return a == b || platform::SameText(a, b);
    }
};

// Tokens joined as a programmer writes them: a blank after ",", ";" and ":", around
// "=" and ":=", and between two words. The text is gathered in the builder's own
// memory and appended to out when the builder goes (a token longer than that memory
// goes straight to out): out is complete only then.
class TTextBuilder {
public:
    explicit TTextBuilder(std::string* out) : FOut(out), FSize(out ? out->size() : 0) {}
    ~TTextBuilder() { Flush(); }
    TTextBuilder(const TTextBuilder&) = delete;
    TTextBuilder& operator=(const TTextBuilder&) = delete;

    void Add(const TToken& t)
    {
        if (!FOut || FSize > Limit)
            return;
        const TSpacing spacing = SpacingOf(t);
        const size_t n = t.Text.size();
        const bool blank = FSize != 0 && ((spacing.Before | (FAfter & (spacing.Word ? 3 : 1))) != 0);
        FAfter = spacing.After;
        if (FHeld + n + 2 > sizeof FBuf) {
            Spill(t, blank);
            return;
        }
        char* w = FBuf + FHeld;
        *w = ' ';
        w += blank;
        *w = '&';
        w += t.Escaped;
        std::memcpy(w, t.Text.data(), n);
        const size_t added = static_cast<size_t>(w - (FBuf + FHeld)) + n;
        FHeld += added;
        FSize += added;
    }

private:
    // What a token asks of the blanks around it: Before, a blank before it whatever came
    // first; After, bit 1 a blank before whatever follows, bit 2 one before a word.
    struct TSpacing {
        uint8_t Before, After;
        bool Word;
    };
    static TSpacing SpacingOf(const TToken& t)
    {
        if (t.Type != TTokenType::Symbol)
            return {0, static_cast<uint8_t>(t.Type == TTokenType::End ? 0 : 2), t.Type != TTokenType::End};
        if (t.Text.size() == 1) {
            switch (t.Text[0]) {
            case '=': return {1, 1, false};
            case ',':
            case ';':
            case ':': return {0, 1, false};
            case ')':
            case ']': return {0, 2, false};
            default: return {0, 0, false};
            }
        }
        return t.Text == ":=" ? TSpacing{1, 1, false} : TSpacing{0, 0, false};
    }
    void Flush()
    {
        if (FHeld != 0)
            FOut->append(FBuf, FHeld);
        FHeld = 0;
    }
    void Spill(const TToken& t, bool blank); // a token too long for FBuf

    static constexpr size_t Limit = 512; // no token is added once the text is longer
    std::string* FOut;
    size_t FSize;         // the text's size, what waits in FBuf counted
    size_t FHeld = 0;     // bytes of FBuf in use
    uint8_t FAfter = 0;   // the last token's TSpacing::After
    char FBuf[Limit + 64];
};

} // namespace tagindex::scan
