// The entries of one unit, formatted for the chosen output.
#include "index/tags/Tags.h"

#include "platform/Exceptions.h"
#include "platform/TextAppend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace tagindex {

namespace {

// An option can name a field by Letter or by Name; either way it ends up as Bit, set or cleared in
// the Fields mask that TagsLine and JsonLine test.
struct TFieldName {
    char Letter;
    const char* Name;
    uint32_t Bit;
};
// ApplyFieldsOption takes the first row that matches. Letters are case-sensitive: 's' is the scope
// and 'S' the signature. Where rows share a name, only the plain one answers to it, so {kind}
// means 'k' and {scope} means 's'; the others change how a value is shown and are reached by
// letter alone.
constexpr TFieldName FieldNames[] = {
    {'k', "kind", fdKind},         {'K', "kind", fdKindLong},       {'z', "kind", fdKindKey},
    {'n', "line", fdLine},         {'l', "language", fdLanguage},   {'s', "scope", fdScope},
    {'Z', "scope", fdScopeKey},    {'t', "typeref", fdTypeRef},     {'i', "inherits", fdInherits},
    {'a', "access", fdAccess},     {'m', "implementation", fdImplementation},
    {'S', "signature", fdSignature}, {'e', "end", fdEnd},          {'f', "file", fdFileScope},
};
// Always there, so naming them changes nothing.
constexpr std::string_view FixedFields = "NFP";

// "+a-b", "ab", "*": calls set(letter or {name}, on) for each; a value without a sign
// first calls reset().
template <class TSet, class TReset> void ParseFlags(std::string_view value, TSet set, TReset reset)
{
    // Flags switch on until a sign says otherwise. Only the first character decides on reset:
    // "nK-k" starts from nothing, sets n and K, then clears k, while "+n" adds to what was there.
    // An empty value resets and sets nothing.
    bool on = true;
    if (value.empty() || (value[0] != '+' && value[0] != '-'))
        reset();
    // A sign holds until the next one, so "+ab-cd" switches a and b on, c and d off.
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+' || c == '-') {
            on = c == '+';
        } else if (c == '{') {
            // For "{line}" at i = 0, close is 5 and the name is the 4 characters from 1. Moving i
            // to close lets the loop go on after the brace. When no brace closes, the flags before
            // this one have already been passed to set.
            const size_t close = value.find('}', i);
            if (close == std::string_view::npos)
                throw platform::Exception("Unbalanced braces in \"" + std::string(value) + "\"");
            set(0, value.substr(i + 1, close - i - 1), on);
            i = close;
        } else {
            set(c, std::string_view(), on);
        }
    }
}

