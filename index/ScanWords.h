// The words the declaration scanner asks about, and token text joined for the fields
// of a declaration. Keywords compare without case; an "&" word is never one.
#pragma once

#include "index/Declarations.h"
#include "index/Lexer.h"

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
std::string Lower(std::string_view s);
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
