// A unit read whole: its declarations (the TUnit) and every name its code mentions,
// each a step of the expression it stands in, so that "A.B(C)[1].D" can be resolved
// from A on. What a name resolves to is worked out when first asked (Resolver.h).
#pragma once

#include "model/Source.h"
#include "model/Unit.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace model {

enum class TStepKind : uint8_t {
    Name,      // an identifier
    Call,      // "(...)" applied to what comes before
    Index,     // "[...]"
    Deref,     // "^"
    Inherited, // a bare "inherited" in a method: its ancestor's method of the same name
    // Values whose type is known without a name.
    Integer,
    Float,
    String,
    Char,
    Boolean,
    Nil,
    Set,
    Operator,  // "A + B": Args the two operands, the name the operator's symbol
    Other,     // an expression whose type the model does not work out
};

enum TStepFlag : uint8_t {
    stDeclaration = 1 << 0, // the name a declaration declares (TStep::Symbol)
    stInherited = 1 << 1,   // "inherited Name"
    stType = 1 << 2,        // where only a type can stand
    stUses = 1 << 3,        // a unit a uses clause names
    stQualifier = 1 << 4,   // "TFoo" of a method body's head "TFoo.Bar"
    stWritten = 1 << 5,     // assigned to
    stAddress = 1 << 6,     // after "@": a routine named, not called
};

struct TStep {
    TStepKind Kind = TStepKind::Name;
    uint8_t Flags = 0;
    uint16_t ArgCount = 0;
    uint32_t Prev = None;    // what it applies to ("A" of "A.B")
    uint32_t Next = None;    // what applies to it
    uint32_t Scope = None;   // the innermost scope it stands in
    uint32_t File = 0;
    int Line = 0, Column = 0; // where it starts, 1-based
    uint32_t Length = 0;     // the name's bytes
    uint32_t Offset = 0;     // where the name starts in its file's text
    uint32_t Seq = 0;
    uint32_t Args = 0;       // TAnalysis::Args[Args, Args + ArgCount): each argument's value step
    uint32_t Symbol = None;  // what a declaration declares
    int EndLine = 0, EndColumn = 0; // a call's or index's closing bracket, after it; 0 when left open
};

// A token's place, for finding what stands at a position.
struct TTokenPlace {
    uint32_t Seq = 0;
    int Line = 0, Column = 0;
    uint32_t Length = 0;
    bool Ident = false;
};

class TAnalysis {
public:
    std::shared_ptr<const TUnit> Unit;
    TSource Source;
    std::vector<TStep> Steps;
    std::vector<uint32_t> Args;               // steps; None for an argument the model does not follow
    std::vector<std::vector<TTokenPlace>> Tokens; // for each file, in text order

    std::string_view NameOf(const TStep& step) const
    {
        return std::string_view(Source.Files[step.File].Text).substr(step.Offset, step.Length);
    }
    // The token at or, failing that, last before a 1-based place of a file; Seq of
    // None when the file has no token up to there.
    TTokenPlace TokenAt(uint32_t file, int line, int column) const;
    // The file index of a path in this unit; NoFile when it is none of its files.
    uint32_t FileIndex(const std::string& path) const;
    // The step of the name whose token is Seq; None when the token is no name.
    uint32_t StepAt(uint32_t seq) const;

    // After the steps are all in: the index StepAt uses.
    void Finish();

private:
    std::vector<uint32_t> FStepBySeq; // name steps, by Seq
};

// Reads a unit's source: the unit's declarations always; its code's names when steps.
std::shared_ptr<TAnalysis> Analyse(TSource source, bool steps);

} // namespace model