// A line written into memory sized for it beforehand: the tags line is the text most
// written, and a string's append checks its room at every piece.
class TLineWriter {
public:
    // Nothing here checks for room, so the caller's bound must count each piece it writes; a new
    // piece in a line needs its size added there too.
    explicit TLineWriter(char* at) : FStart(at), FEnd(at) {}
    void Put(char c) { *FEnd++ = c; }
    void Put(std::string_view s)
    {
        std::memcpy(FEnd, s.data(), s.size());
        FEnd += s.size();
    }
    void Number(long long n) { FEnd = platform::PutNumber(FEnd, n); }
    // A field value as universal-ctags writes it: a backslash and a TAB escaped, at most
    // twice its size.
    void Escaped(std::string_view value)
    {
        for (const char c : value) {
            // TAB, LF and CR all lie at or below '\r', so one comparison sends them to the slower
            // branches. The cast keeps UTF-8 bytes from 0x80 up from comparing as negative. In the
            // last branch a line break becomes a space, since an entry must stay on one line.
            if (static_cast<unsigned char>(c) > '\r' && c != '\\') { // most bytes, kept as they are
                *FEnd++ = c;
            } else if (c == '\\' || c == '\t') {
                *FEnd++ = '\\';
                *FEnd++ = c == '\t' ? 't' : '\\';
            } else {
                *FEnd++ = c == '\n' || c == '\r' ? ' ' : c;
            }
        }
    }
    // The search pattern for line, as universal-ctags writes it: "/^...$/", "\" and "/"
    // escaped, a trailing "$" escaped, cut at the length limit (then without "$"), never
    // inside a UTF-8 sequence; at most PatternSize(line).
    void Pattern(std::string_view line, int limit)
    {
        // Remembered because it decides two things below: whether a last "$" is escaped and
        // whether the closing "$" is written. A limit of 0 or less means no cut.
        bool cut = false;
        if (limit > 0 && line.size() > static_cast<size_t>(limit)) {
            size_t n = static_cast<size_t>(limit);
            // line[n] is the first byte to be dropped; while it is a continuation byte (10xxxxxx),
            // the cut would split a character. With limit 5 and "abcd" followed by a two-byte
            // character, line[5] is a continuation byte, so n falls to 4 and the whole character
            // goes. The index is valid because the line is longer than the limit.
            while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80)
                --n;
            line = line.substr(0, n);
            cut = true;
        }
        Put("/^");
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // An unescaped "/" would end the pattern early. A "$" inside the line stands for
            // itself and is left alone; at the end of an uncut line it is escaped to tell it from
            // the anchor that follows: "a$" gives "/^a\$$/".
            if (c == '\\' || c == '/' || (c == '$' && i + 1 == line.size() && !cut))
                *FEnd++ = '\\';
            *FEnd++ = c;
        }
        if (!cut)
            *FEnd++ = '$';
        *FEnd++ = '/';
    }
    // Twice the line in case every byte is escaped, and 4 for "/^", "$" and "/". For "a/b" that
    // allows 10 bytes, of which "/^a\/b$/" uses 8.
    static size_t PatternSize(std::string_view line) { return 2 * line.size() + 4; }
    size_t Size() const { return static_cast<size_t>(FEnd - FStart); }

    // What a caller's bound must allow for each call of Number.
    static constexpr size_t MaxNumber = platform::MaxNumberSize;

private:
    char* FStart;
    char* FEnd;
};

// Appends to s what write writes, at most bound bytes: written first into memory of
// the thread's, which grows to the longest line and is never filled in advance.
template <class TWrite> void AppendWritten(std::string& s, size_t bound, TWrite write)
{
    // The write callback must stay within bound, as the writer does not check it. What the room
    // still holds from earlier lines does no harm: only the bytes counted by Size are appended to
    // s.
    thread_local std::string room;
    // At least doubling keeps slowly lengthening lines from resizing it each time: from 100 bytes,
    // a bound of 150 gives 200, and a bound of 500 gives 500.
    if (room.size() < bound)
        room.resize(std::max(bound, 2 * room.size()));
    TLineWriter w(room.data());
    write(w);
    s.append(room.data(), w.Size());
}

// Decides whether Add writes a second, qualified entry. A parent of a kind not listed, or one
// without a name, gives none.
bool HasTypeParent(const TDeclaration& d)
{
    switch (d.ParentKind) {
    case TDeclKind::Class:
    case TDeclKind::Record:
    case TDeclKind::Object:
    case TDeclKind::Interface:
    case TDeclKind::Helper:
    case TDeclKind::Enum: return !d.Parent.empty();
    default: return false;
    }
}

// Drops the spaces so that a list such as "TBase, IFoo" is written "TBase,IFoo". The result is
// never longer than text, which TagsLine relies on when it takes its bound from d.Inherits itself.
std::string Inherits(std::string_view text)
{
    std::string r;
    for (const char c : text)
        if (c != ' ')
            r += c;
    return r;
}

// The kinds' and sections' names with their sizes, found once: a line takes up to
// three of them.
struct TNames {
    // Counts on Automated being the last section: one declared after it would index past the end
    // of Section.
    static constexpr int SectionCount = static_cast<int>(TSection::Automated) + 1;
    std::string_view Kind[KindCount];
    std::string_view Section[SectionCount];
    TNames()
    {
        // The arrays are indexed by the enumerators' values, and they hold views, so the names
        // behind them must live as long as Names does.
        for (int i = 0; i < KindCount; ++i)
            Kind[i] = KindInfo(static_cast<TDeclKind>(i)).Name;
        for (int i = 0; i < SectionCount; ++i)
            Section[i] = SectionName(static_cast<TSection>(i));
    }
    std::string_view Of(TDeclKind kind) const { return Kind[static_cast<int>(kind)]; }
    std::string_view Of(TSection section) const { return Section[static_cast<int>(section)]; }
};
// Filled before any scan starts and constant afterwards, so the scanning threads read it without a
// lock.
const TNames Names;

