#include "addin/analysis/TagPrsr.h"

#include "platform/Ansi.h"
#include "platform/ByteScan.h"
#include "platform/TextFile.h"

namespace analysis {

namespace {

constexpr size_t NameLimit = 1024;

bool IsVisibilityWord(std::string_view w)
{
    return w == "private" || w == "public" || w == "protected" || w == "published";
}

// The running visibility after a line with first word w, given the one before it.
uint8_t VisibilityAfter(std::string_view w, uint8_t visibility)
{
    if (w == "private")
        return tvPrivate;
    if (w == "public")
        return tvPublic;
    if (w == "protected")
        return tvProtected;
    if (w == "published")
        return tvPublished;
    return visibility;
}

// The kind a start line's first word gives; tkClass for any other word.
uint8_t KindOf(std::string_view w)
{
    if (w == "procedure")
        return tkProcedure;
    if (w == "function")
        return tkFunction;
    if (w == "property")
        return tkProperty;
    if (w == "constructor")
        return tkConstructor;
    if (w == "destructor")
        return tkDestructor;
    return tkClass;
}

bool Holds(std::string_view line, std::string_view part)
{
    return line.find(part) != std::string_view::npos;
}

// Whether the line holds each of "=", "(" and ")". Every line of a unit may ask.
bool HoldsClassLineMarks(std::string_view line)
{
    return platform::bytescan::HoldsEach(line, '=', '(', ')');
}

bool IsStartKeyword(std::string_view w)
{
    return w == "procedure" || w == "function" || w == "property" || w == "constructor" || w == "destructor";
}

// IsDeclarationStart with holdsClass asked only when it decides: most start lines begin
// with a keyword, and most others lack one of the marks.
template <class THolds>
bool StartsDeclaration(std::string_view firstWord, std::string_view line, const THolds& holdsClass)
{
    return IsStartKeyword(firstWord) || (HoldsClassLineMarks(line) && holdsClass());
}

// The first letters of procedure, function, property, constructor, destructor, end,
// begin, private, public, protected, published and var.
struct TInitialTable {
    bool Bits[256] = {};
    TInitialTable()
    {
        for (const char c : std::string_view("pfcdebv"))
            Bits[static_cast<unsigned char>(c)] = true;
    }
};
const TInitialTable KeywordInitials;

} // namespace

std::string_view FirstWord(std::string_view line)
{
    // The word ends at the first space, or before an earlier ";". Most lines a scan
    // asks about are longer than sixteen bytes and their word shorter: one vector step
    // finds its end.
    return line.substr(0, platform::bytescan::FindEither(line.data(), 0, line.size(), ' ', ';'));
}

bool IsDeclarationStart(std::string_view firstWord, std::string_view line, bool holdsClass)
{
    return StartsDeclaration(firstWord, line, [holdsClass] { return holdsClass; });
}

bool IsDeclarationEnd(std::string_view firstWord, std::string_view line)
{
    if (firstWord == "end" || firstWord == "begin" || IsVisibilityWord(firstWord))
        return true;
    if (firstWord == "var" && platform::Trim(line) == "var")
        return true;
    return Holds(line, "record");
}

namespace {

// One scan's state; Line takes the lines in file order.
class TScanner {
public:
    TScanner(const TTagSink& onTag, const TTagSink& onBody) : FOnTag(onTag), FOnBody(onBody) {}

