// The declaration scanner of the project-wide index: every declaration a programmer
// jumps to in an Object Pascal unit, with its bare identifier, its kind, where it
// stands and what it belongs to. It reads the unit as the compiler's lexer does
// (comments, strings and directives are no code) and follows the unit's structure
// (type, const, var sections, class bodies, routine bodies), so it finds what the
// add-in's line rules leave out by design. The add-in's own scanner is not this one.
//
// It takes a unit file, a unit's text or its lines (an editor's buffer), and never
// fails on malformed code: what it cannot follow it passes over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tagindex {

// What a declaration declares. Kinds() gives each one's letter and names.
enum class TDeclKind : uint8_t {
    Unit,           // the unit, program, library or package itself
    Class,          // class, also one without members ("EFoo = class(Exception);")
    Forward,        // a class or interface declared forward ("TFoo = class;")
    Record,
    Object,         // an old-style object type
    Interface,      // interface or dispinterface
    Helper,         // class, record or type helper
    Enum,           // an enumeration type
    EnumValue,      // one value of an enumeration
    Type,           // any other type: alias, pointer, range, class reference, specialization
    ProcType,       // a procedural type (procedure/function type, method pointer, reference to)
    SetType,
    ArrayType,
    Procedure,
    Function,
    Constructor,
    Destructor,
    Operator,
    Property,
    Field,          // a field of a class, record or object
    Constant,
    ResourceString,
    Variable,       // a variable at unit level (also threadvar)
};
constexpr int KindCount = static_cast<int>(TDeclKind::Variable) + 1;

struct TKindInfo {
    char Letter;             // the one-letter kind of the tags file
    const char* Name;        // the long name ("class", "procedure")
    const char* Description; // the plural the kind table shows ("classes")
};
// Indexed by TDeclKind.
const TKindInfo& KindInfo(TDeclKind kind);
// The kind whose letter or long name this is; false when none is.
bool KindByLetter(char letter, TDeclKind& kind);
bool KindByName(std::string_view name, TDeclKind& kind);

// The visibility section a member stands in; None outside classes, records and objects
// and before the first section word of a class.
enum class TSection : uint8_t { None, Private, StrictPrivate, Protected, StrictProtected, Public, Published, Automated };
// "private", "strict private", ...; "" for None.
const char* SectionName(TSection section);

// The part of the unit a declaration stands in.
enum class TUnitPart : uint8_t { Interface, Implementation, Program };

struct TDeclaration {
    std::string Name;         // the bare identifier ("Paint", never "TShape.Paint")
    TDeclKind Kind = TDeclKind::Type;
    int Line = 0;             // 1-based line of the name
    int Column = 0;           // 1-based byte column of the name on that line
    int EndLine = 0;          // the line of the declaration's last token (its "end" or ";"); 0 when unknown
    std::string Parent;       // the enclosing type or the qualifying class, dotted when nested ("TOuter.TInner"); "" at unit level
    TDeclKind ParentKind = TDeclKind::Type; // meaningful only when Parent is set
    TSection Section = TSection::None;
    TUnitPart Part = TUnitPart::Interface;
    bool IsBody = false;      // a routine's head that carries its body (the implementation)
    bool IsClassMember = false; // a class method, class property or class var ("class procedure ...")
    std::string Signature;    // generic parameters and parameter list as written, blanks squeezed ("<T>(const A: T)")
    std::string TypeRef;      // a field's, variable's, constant's or property's type, a function's result
    std::string Inherits;     // a class's, object's or interface's ancestors ("TObject, IFoo"); a helper's "for" type
};

// Declarations kept for the next unit: clear() keeps the elements and the memory of
// their strings, so scanning one unit after another into the same list allocates next
// to nothing. It reads as a vector of the declarations added since the last clear();
// references into it stay valid until the next emplace_back.
class TDeclarationList {
public:
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    TDeclaration& operator[](size_t i) { return FItems[i]; }
    const TDeclaration& operator[](size_t i) const { return FItems[i]; }
    TDeclaration* begin() { return FItems.data(); }
    TDeclaration* end() { return FItems.data() + FSize; }
    const TDeclaration* begin() const { return FItems.data(); }
    const TDeclaration* end() const { return FItems.data() + FSize; }
    TDeclaration& back() { return FItems[FSize - 1]; }
    void reserve(size_t n) { FItems.reserve(n); }
    void clear() { FSize = 0; }
    // A declaration as a new one is, its strings empty: a kept one where there is one.
    TDeclaration& emplace_back();
    // The declarations, as a vector of their own; the list is empty afterwards.
    std::vector<TDeclaration> Release();

private:
    std::vector<TDeclaration> FItems; // FItems[FSize..]: kept for reuse
    size_t FSize = 0;
};

using TDeclarationSink = std::function<void(const TDeclaration& declaration)>;

// The lines of a unit: views into text owned elsewhere, without their line ends.
using TLines = std::vector<std::string_view>;

// Scans the unit and hands each declaration to sink in the order they appear in the
// text (a type before its members, a member before the next one).
void ScanLines(const TLines& lines, const TDeclarationSink& sink);
// The same for a whole text; a line ends at CR, LF or CR LF, and a Ctrl-Z ends the text.
void ScanText(std::string_view text, const TDeclarationSink& sink);
// Reads the file through the platform's text reader and scans it. Raises
// platform::EInOutError when the file cannot be opened or read.
void ScanFile(const std::string& fileName, const TDeclarationSink& sink);

// The same scans, collected.
std::vector<TDeclaration> DeclarationsOfLines(const TLines& lines);
std::vector<TDeclaration> DeclarationsOfText(std::string_view text);
std::vector<TDeclaration> DeclarationsOfFile(const std::string& fileName);

} // namespace tagindex