// A unit's entries as they are written, before they are copied to where they are kept.
struct TDraft {
    // Entries refer to Text by offset, not by pointer, so they stay right when Text grows and when
    // FormatTags copies both elsewhere.
    std::string Text;
    std::vector<TFileTags::TEntry> Entries;
};

// Made for one unit in FormatTags. It keeps references to the unit, the name and the options,
// which must outlive it. It should not be copied: FFileField may point at its own FEscapedFile,
// and a copy would go on pointing into the first object.
class TFormatter {
public:
    TFormatter(const TUnitText& unit, const std::string& shownName, const TTagsOptions& options)
        : FUnit(unit), FFile(shownName), FOptions(options)
    {
        // In this format a TAB or line break in a file name would be taken for the end of a field
        // or an entry, so the escaped form is made once here for all lines of the unit. The other
        // formats use the name as given, and JSON applies its own string escaping.
        if (options.Format == TOutputFormat::UCtags && InputNameEscapes(shownName)) {
            FEscapedFile = EscapedInputName(shownName);
            FFileField = &FEscapedFile;
        }
    }

    // Gives one entry, or two when qualified names are asked for: a method Bar of class TFoo is
    // entered as "Bar" and again as "TFoo.Bar", both with the same address. The kinds wanted have
    // been filtered by FormatTags before this.
    void Add(const TDeclaration& d, TDraft& out)
    {
        const bool json = FOptions.Format == TOutputFormat::Json;
        const bool etags = FOptions.Format == TOutputFormat::Etags;
        Entry(d, d.Name, out, json, etags);
        if (FOptions.Qualified && HasTypeParent(d))
            Entry(d, d.Parent + "." + d.Name, out, json, etags);
    }

private:
    // Each line is written in place at the end of out.Text: no copy of it is made.
    void Entry(const TDeclaration& d, const std::string& name, TDraft& out, bool json, bool etags)
    {
        // The line writers append to FLine and measure from FAt, so both must be set before one of
        // them is called. They return where the name begins within the line; in a tags line that
        // is 0.
        FLine = &out.Text;
        FAt = out.Text.size();
        size_t nameAt = 0;
        if (etags)
            nameAt = EtagsLine(d, name);
        else if (json)
            nameAt = JsonLine(d, name);
        else
            TagsLine(d, name);
        // Offsets are 32 bits wide, so the text of one unit has to stay below 4 GiB.
        const auto at = static_cast<uint32_t>(FAt);
        // The name's place is stored from the start of the text, not of the line: a JSON line
        // starting at 100 has its name at 26 within it, stored as 126. The size is taken before
        // the line feed is added, so it does not count it.
        out.Entries.push_back({at, static_cast<uint32_t>(out.Text.size() - FAt), at + static_cast<uint32_t>(nameAt),
                               static_cast<uint32_t>(name.size())});
        out.Text += '\n';
    }

    void Address(const TDeclaration& d, TLineWriter& w)
    {
        if (FOptions.Excmd != TExcmd::Pattern)
            w.Number(d.Line);
        if (FOptions.Excmd == TExcmd::Combine)
            w.Put(';');
        if (FOptions.Excmd != TExcmd::Number)
            w.Pattern(FUnit.Line(d.Line), FOptions.PatternLengthLimit);
    }

