#include "index/scan/Declarations.h"

#include <array>

namespace tagindex {

namespace {

// The letters keep universal-ctags' Pascal letters for what it tags (f function,
// p procedure) and take no letter of it for anything else.
constexpr std::array<TKindInfo, KindCount> Table = {{
    {'u', "unit", "units, programs and libraries"},
    {'c', "class", "classes"},
    {'x', "forward", "forward declarations of classes and interfaces"},
    {'s', "record", "records"},
    {'o', "object", "object types"},
    {'i', "interface", "interfaces"},
    {'h', "helper", "class, record and type helpers"},
    {'g', "enum", "enumeration types"},
    {'e', "enumerator", "enumeration values"},
    {'t', "type", "type aliases and other types"},
    {'P', "proctype", "procedural types"},
    {'S', "settype", "set types"},
    {'A', "arraytype", "array types"},
    {'p', "procedure", "procedures"},
    {'f', "function", "functions"},
    {'n', "constructor", "constructors"},
    {'d', "destructor", "destructors"},
    {'O', "operator", "operators"},
    {'r', "property", "properties"},
    {'m', "field", "fields of classes, records and objects"},
    {'k', "constant", "constants"},
    {'R', "resourcestring", "resource strings"},
    {'v', "variable", "unit-level variables"},
}};

} // namespace

const TKindInfo& KindInfo(TDeclKind kind) { return Table[static_cast<size_t>(kind)]; }

bool KindByLetter(char letter, TDeclKind& kind)
{
    for (size_t i = 0; i < Table.size(); ++i) {
        if (Table[i].Letter == letter) {
            kind = static_cast<TDeclKind>(i);
            return true;
        }
    }
    return false;
}

bool KindByName(std::string_view name, TDeclKind& kind)
{
    for (size_t i = 0; i < Table.size(); ++i) {
        if (Table[i].Name == name) {
            kind = static_cast<TDeclKind>(i);
            return true;
        }
    }
    return false;
}

const char* SectionName(TSection section)
{
    switch (section) {
    case TSection::Private: return "private";
    case TSection::StrictPrivate: return "strict private";
    case TSection::Protected: return "protected";
    case TSection::StrictProtected: return "strict protected";
    case TSection::Public: return "public";
    case TSection::Published: return "published";
    case TSection::Automated: return "automated";
    case TSection::None: break;
    }
    return "";
}

} // namespace tagindex
