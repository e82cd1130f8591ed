// What the server knows of one version of a unit, from the add-in's own rules applied
// to the editor's lines: the declarations and bodies the tag browser lists, and the
// searches behind going to a declaration, an implementation and the references.
//
// Places are byte columns on 0-based lines; the server turns them into positions.
#pragma once

#include "addin/analysis/TagLst.h"
#include "index/scan/Declarations.h"
#include "lsp/Cancel.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

class TDocument;
class TSnapshot;

// A piece of one line: bytes [Begin, End) of line Line (0-based).
struct TSpan {
    int Line = 0;
    size_t Begin = 0;
    size_t End = 0;
    bool operator==(const TSpan&) const = default;
    auto operator<=>(const TSpan&) const = default;
};

// The lines of a document, one per call, for the scanners.
analysis::TLineSource LinesOf(const TDocument& document);

// The add-in's tag and body lists of one version of a document, as its tag browser
// lists them.
class TUnitModel {
public:
    explicit TUnitModel(const TDocument& document);

    const analysis::TTagList& Tags() const { return FTags; }
    const analysis::TTagList& Bodies() const { return FBodies; }

private:
    analysis::TTagList FTags;
    analysis::TTagList FBodies;
};

// The lists of a snapshot's text, made on first use and kept with it.
std::shared_ptr<const TUnitModel> UnitModelOf(const TSnapshot& snapshot);

// The identifier at a byte column of a line, by the editor helpers' rule (on a delimiter
// the identifier to its left); empty when there is none. start gets its byte column.
std::string IdentifierAt(std::string_view line, size_t byteColumn, size_t* start = nullptr);

// The name an entry of the tag or body list declares: the first word of its text (the
// part before "=" for a class line), up to a character that ends an identifier.
std::string DeclaredName(const analysis::RTagItem& item);

// The declarations whose name is identifier (letters A-Z without case), in file order:
// what Space in the tag browser goes to. For a name the browser does not list (a field,
// a variable, a constant), the project index's declarations of it; for a routine with
// no declaration apart from its body, that body.
std::vector<TSpan> Declarations(const TSnapshot& snapshot, std::string_view identifier);

// The bodies whose name's first word is identifier, by the tag browser's rule for Enter;
// when there is none, the declarations of that name (Enter then stays on the tag's line);
// for a name the browser does not list, the project index's bodies or declarations.
std::vector<TSpan> Implementations(const TSnapshot& snapshot, std::string_view identifier);

// The reference finder's lines for identifier, each with the word's place on its line;
// with the declarations and bodies of that name too when withDeclarations.
std::vector<TSpan> References(const TSnapshot& snapshot, std::string_view identifier, bool withDeclarations,
                              const TCancel& cancel);

} // namespace lsp