    void TagsLine(const TDeclaration& d, const std::string& name)
    {
        const std::string_view kindName = Names.Of(d.Kind), parentKind = Names.Of(d.ParentKind),
                               section = Names.Of(d.Section);
        // Every piece below within its bound: the fixed texts (119 bytes) and three
        // numbers in the first term, each value escaped at most twice its size.
        const size_t bound =
            119 + 3 * TLineWriter::MaxNumber + name.size() + FFileField->size() + kindName.size() + parentKind.size() +
            section.size() + (FOptions.Excmd != TExcmd::Number ? TLineWriter::PatternSize(FUnit.Line(d.Line)) : 0) +
            2 * (d.Parent.size() + d.TypeRef.size() + d.Inherits.size() + d.Signature.size());
        // The pieces written here and the bound above must change together: a longer fixed text,
        // another number or another value needs its share there.
        AppendWritten(*FLine, bound, [&](TLineWriter& w) {
            w.Put(name);
            w.Put('\t');
            w.Put(*FFileField);
            w.Put('\t');
            Address(d, w);
            // The first file format ends at the address and has no extension fields.
            if (FOptions.FileFormat < 2)
                return;
            // Begins the extension fields: to vi the quote starts a comment, so an editor that
            // does not know them passes over the rest.
            w.Put(";\"");
            const uint32_t f = FOptions.Fields;
            // 'k' alone gives the kind's letter; 'K' gives its full name and wins when both are
            // set. 'z' only adds the "kind:" prefix, and by itself shows nothing.
            if (f & (fdKind | fdKindLong)) {
                w.Put((f & fdKindKey) ? "\tkind:" : "\t");
                if (f & fdKindLong)
                    w.Put(kindName);
                else
                    w.Put(KindInfo(d.Kind).Letter);
            }
            if (f & fdLine) {
                w.Put("\tline:");
                w.Number(d.Line);
            }
            if (f & fdLanguage)
                w.Put("\tlanguage:Pascal");
            // Without 'Z' the parent's kind serves as the key, as in kind:parent; with it,
            // "scope:" comes before that. A declaration without a parent has no such field.
            if ((f & fdScope) && !d.Parent.empty()) {
                w.Put((f & fdScopeKey) ? "\tscope:" : "\t");
                w.Put(parentKind);
                w.Put(':');
                w.Escaped(d.Parent);
            }
            if ((f & fdTypeRef) && !d.TypeRef.empty()) {
                w.Put("\ttyperef:typename:");
                w.Escaped(d.TypeRef);
            }
            if ((f & fdInherits) && !d.Inherits.empty()) {
                w.Put("\tinherits:");
                w.Escaped(Inherits(d.Inherits));
            }
            if ((f & fdAccess) && d.Section != TSection::None) {
                w.Put("\taccess:");
                w.Put(section);
            }
            if ((f & fdImplementation) && d.IsBody)
                w.Put("\timplementation:body");
            if ((f & fdSignature) && !d.Signature.empty()) {
                w.Put("\tsignature:");
                w.Escaped(d.Signature);
            }
            if ((f & fdEnd) && d.EndLine > 0) {
                w.Put("\tend:");
                w.Number(d.EndLine);
            }
            // Marks what is declared in the implementation part and so is not visible to other
            // units. Bodies are left out, since a body there may belong to something the interface
            // part declares.
            if ((f & fdFileScope) && d.Part == TUnitPart::Implementation && !d.IsBody)
                w.Put("\tfile:");
        });
    }

    size_t JsonLine(const TDeclaration& d, const std::string& name)
    {
        const uint32_t f = FOptions.Fields;
        *FLine += "{\"_type\": \"tag\", \"name\": ";
        // One past the current end, to step over the quote that opens the string: the text before
        // it is 25 bytes long, so the name begins at 26.
        const size_t nameAt = FLine->size() - FAt + 1;
        platform::AppendJsonString(*FLine, name);
        *FLine += ", \"path\": ";
        platform::AppendJsonString(*FLine, FFile);
        // With numbers only, the line takes the pattern's place. In the other modes there is
        // always a pattern, and the line is added further down if its field is on; the test there
        // keeps "line" from appearing twice.
        if (FOptions.Excmd == TExcmd::Number) {
            *FLine += ", \"line\": ";
            platform::AppendNumber(*FLine, d.Line);
        } else {
            // A member rather than a local, so its memory is kept from entry to entry. The pattern
            // is built whole first and then escaped again as a JSON string, so each backslash in
            // it comes out doubled.
            std::string& pattern = FPattern;
            pattern.clear();
            const std::string_view line = FUnit.Line(d.Line);
            AppendWritten(pattern, TLineWriter::PatternSize(line),
                          [&](TLineWriter& w) { w.Pattern(line, FOptions.PatternLengthLimit); });
            *FLine += ", \"pattern\": ";
            platform::AppendJsonString(*FLine, pattern);
        }
        if ((f & fdFileScope) && d.Part == TUnitPart::Implementation && !d.IsBody)
            *FLine += ", \"file\": true";
        if (f & fdLanguage)
            *FLine += ", \"language\": \"Pascal\"";
        if ((f & fdLine) && FOptions.Excmd != TExcmd::Number) {
            *FLine += ", \"line\": ";
            platform::AppendNumber(*FLine, d.Line);
        }
        if ((f & fdTypeRef) && !d.TypeRef.empty()) {
            *FLine += ", \"typeref\": ";
            platform::AppendJsonString(*FLine, "typename:" + d.TypeRef);
        }
        if (f & (fdKind | fdKindLong)) {
            *FLine += ", \"kind\": \"";
            *FLine += KindInfo(d.Kind).Name; // universal-ctags' JSON always names the kind
            *FLine += '"';
        }
        if ((f & fdSignature) && !d.Signature.empty()) {
            *FLine += ", \"signature\": ";
            platform::AppendJsonString(*FLine, d.Signature);
        }
        if ((f & fdAccess) && d.Section != TSection::None) {
            *FLine += ", \"access\": \"";
            *FLine += SectionName(d.Section);
            *FLine += '"';
        }
        if ((f & fdImplementation) && d.IsBody)
            *FLine += ", \"implementation\": \"body\"";
        if ((f & fdInherits) && !d.Inherits.empty()) {
            *FLine += ", \"inherits\": ";
            platform::AppendJsonString(*FLine, Inherits(d.Inherits));
        }
        if ((f & fdScope) && !d.Parent.empty()) {
            *FLine += ", \"scope\": ";
            platform::AppendJsonString(*FLine, d.Parent);
            *FLine += ", \"scopeKind\": \"";
            *FLine += KindInfo(d.ParentKind).Name;
            *FLine += '"';
        }
        if ((f & fdEnd) && d.EndLine > 0) {
            *FLine += ", \"end\": ";
            platform::AppendNumber(*FLine, d.EndLine);
        }
        *FLine += '}';
        return nameAt;
    }

