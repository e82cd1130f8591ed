// The tags file: what goes in it and how it is written, in the forms editors read:
// universal-ctags' extended format, the Exuberant form of it, Emacs' TAGS file and
// universal-ctags' JSON lines.
#pragma once

#include "index/scan/Declarations.h"
#include "index/scan/UnitText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tagindex {

enum class TOutputFormat { UCtags, ECtags, Etags, Json };
enum class TExcmd { Number, Pattern, Combine };
enum class TSortOrder { Unsorted = 0, Sorted = 1, FoldCase = 2 };

// The extension fields, each with universal-ctags' letter and name.
enum TField : uint32_t {
    fdKind = 1u << 0,        // k: the kind's letter
    fdKindLong = 1u << 1,    // K: the kind's name in place of its letter
    fdKindKey = 1u << 2,     // z: "kind:" before the kind
    fdLine = 1u << 3,        // n
    fdLanguage = 1u << 4,    // l
    fdScope = 1u << 5,       // s: "class:TShape", "enum:TShapeKind"
    fdScopeKey = 1u << 6,    // Z: "scope:" before the scope
    fdTypeRef = 1u << 7,     // t: "typeref:typename:Integer"
    fdInherits = 1u << 8,    // i
    fdAccess = 1u << 9,      // a: the class section
    fdImplementation = 1u << 10, // m: "implementation:body" on a routine's body
    fdSignature = 1u << 11,  // S
    fdEnd = 1u << 12,        // e
    fdFileScope = 1u << 13,  // f: "file:" on what the implementation part declares
};
constexpr uint32_t DefaultFields = fdKind | fdScope | fdAccess | fdImplementation | fdFileScope;
constexpr uint32_t AllKinds = (1u << KindCount) - 1;

struct TTagsOptions {
    TOutputFormat Format = TOutputFormat::UCtags;
    int FileFormat = 2;                     // 1: no extension fields
    TExcmd Excmd = TExcmd::Number;         // exact among identical lines (a pattern finds the first)
    // Pascal names know no case: a file sorted with case folded is one that Vim with
    // tagcase=ignore and readtags -i search by halves (sorted by bytes, they read it all).
    TSortOrder Sort = TSortOrder::FoldCase;
    uint32_t Fields = DefaultFields;
    uint32_t Kinds = AllKinds;              // bit n: TDeclKind n is tagged
    bool Qualified = false;                 // also "TShape.Paint" for each member and body
    bool Pseudo = true;                     // the "!_TAG_" lines (JSON: the ptag objects)
    int PatternLengthLimit = 96;            // 0: whole lines
    std::string Cwd;                        // for !_TAG_PROC_CWD, ending with "/"
};

// The option values of universal-ctags: "+n-a", "nksS", "*", "{line}{end}" and, for the
// kinds, the letters or "{name}"s of Kinds(). Raise platform::Exception with the reason
// when a letter or name is unknown.
void ApplyFieldsOption(std::string_view value, uint32_t& fields);
void ApplyKindsOption(std::string_view value, uint32_t& kinds);
void ApplyExtrasOption(std::string_view value, TTagsOptions& options);

// to = std::move(from) with from's memory taken along, as a move construction takes it:
// std::pmr's move assignment would copy the elements into to's memory (the heap, for a
// container made empty), and the scan's results, in its arena, are moved into place.
template <class T> T& MoveWithMemory(T& to, T&& from) noexcept
{
    if (&to != &from) {
        std::destroy_at(&to);
        std::construct_at(&to, std::move(from));
    }
    return to;
}

// One input's entries, formatted for the output: Text holds the lines (each ended by
// LF), Entries where each line and its tag name stand. Both are on the heap, or in the
// memory FormatTags was given (the scan's arena, index/tags/TextArena.h); a copy is on
// the heap.
struct TFileTags {
    struct TEntry {
        uint32_t At, Size;         // the line, without its LF
        uint32_t NameAt, NameSize; // the name within Text
    };
    std::pmr::string Text;
    std::pmr::vector<TEntry> Entries;

