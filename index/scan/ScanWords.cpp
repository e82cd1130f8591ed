#include "index/scan/ScanWords.h"

#include <array>
#include <vector>

namespace tagindex::scan {

namespace {

constexpr std::array<std::string_view, 62> Reserved = {
    "and",       "array",          "as",        "asm",          "begin",          "case",        "class",
    "const",     "constructor",    "destructor", "dispinterface", "div",          "do",          "downto",
    "else",      "end",            "except",    "exports",      "file",           "finalization", "finally",
    "for",       "function",       "goto",      "if",           "implementation", "in",          "inherited",
    "initialization", "interface", "is",        "label",        "library",        "mod",         "nil",
    "not",       "object",         "of",        "or",           "packed",         "procedure",   "program",
    "property",  "raise",          "record",    "repeat",       "resourcestring", "set",         "shl",
    "shr",       "string",         "then",      "threadvar",    "to",             "try",         "type",
    "unit",      "until",          "uses",      "var",          "while",          "with"};

// The words a routine head's directives begin with. "public" and the other section
// words are left out: in a class they start a section.
constexpr std::array<std::string_view, 52> Directives = {
    "abstract",  "alias",      "assembler",   "cdecl",       "compilerproc", "cppdecl",     "deprecated",
    "dispid",    "dynamic",    "enumerator",  "experimental", "export",      "external",    "far",
    "final",     "forward",    "hardfloat",   "inline",      "internconst",  "internproc",  "interrupt",
    "iocheck",   "local",      "message",     "ms_abi_cdecl", "ms_abi_default", "mwpascal", "near",
    "noinline",  "noreturn",   "nostackframe", "oldfpccall", "overload",     "override",    "pascal",
    "platform",  "register",   "reintroduce", "rtlproc",     "safecall",     "saveregisters", "softfloat",
    "static",    "stdcall",    "syscall",     "sysv_abi_cdecl", "sysv_abi_default", "unimplemented", "varargs",
    "vectorcall", "virtual",   "winapi"};

// A list of words looked up by length and first letter: most identifiers are no word
// of it, and are told so after a look at one short bucket.
class TWordSet {
public:
    template <size_t N> explicit TWordSet(const std::array<std::string_view, N>& words)
    {
        for (const auto w : words)
            FBuckets[Bucket(w.size(), w[0])].push_back(w);
    }
    bool Holds(const TToken& t) const
    {
        const std::string_view text = t.Text;
        if (t.Type != TTokenType::Ident || t.Escaped || text.size() > MaxSize)
            return false;
        // Compared a byte at a time without case, in place: most compares end at the
        // first or second byte, and no lowered copy is made for them.
        for (const std::string_view w : FBuckets[Bucket(text.size(), text[0])]) {
            size_t i = 0;
            while (i < text.size() && platform::LowerChar(text[i]) == w[i])
                ++i;
            if (i == text.size())
                return true;
        }
        return false;
    }

private:
    static constexpr size_t MaxSize = 16;
    static size_t Bucket(size_t size, char first)
    {
        const unsigned char c = static_cast<unsigned char>(first | 0x20); // a letter in small
        return size * 32 + (c & 31);
    }
    std::vector<std::string_view> FBuckets[(MaxSize + 1) * 32];
};

const TWordSet ReservedWords(Reserved);
const TWordSet DirectiveWords(Directives);

} // namespace

bool IsDirective(const TToken& t) { return DirectiveWords.Holds(t); }

bool IsReserved(const TToken& t) { return ReservedWords.Holds(t); }

bool IsRoutineWord(const TToken& t)
{
    return IsWord(t, "procedure") || IsWord(t, "function") || IsWord(t, "constructor") || IsWord(t, "destructor");
}

TDeclKind RoutineKind(const TToken& t)
{
    if (IsWord(t, "function"))
        return TDeclKind::Function;
    if (IsWord(t, "constructor"))
        return TDeclKind::Constructor;
    if (IsWord(t, "destructor"))
        return TDeclKind::Destructor;
    if (IsWord(t, "operator"))
        return TDeclKind::Operator;
    return TDeclKind::Procedure;
}

bool IsSectionWord(const TToken& t)
{
    return IsWord(t, "private") || IsWord(t, "protected") || IsWord(t, "public") || IsWord(t, "published") ||
           IsWord(t, "automated");
}

void TTextBuilder::Spill(const TToken& t, bool blank)
{
    Flush();
    if (blank)
        *FOut += ' ';
    if (t.Escaped)
        *FOut += '&';
    *FOut += t.Text;
    FSize = FOut->size();
}

} // namespace tagindex::scan