    // "text up to the name<DEL>name<SOH>line,offset", the offset of the line's start in
    // the file as stored, every byte of each CR LF counted: Emacs looks for the text at
    // that byte first, and only then searches around it (where a longer name that
    // begins with this one may stand first).
    size_t EtagsLine(const TDeclaration& d, const std::string& name)
    {
        const std::string_view line = FUnit.Line(d.Line);
        // Column counts from 1. In "  procedure Foo;" the name is at column 13, so upTo is 12 + 3
        // = 15 and the text kept is "  procedure Foo". The size is that of d.Name, not name,
        // because a qualified name does not stand in the source line.
        size_t upTo = static_cast<size_t>(d.Column - 1) + d.Name.size();
        // A name reaching past the line's end takes the whole line instead.
        if (upTo > line.size())
            upTo = line.size();
        FLine->append(line.substr(0, upTo));
        *FLine += '\x7f';
        const size_t nameAt = FLine->size() - FAt;
        *FLine += name;
        *FLine += '\x01';
        platform::AppendNumber(*FLine, d.Line);
        *FLine += ',';
        // The offset is looked up only for a line the unit has; for any other, 0 is written.
        // TTagsRun::Scan asks for file offsets at loading only when this format is chosen.
        platform::AppendNumber(*FLine, d.Line >= 1 && d.Line <= FUnit.LineCount()
                                ? static_cast<long long>(FUnit.FileOffset(d.Line))
                                : 0);
        return nameAt;
    }

    const TUnitText& FUnit;
    const std::string& FFile;
    // Starts as the name itself; the constructor redirects it to FEscapedFile when the name needs
    // escaping.
    const std::string* FFileField = &FFile; // FFile as the tags line's file field holds it
    std::string FEscapedFile;
    const TTagsOptions& FOptions;
    std::string* FLine = nullptr; // the entries' text, the line being written at its end
    size_t FAt = 0;               // where that line starts
    std::string FPattern;
};

} // namespace

// Must pick out the same bytes as EscapedInputName changes, since it decides whether that is
// called at all. The cast keeps UTF-8 bytes from passing for control characters.
bool InputNameEscapes(std::string_view name)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f)
            return true;
    return false;
}

