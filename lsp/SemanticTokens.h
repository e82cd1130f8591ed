// The highlighter's tokens of a unit (textDocument/semanticTokens): what a Pascal lexer
// tells apart (keywords, comments, strings, numbers, operators, compiler directives)
// and the names the scanner finds declared (the unit, types, routines, properties,
// fields, variables, constants, enumeration values, a routine head's parameters), each
// marked as a declaration. Every branch of a conditional is read here; which branches
// are inactive is for a layer laid over these tokens (see TTokenLayer).
#pragma once

#include "lsp/Cancel.h"
#include "lsp/Document.h"
#include "lsp/Snapshot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lsp {

// The legend's token types, in its order.
enum TSemanticType : uint8_t {
    ttNamespace,
    ttType,
    ttClass,
    ttEnum,
    ttInterface,
    ttStruct,
    ttParameter,
    ttVariable,
    ttProperty,
    ttEnumMember,
    ttFunction,
    ttMethod,
    ttKeyword,
    ttModifier,
    ttComment,
    ttString,
    ttNumber,
    ttOperator,
    ttMacro, // a compiler directive
    TokenTypeCount
};

// The legend's token modifiers, as bits in its order.
enum TSemanticModifier : uint32_t {
    tmDeclaration = 1u << 0,
    tmReadonly = 1u << 1, // a constant
    tmStatic = 1u << 2,   // a class member ("class procedure", "class var")
};

// The legend's names: the protocol's own (or, for none there, the name clients know).
const std::vector<std::string>& TokenTypeNames();
const std::vector<std::string>& TokenModifierNames();

// One token on one line: 0-based line, byte column and length.
struct TSemanticToken {
    int Line = 0;
    uint32_t Column = 0;
    uint32_t Length = 0;
    TSemanticType Type = ttKeyword;
    uint32_t Modifiers = 0;
};

struct TSemanticTokenList {
    std::vector<TSemanticToken> Tokens; // in text order, none overlapping, none over a line end
};

// The lexer's and the scanner's tokens of a snapshot's text, made on first use and kept.
std::shared_ptr<const TSemanticTokenList> SemanticTokensOf(const TSnapshot& snapshot);

// Tokens another analysis lays over these, in text order, on single lines: where one
// covers tokens of the list, it stands in their place (an inactive branch greys the
// code under it). Given to the server by that analysis.
using TTokenLayer = std::function<std::vector<TSemanticToken>(const TSnapshot& snapshot, const TCancel& cancel)>;

// The answer to textDocument/semanticTokens/full (lines 0 to the last) or /range (the
// lines firstLine..lastLine), as JSON text, in the session's encoding.
std::string SemanticTokensJson(const TSnapshot& snapshot, TEncoding encoding, int firstLine, int lastLine,
                               const std::vector<TTokenLayer>& layers, const TCancel& cancel);

} // namespace lsp
