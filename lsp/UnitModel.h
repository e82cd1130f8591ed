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
#include <mutex>

#include <string>
#include <string_view>
#include <vector>

namespace lsp {

class TDocument;
class TDeclared;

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

class TUnitModel {
public:
    explicit TUnitModel(const TDocument& document);

    // The declaration scanner's two lists for the document's text, made on first use.
    const analysis::TTagList& Tags() const;
    const analysis::TTagList& Bodies() const;
    // The project index's declarations of the same text, made on first use.
    const std::vector<tagindex::TDeclaration>& Declarations() const;

private:
    void Scan() const;

    const TDocument& FDocument;
    mutable std::once_flag FScanned;
    mutable analysis::TTagList FTags;
    mutable analysis::TTagList FBodies;
    mutable std::once_flag FDeclared;
    mutable std::shared_ptr<const TDeclared> FDeclarations;
};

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
std::vector<TSpan> Declarations(const TDocument& document, std::string_view identifier);

// The bodies whose name's first word is identifier, by the tag browser's rule for Enter;
// when there is none, the declarations of that name (Enter then stays on the tag's line);
// for a name the browser does not list, the project index's bodies or declarations.
std::vector<TSpan> Implementations(const TDocument& document, std::string_view identifier);

// The reference finder's lines for identifier, each with the word's place on its line;
// with the declarations and bodies of that name too when withDeclarations.
std::vector<TSpan> References(const TDocument& document, std::string_view identifier, bool withDeclarations,
                              const TCancel& cancel);

} // namespace lsp