// Control characters with a C escape get it, the others and DEL get \x and two hex digits, and
// UTF-8 bytes stay as they are. UnescapedInputName must be able to read back whatever is written
// here.
std::string EscapedInputName(std::string_view name)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(name.size() + 8);
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const char* named = nullptr;
        switch (c) {
        case '\\': named = "\\\\"; break;
        case '\t': named = "\\t"; break;
        case '\r': named = "\\r"; break;
        case '\n': named = "\\n"; break;
        case '\a': named = "\\a"; break;
        case '\b': named = "\\b"; break;
        case '\v': named = "\\v"; break;
        case '\f': named = "\\f"; break;
        default: break;
        }
        if (named) {
            s += named;
        } else if (u < 0x20 || u == 0x7f) {
            // The high four bits, then the low four: 0x1B is written \x1B and DEL \x7F.
            const char escape[] = {'\\', 'x', Hex[u >> 4], Hex[u & 15]};
            s.append(escape, sizeof escape);
        } else {
            s += c;
        }
    }
    return s;
}

// Turns the escapes of EscapedInputName back into bytes. Malformed input is not refused: what
// cannot be read as an escape is mostly kept as text.
std::string UnescapedInputName(std::string_view field)
{
    std::string s;
    s.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (field[i] != '\\' || i + 1 == field.size()) {
            s += field[i];
            continue;
        }
        const char c = field[++i];
        switch (c) {
        case 't': s += '\t'; break;
        case 'r': s += '\r'; break;
        case 'n': s += '\n'; break;
        case 'a': s += '\a'; break;
        case 'b': s += '\b'; break;
        case 'v': s += '\v'; break;
        case 'f': s += '\f'; break;
        case 'x':
            // i is at the 'x', so both digits must still lie inside the field. "\x1B" gives 1 * 16
            // + 11 = 27, and i moves past the digits. With fewer than two digits, "\x" is put back
            // and the loop copies what follows.
            if (i + 2 < field.size() && platform::HexDigit(field[i + 1]) >= 0 && platform::HexDigit(field[i + 2]) >= 0) {
                s += static_cast<char>(platform::HexDigit(field[i + 1]) * 16 + platform::HexDigit(field[i + 2]));
                i += 2;
                break;
            }
            s += "\\x";
            break;
        default: s += c; // "\\" and what no writer of the form escapes
        }
    }
    return s;
}

// Appends a finished line in the layout that TFormatter::Entry produces: the line feed is added
// here and not counted in the size, and the name's offset, given within the line, is stored from
// the start of Text. A line added at 200 with its name at 26 records 226.
void TFileTags::Add(std::string_view line, size_t nameOffsetInLine, size_t nameSize)
{
    const auto at = static_cast<uint32_t>(Text.size());
    Text.append(line);
    Text += '\n';
    Entries.push_back({at, static_cast<uint32_t>(line.size()), at + static_cast<uint32_t>(nameOffsetInLine),
                       static_cast<uint32_t>(nameSize)});
}

void ApplyFieldsOption(std::string_view value, uint32_t& fields)
{
    if (value == "*") {
        // Everything but the three bits that only change the presentation, so kinds come as
        // letters and without a key. This holds for "*" as the whole value; "+*" goes to
        // ParseFlags and is refused as an unknown letter.
        fields = ~0u & ~fdKindLong & ~fdScopeKey & ~fdKindKey;
        return;
    }
    ParseFlags(
        value,
        [&](char letter, std::string_view name, bool on) {
            // Accepted and ignored, with or without a minus, as are the three names below: these
            // fields cannot be switched off.
            if (letter != 0 && FixedFields.find(letter) != std::string_view::npos)
                return;
            if (letter == 0 && (name == "name" || name == "input" || name == "pattern"))
                return;
            for (const auto& fn : FieldNames) {
                if ((letter != 0 && fn.Letter == letter) || (letter == 0 && name == fn.Name && fn.Bit != fdKindLong &&
                                                              fn.Bit != fdKindKey && fn.Bit != fdScopeKey)) {
                    fields = on ? fields | fn.Bit : fields & ~fn.Bit;
                    return;
                }
            }
            throw platform::Exception(letter != 0 ? std::string("Unknown field letter '") + letter + "'"
                                                  : "Unknown field name \"" + std::string(name) + "\"");
        },
        [&] { fields = 0; });
}

