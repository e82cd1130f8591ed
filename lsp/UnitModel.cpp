#include "lsp/UnitModel.h"

#include "addin/analysis/RefPrsr.h"
#include "addin/analysis/TagPrsr.h"
#include "addin/analysis/Tokens.h"
#include "addin/editor/EdReader.h"
#include "lsp/Declared.h"
#include "lsp/Document.h"
#include "lsp/Snapshot.h"
#include "platform/Ansi.h"

#include <algorithm>

using namespace addin;

namespace lsp {

using analysis::RTagItem;

namespace {

bool IsIdentifierByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}


size_t LeadingBlanks(std::string_view line)
{
    size_t n = 0;
    while (n < line.size() && static_cast<unsigned char>(line[n]) <= 32)
        ++n;
    return n;
}

// Where on its line an entry's name stands: the first place after the entry's keyword
// where the name stands alone; the line's text when the name is not on it.
TSpan NameSpan(const TDocument& document, const RTagItem& item)
{
    TSpan span;
    span.Line = item.LineNo - 1;
    const std::string_view line = document.Line(span.Line);
    const std::string name = DeclaredName(item);
    const size_t lead = LeadingBlanks(line);
    size_t from = lead;
    if (item.Kind != analysis::tkClass)
        from += analysis::FirstWord(line.substr(lead)).size();
    for (size_t at = name.empty() ? std::string_view::npos : line.find(name, from); at != std::string_view::npos;
         at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !IsIdentifierByte(line[at - 1])) && (end == line.size() || !IsIdentifierByte(line[end]))) {
            span.Begin = at;
            span.End = end;
            return span;
        }
    }
    span.Begin = lead;
    span.End = line.size();
    return span;
}

std::vector<TSpan> Matching(const TDocument& document, const analysis::TTagList& list, std::string_view identifier)
{
    std::vector<TSpan> spans;
    if (identifier.empty())
        return spans;
    for (int i = 0; i < list.Count(); ++i)
        if (platform::SameText(DeclaredName(list[i]), identifier))
            spans.push_back(NameSpan(document, list[i]));
    return spans;
}

// The project index's declarations (or bodies) of that name, for what the add-in's
// lists leave out: fields, variables, constants, enumeration values, types.
std::vector<TSpan> Declared(const TSnapshot& snapshot, std::string_view identifier, bool bodies)
{
    std::vector<TSpan> spans;
    if (identifier.empty())
        return spans;
    for (const tagindex::TDeclaration& d : DeclaredOf(snapshot)->List)
        if (d.IsBody == bodies && platform::SameText(d.Name, identifier)) {
            const size_t begin = static_cast<size_t>(std::max(d.Column - 1, 0));
            spans.push_back({d.Line - 1, begin, begin + d.Name.size()});
        }
    return spans;
}

} // namespace

analysis::TLineSource LinesOf(const TDocument& document)
{
    return [&document, next = 0](std::string_view& line) mutable {
        if (next >= document.LineCount())
            return false;
        line = document.Line(next++);
        return true;
    };
}

TUnitModel::TUnitModel(const TDocument& document)
{
    analysis::ScanDeclarationLines(
        LinesOf(document), [this](const RTagItem& item) { analysis::AddTag(FTags, item); },
        [this](const RTagItem& item) { analysis::AddTag(FBodies, item); });
}

std::shared_ptr<const TUnitModel> UnitModelOf(const TSnapshot& snapshot)
{
    return snapshot.Cache().Get<TUnitModel>(
        [&snapshot] { return std::make_shared<const TUnitModel>(snapshot.Document()); });
}

std::string IdentifierAt(std::string_view line, size_t byteColumn, size_t* start)
{
    int col = static_cast<int>(std::min<size_t>(byteColumn, line.size())) + 1;
    std::string identifier;
    GetIdentifierInLine(line, col, identifier);
    if (start)
        *start = static_cast<size_t>(col - 1);
    return identifier;
}

std::string DeclaredName(const RTagItem& item)
{
    std::string_view text = item.Name;
    if (item.Kind == analysis::tkClass)
        text = text.substr(0, text.find('='));
    std::string word = analysis::GetWord(text, 1);
    const size_t stop = word.find_first_of(IdentifierDelimiters);
    if (stop != std::string::npos)
        word.resize(stop);
    return word;
}

std::vector<TSpan> Declarations(const TSnapshot& snapshot, std::string_view identifier)
{
    const TDocument& document = snapshot.Document();
    const auto model = UnitModelOf(snapshot);
    // A routine with no head of its own (only in the implementation) is declared by its body.
    if (std::vector<TSpan> spans = Matching(document, model->Tags(), identifier); !spans.empty())
        return spans;
    if (std::vector<TSpan> spans = Declared(snapshot, identifier, false); !spans.empty())
        return spans;
    return Matching(document, model->Bodies(), identifier);
}

std::vector<TSpan> Implementations(const TSnapshot& snapshot, std::string_view identifier)
{
    const TDocument& document = snapshot.Document();
    const auto model = UnitModelOf(snapshot);
    for (const analysis::TTagList* list : {&model->Bodies(), &model->Tags()})
        if (std::vector<TSpan> spans = Matching(document, *list, identifier); !spans.empty())
            return spans;
    std::vector<TSpan> bodies = Declared(snapshot, identifier, true);
    return bodies.empty() ? Declared(snapshot, identifier, false) : bodies;
}

std::vector<TSpan> References(const TSnapshot& snapshot, std::string_view identifier, bool withDeclarations,
                              const TCancel& cancel)
{
    const TDocument& document = snapshot.Document();
    std::vector<TSpan> spans;
    if (identifier.empty())
        return spans;
    for (int i = 0; i < document.LineCount(); ++i) {
        if ((i & 4095) == 0)
            cancel.Check();
        const std::string_view line = document.Line(i);
        if (!analysis::LineMentions(line, identifier))
            continue;
        const size_t lead = LeadingBlanks(line);
        const std::string_view trimmed = line.substr(lead);
        const int word = trimmed == identifier ? 1 : analysis::WordPosition(trimmed, identifier);
        const size_t begin = lead + static_cast<size_t>(std::max(word, 1) - 1);
        spans.push_back({i, begin, begin + identifier.size()});
    }
    if (withDeclarations) {
        const auto model = UnitModelOf(snapshot);
        for (const analysis::TTagList* list : {&model->Tags(), &model->Bodies()})
            for (const TSpan& span : Matching(document, *list, identifier))
                spans.push_back(span);
        std::sort(spans.begin(), spans.end());
        spans.erase(std::unique(spans.begin(), spans.end(),
                                [](const TSpan& a, const TSpan& b) { return a.Line == b.Line; }),
                    spans.end());
    }
    return spans;
}

} // namespace lsp