    TFileTags() = default;
    TFileTags(std::pmr::string text, std::pmr::vector<TEntry> entries)
        : Text(std::move(text)), Entries(std::move(entries))
    {
    }
    TFileTags(const TFileTags&) = default;
    TFileTags(TFileTags&&) noexcept = default;
    TFileTags& operator=(const TFileTags&) = default;
    TFileTags& operator=(TFileTags&& other) noexcept { return MoveWithMemory(*this, std::move(other)); }

    std::string_view Line(const TEntry& e) const { return std::string_view(Text).substr(e.At, e.Size); }
    std::string_view Name(const TEntry& e) const { return std::string_view(Text).substr(e.NameAt, e.NameSize); }
    void Add(std::string_view line, size_t nameOffsetInLine, size_t nameSize);
};

// An input's name as universal-ctags' own form writes it in a line's file field: a
// backslash doubled, TAB, CR, LF and the other control bytes escaped (\t \r \n \a \b
// \v \f, else \xHH). InputNameEscapes tells whether name holds any such byte;
// UnescapedInputName gives the name back.
bool InputNameEscapes(std::string_view name);
std::string EscapedInputName(std::string_view name);
std::string UnescapedInputName(std::string_view field);

// The entries of one unit's declarations, in text order; shownName is the input's name
// as the tags file gives it. Their memory comes from memory, or the heap when none is
// given.
TFileTags FormatTags(std::span<const TDeclaration> declarations, const TUnitText& unit,
                     const std::string& shownName, const TTagsOptions& options,
                     std::pmr::memory_resource* memory = nullptr);
// The texts of the declarations FormatTags shows with these options: a scan for them
// may leave the others out.
TScanTexts TextsShown(const TTagsOptions& options);

// Where a tags file's input stood when it was read, so an update can tell it unchanged.
struct TInputStamp {
    std::string ShownName;
    long long Index = 0; // its place among the inputs
    long long Size = 0;
    long long ModifiedNs = 0;
};

using TWriteSink = std::function<void(std::string_view bytes)>;

// The whole output: the pseudo tags (with the stamps and the options' fingerprint
// when given) and every entry, sorted as options say (Emacs' form: one section per
// input, in input order). files[i] is the input whose name is shownNames[i].
// threads > 1 sorts on that many threads; the bytes are the same.
void WriteTags(const std::vector<TFileTags>& files, const std::vector<std::string>& shownNames,
               const std::vector<TInputStamp>& stamps, const std::string& fingerprint,
               const TTagsOptions& options, unsigned threads, const TWriteSink& sink);
// The same with the sort keys of files made already (TagsOrder.h), as the scan makes
// them; they are used up.
struct TSortKey;
// One file's sort keys, on the heap or in the memory SortKeysOf was given, which a move
// takes along, as it does TFileTags'.
struct TSortKeys : std::pmr::vector<TSortKey> {
    using std::pmr::vector<TSortKey>::vector;
    TSortKeys() = default;
    TSortKeys(const TSortKeys&) = default;
    TSortKeys(TSortKeys&&) noexcept = default;
    TSortKeys& operator=(const TSortKeys&) = default;
    TSortKeys& operator=(TSortKeys&& other) noexcept;
    // Memory and all: std::pmr's swap of two containers in different memory is undefined.
    void swap(TSortKeys& other) noexcept;
};
void WriteTags(const std::vector<TFileTags>& files, std::vector<TSortKeys>& keys,
               const std::vector<std::string>& shownNames, const std::vector<TInputStamp>& stamps,
               const std::string& fingerprint, const TTagsOptions& options, unsigned threads, const TWriteSink& sink);

// What entries depend on besides the inputs: equal fingerprints, equal entries.
std::string OptionsFingerprint(const TTagsOptions& options);

} // namespace tagindex
