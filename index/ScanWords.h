// The words the declaration scanner asks about, and token text joined for the fields
// of a declaration. Keywords compare without case; an "&" word is never one.
#pragma once

#include "index/Declarations.h"
#include "index/Lexer.h"

#include <cstdint>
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
inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
struct TFoldedHash {
    size_t operator()(std::string_view s) const
    {
        uint64_t h = 14695981039346656037ull; // FNV-1a
        for (const char c : s)
            h = (h ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
struct TFoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const
    {
        if (a.size() != b.size())
            return false;
        if (a == b) // most often written alike: one compare of the bytes
            return true;
        for (size_t i = 0; i < a.size(); ++i)
            if (FoldCase(a[i]) != FoldCase(b[i]))
                return false;
        return true;
    }
};
bool IsWordToken(const TToken& t);

// Tokens joined as a programmer writes them: a blank after ",", ";" and ":", around
// "=" and ":=", and between two words.
class TTextBuilder {
public:
    explicit TTextBuilder(std::string* out) : FOut(out) {}
    void Add(const TToken& t);

private:
    static constexpr size_t Limit = 512;
    std::string* FOut;
    bool FLastWord = false;
    bool FLastClose = false;
    bool FSpaceNext = false;
};

} // namespace tagindex::scan
