#include "addin/analysis/TagPrsr.h"

#include "platform/Ansi.h"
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

bool Holds(std::string_view line, char c)
{
    return line.find(c) != std::string_view::npos;
}

// One scan's state; Line takes the lines in file order.
class TScanner {
public:
    TScanner(const TTagSink& onTag, const TTagSink& onBody) : FOnTag(onTag), FOnBody(onBody) {}

    void Line(std::string_view raw)
    {
        ++FLineNo;
        const std::string_view line = platform::TrimLeftView(raw);
        if (line.size() < 3)
            return;
        const std::string_view w = FirstWord(line);
        if (IsDeclarationStart(w, line)) {
            if (!FTag.Name.empty()) {
                if (FTag.Kind == tkClass)
                    FTag.Visibility = tvNone;
                if (FOpen)
                    FOnTag(FTag); // an open tag with an empty name is dropped
            }
            FTag.Visibility = FVisibility;
            FTag.LineNo = static_cast<int32_t>(FLineNo);
            FTag.Kind = KindOf(w);
            if (FTag.Kind == tkClass) {
                FVisibility = tvEvent;
                FTag.Name.assign(line);
            } else {
                std::string_view name = platform::TrimLeftView(line.substr(w.size(), NameLimit));
                const size_t dot = name.find('.');
                if (dot != std::string_view::npos)
                    name = name.substr(dot + 1, NameLimit);
                FTag.Name.assign(name);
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

private:
    const TTagSink& FOnTag;
    const TTagSink& FOnBody;
    long long FLineNo = 0;
    RTagItem FTag;
    bool FOpen = false;
    uint8_t FVisibility = tvNone;
};

} // namespace

std::string_view FirstWord(std::string_view line)
{
    std::string_view w = line.substr(0, line.find(' '));
    return w.substr(0, w.find(';'));
}

bool IsDeclarationStart(std::string_view firstWord, std::string_view line)
{
    if (firstWord == "procedure" || firstWord == "function" || firstWord == "property" ||
        firstWord == "constructor" || firstWord == "destructor")
        return true;
    return Holds(line, '=') && Holds(line, '(') && Holds(line, ')') && Holds(line, "class");
}

bool IsDeclarationEnd(std::string_view firstWord, std::string_view line)
{
    if (firstWord == "end" || firstWord == "begin" || IsVisibilityWord(firstWord))
        return true;
    if (firstWord == "var" && platform::Trim(line) == "var")
        return true;
    return Holds(line, "record");
}

void ScanDeclarations(const std::string& fileName, const TTagSink& onTag, const TTagSink& onBody)
{
    platform::TTextFileReader reader(fileName);
    TScanner scanner(onTag, onBody);
    std::string_view line;
    while (reader.ReadLine(line))
        scanner.Line(line);
    // A tag still open here is dropped.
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
    const std::string lowered = platform::LowerCase(prefix);
    for (int i = startIndex; i < list.Count(); ++i) {
        const std::string_view name = std::string_view(list[i].Name).substr(0, lowered.size());
        if (name.size() == lowered.size() && platform::LowerCase(name) == lowered)
            return i;
    }
    return -1;
}

} // namespace analysis