    // holdsClass(): whether the line holds "class", which the reader works out only
    // when asked.
    template <class THolds>
    void Line(std::string_view raw, const THolds& holdsClass)
    {
        ++FLineNo;
        size_t blanks = 0;
        while (blanks < raw.size() && static_cast<unsigned char>(raw[blanks]) <= 32)
            ++blanks;
        const std::string_view line = raw.substr(blanks); // left-trimmed
        if (line.size() < 3)
            return;
        // Every keyword the rules ask for begins with one of a few letters; any other
        // line is judged by its substrings alone, so its first word is not needed.
        const std::string_view w = KeywordInitials.Bits[static_cast<unsigned char>(line[0])]
                                       ? FirstWord(line)
                                       : std::string_view();
        if (StartsDeclaration(w, line, holdsClass)) {
            if (!FTag.Name.empty()) {
                if (FTag.Kind == tkClass)
                    FTag.Visibility = tvNone;
                if (FOpen)
                    FOnTag(FTag); // an open tag with an empty name is dropped
            }
            FTag.Visibility = FVisibility;
            FTag.LineNo = static_cast<int32_t>(FLineNo);
            FTag.Kind = KindOf(w);
            // The name is a view of the line, never of itself: cleared and appended to,
            // it skips the overlap checks of a general assignment.
            FTag.Name.clear();
            if (FTag.Kind == tkClass) {
                FVisibility = tvEvent;
                FTag.Name.append(line);
            } else {
                std::string_view name = platform::TrimLeftView(line.substr(w.size(), NameLimit));
                const size_t dot = name.find('.');
                if (dot != std::string_view::npos)
                    name = name.substr(dot + 1, NameLimit);
                FTag.Name.append(name);
            }
            FOpen = true;
        } else if (FOpen) {
            if (IsDeclarationEnd(w, line)) {
                if (FTag.Kind == tkClass)
                    FTag.Visibility = tvNone;
                if (w == "begin" || w == "var")
                    FOnBody(FTag);
                else
                    FOnTag(FTag);
                if (!IsVisibilityWord(w))
                    FVisibility = tvNone;
                FOpen = false;
            } else {
                FTag.Name += ' ';
                FTag.Name.append(line);
            }
        }
        FVisibility = VisibilityAfter(w, FVisibility);
    }

    // Whether a declaration is open: then every line counts, since each one ends it or
    // joins its name.
    bool Open() const { return FOpen; }
    // Counts lines that change nothing while no declaration is open.
    void Pass(long long lines) { FLineNo += lines; }

private:
    const TTagSink& FOnTag;
    const TTagSink& FOnBody;
    long long FLineNo = 0;
    RTagItem FTag;
    bool FOpen = false;
    uint8_t FVisibility = tvNone;
};

} // namespace

void ScanDeclarations(const std::string& fileName, const TTagSink& onTag, const TTagSink& onBody)
{
    // While no declaration is open, only a line that holds "class" or begins with a word
    // that starts one or sets the visibility can change anything; the reader passes over
    // the others in bulk.
    static const platform::TLineStarts closedStarts({"procedure", "function", "property", "constructor",
                                                     "destructor", "private", "public", "protected", "published"});
    platform::TTextFileReader reader(fileName);
    reader.Watch("class");
    TScanner scanner(onTag, onBody);
    std::string_view line;
    for (;;) {
        if (scanner.Open()) {
            if (!reader.ReadLine(line))
                break;
        } else {
            long long read = 0;
            if (!reader.ReadLineStartingWith(closedStarts, line, read))
                break;
            scanner.Pass(read - 1);
        }
        scanner.Line(line, [&reader] { return reader.LineHolds(); });
    }
    // A tag still open here is dropped.
}

void ScanDeclarationLines(const TLineSource& nextLine, const TTagSink& onTag, const TTagSink& onBody)
{
    TScanner scanner(onTag, onBody);
    std::string_view line;
    while (nextLine(line))
        scanner.Line(line, [&line] { return Holds(line, "class"); });
}

void ParseDeclarations(const std::string& fileName, TTagList& tags, TTagList& bodies)
{
    ScanDeclarations(
        fileName, [&](const RTagItem& item) { AddTag(tags, item); },
        [&](const RTagItem& item) { AddTag(bodies, item); });
}

int FindTag(const TTagList& list, std::string_view prefix, int startIndex)
{
    if (startIndex < 0 || startIndex > list.Count() - 1)
        startIndex = 0;
    for (int i = startIndex; i < list.Count(); ++i)
        if (platform::StartsText(list[i].Name, prefix))
            return i;
    return -1;
}

} // namespace analysis