void ApplyKindsOption(std::string_view value, uint32_t& kinds)
{
    if (value == "*") {
        kinds = AllKinds;
        return;
    }
    ParseFlags(
        value,
        [&](char letter, std::string_view name, bool on) {
            TDeclKind kind;
            // Unlike in the fields option, the star also works among other flags: "-*+c" clears
            // every kind and then adds the one whose letter is c.
            if (letter == '*') {
                kinds = on ? AllKinds : 0;
                return;
            }
            if (!(letter != 0 ? KindByLetter(letter, kind) : KindByName(name, kind)))
                throw platform::Exception(letter != 0 ? std::string("Unknown kind letter '") + letter + "' for Pascal"
                                                      : "Unknown kind name \"" + std::string(name) + "\" for Pascal");
            // The same bit FormatTags tests for each declaration; one 32-bit mask has room for
            // kinds numbered 0 to 31.
            const uint32_t bit = 1u << static_cast<int>(kind);
            kinds = on ? kinds | bit : kinds & ~bit;
        },
        [&] { kinds = 0; });
}

void ApplyExtrasOption(std::string_view value, TTagsOptions& options)
{
    ParseFlags(
        value,
        [&](char letter, std::string_view name, bool on) {
            // A value without a sign clears both extras first, so "q" switches pseudo tags off
            // while "+q" leaves them as they were.
            if (letter == 'q' || name == "qualified")
                options.Qualified = on;
            else if (letter == 'p' || name == "pseudo")
                options.Pseudo = on;
            else if (letter == 'F' || name == "fileScope" || letter == '*')
                ; // what the implementation part declares is always tagged
            else
                throw platform::Exception(letter != 0 ? std::string("Unsupported extra '") + letter + "'"
                                                      : "Unsupported extra \"" + std::string(name) + "\"");
            // The star was let through above with the file-scope extra; here it sets both options,
            // or clears both after a minus.
            if (letter == '*')
                options.Qualified = options.Pseudo = on;
        },
        [&] { options.Qualified = false; options.Pseudo = false; });
}

TFileTags FormatTags(std::span<const TDeclaration> declarations, const TUnitText& unit,
                     const std::string& shownName, const TTagsOptions& options, std::pmr::memory_resource* memory)
{
    // The lines are written into the thread's own text, which grows to the largest
    // unit's and stays, and the unit's text is then copied once at its size: growing
    // each unit's text step by step would copy it and touch fresh memory each time.
    thread_local TDraft draft;
    // clear keeps the capacity, which is the point of the draft being thread_local; without it the
    // last unit's entries would come out again with this one's.
    draft.Text.clear();
    draft.Entries.clear();
    TFormatter formatter(unit, shownName, options);
    for (const auto& d : declarations)
        if (options.Kinds & (1u << static_cast<int>(d.Kind)))
            formatter.Add(d, draft);
    // The result's memory comes from here, so a resource passed in must outlive the result.
    // TTagsRun::Scan passes one arena from all its threads, so it must also bear concurrent
    // allocation.
    const std::pmr::polymorphic_allocator<char> to(memory ? memory : std::pmr::get_default_resource());
    return TFileTags({draft.Text.data(), draft.Text.size(), to}, {draft.Entries.begin(), draft.Entries.end(), to});
}

// Tells the scan which texts to produce. A text left out here is empty in the declarations, so a
// field that starts to show another such text needs its flag set here as well.
TScanTexts TextsShown(const TTagsOptions& options)
{
    TScanTexts texts;
    texts.Signature = (options.Fields & fdSignature) != 0;
    texts.TypeRef = (options.Fields & fdTypeRef) != 0;
    texts.Inherits = (options.Fields & fdInherits) != 0;
    return texts;
}

// Stands for everything that shapes an entry's text, so that entries made under other options can
// be told apart in an old file. A new option that changes the output belongs in the list.
// Enumerators go in by value, so renumbering them changes what an existing fingerprint means.
std::string OptionsFingerprint(const TTagsOptions& o)
{
    std::string s = "v1"; // the scanner's rules: a change of them makes every old entry stale
    for (const long long n : {static_cast<long long>(o.Format), static_cast<long long>(o.FileFormat),
                              static_cast<long long>(o.Excmd), static_cast<long long>(o.Fields),
                              static_cast<long long>(o.Kinds), static_cast<long long>(o.Qualified),
                              static_cast<long long>(o.PatternLengthLimit), static_cast<long long>(o.Sort)}) {
        // The separator keeps neighbouring numbers apart: 1 and 12 would otherwise read the same
        // as 11 and 2.
        s += '.';
        platform::AppendNumber(s, n);
    }
    return s;
}

} // namespace tagindex
