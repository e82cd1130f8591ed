/*
 * Works out which conditional symbols a Free Pascal target defines and evaluates {$if} expressions
 * against them. A target comes from this program's own build or from the installed compiler;
 * TargetDefines turns it into a symbol table with the help of the fixed mode, CPU and system
 * tables, and SetMode later swaps the mode's symbols. EvaluateCondition parses and computes an
 * expression in one pass, reading symbols from the table and type sizes from the target. Symbol
 * names are folded to lower case on the way in and on lookup, so their case does not matter.
 */
#include "model/Defines.h"

#include "index/scan/ScanWords.h"
#include "model/RunProgram.h"
#include "platform/Ansi.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>

namespace model {

namespace {

// The symbols each {$mode} defines; the default mode (fpc) defines none of them.
struct TMode {
    const char* Name;
    std::vector<const char*> Symbols;
};
// The table is built on the first call and stays put for the program's life, so SetMode can hold a
// pointer to an entry.
const std::vector<TMode>& Modes()
{
    static const std::vector<TMode> modes = {
        {"fpc", {}},
        {"objfpc", {"FPC_OBJFPC"}},
        {"delphi", {"FPC_DELPHI"}},
        {"delphiunicode", {"FPC_DELPHI", "FPC_DELPHIUNICODE", "FPC_UNICODESTRINGS"}},
        {"tp", {"FPC_TP"}},
        {"macpas", {"FPC_MACPAS"}},
        {"iso", {"FPC_ISO"}},
        {"extendedpascal", {"FPC_EXTENDEDPASCAL"}},
    };
    return modes;
}

struct TCpu {
    const char* Name;
    std::vector<const char*> Symbols;
    int PointerSize;
    bool BigEndian;
    bool Extended; // the 80-bit floating-point type exists
};
// Names are in lower case and CpuOf compares them exactly. Several entries share symbols, such as
// CPU64, so a symbol alone does not identify a CPU.
const std::vector<TCpu>& Cpus()
{
    static const std::vector<TCpu> cpus = {
        {"x86_64", {"CPUX86_64", "CPUAMD64", "CPUX64", "CPU64", "FPC_STATICRIPFIXUP"}, 8, false, true},
        {"i386", {"CPUI386", "CPU386", "CPU86", "CPU87", "CPU32", "CPUX86"}, 4, false, true},
        {"aarch64", {"CPUAARCH64", "CPU64"}, 8, false, false},
        {"arm", {"CPUARM", "CPU32"}, 4, false, false},
        {"powerpc64", {"CPUPOWERPC64", "CPUPOWERPC", "CPU64"}, 8, true, false},
        {"powerpc", {"CPUPOWERPC32", "CPUPOWERPC", "CPU32"}, 4, true, false},
        {"riscv64", {"CPURISCV64", "CPURISCV", "CPU64"}, 8, false, false},
        {"mips", {"CPUMIPS", "CPUMIPS32", "CPU32"}, 4, true, false},
        {"sparc64", {"CPUSPARC64", "CPUSPARC", "CPU64"}, 8, true, false},
    };
    return cpus;
}

struct TOs {
    const char* Name;
    std::vector<const char*> Symbols;
};
// An entry carries its whole family's symbols, since nothing is inherited between entries: android
// lists LINUX and UNIX itself.
const std::vector<TOs>& Systems()
{
    static const std::vector<TOs> systems = {
        {"linux", {"LINUX", "UNIX", "HASUNIX"}},
        {"android", {"ANDROID", "LINUX", "UNIX", "HASUNIX"}},
        {"darwin", {"DARWIN", "BSD", "UNIX", "HASUNIX"}},
        {"freebsd", {"FREEBSD", "BSD", "UNIX", "HASUNIX"}},
        {"openbsd", {"OPENBSD", "BSD", "UNIX", "HASUNIX"}},
        {"netbsd", {"NETBSD", "BSD", "UNIX", "HASUNIX"}},
        {"solaris", {"SOLARIS", "SUNOS", "UNIX", "HASUNIX"}},
        {"haiku", {"HAIKU", "UNIX", "HASUNIX"}},
        {"win32", {"WIN32", "WINDOWS", "MSWINDOWS"}},
        {"win64", {"WIN64", "WINDOWS", "MSWINDOWS"}},
        {"wince", {"WINCE", "WINDOWS", "UNDER_CE"}},
        {"go32v2", {"GO32V2", "DPMI"}},
        {"msdos", {"MSDOS"}},
        {"embedded", {"EMBEDDED"}},
    };
    return systems;
}

// What every full-featured target has: the run-time library's features and the
// compiler's string and set types.
const std::vector<const char*> CommonSymbols = {
    "FPC", "FPC_HAS_TYPE_SINGLE", "FPC_HAS_TYPE_DOUBLE", "FPC_HAS_VARSETS", "FPC_HAS_UNICODESTRING",
    "FPC_HAS_CPSTRING", "FPC_HAS_CONSTREF", "FPC_HAS_MANAGEMENT_OPERATORS", "FPC_HAS_INTERNAL_ROX",
    "FPC_HAS_FEATURE_HEAP", "FPC_HAS_FEATURE_INITFINAL", "FPC_HAS_FEATURE_RTTI", "FPC_HAS_FEATURE_CLASSES",
    "FPC_HAS_FEATURE_EXCEPTIONS", "FPC_HAS_FEATURE_EXITCODE", "FPC_HAS_FEATURE_ANSISTRINGS",
    "FPC_HAS_FEATURE_WIDESTRINGS", "FPC_HAS_FEATURE_TEXTIO", "FPC_HAS_FEATURE_CONSOLEIO", "FPC_HAS_FEATURE_FILEIO",
    "FPC_HAS_FEATURE_RANDOM", "FPC_HAS_FEATURE_VARIANTS", "FPC_HAS_FEATURE_OBJECTS", "FPC_HAS_FEATURE_DYNARRAYS",
    "FPC_HAS_FEATURE_THREADING", "FPC_HAS_FEATURE_COMMANDARGS", "FPC_HAS_FEATURE_PROCESSES",
    "FPC_HAS_FEATURE_STACKCHECK", "FPC_HAS_FEATURE_DYNLIBS", "FPC_HAS_FEATURE_RESOURCES",
    "FPC_HAS_FEATURE_UNICODESTRINGS", "FPC_HAS_FEATURE_SUPPORT"};

// Returns a pointer into the static table, or null for a CPU that is not in it. Both callers go on
// without an entry: SizeOf takes pointers as 8 bytes, and TargetDefines makes up a symbol from the
// CPU's name.
const TCpu* CpuOf(const TTarget& target)
{
    for (const TCpu& c : Cpus())
        if (target.Cpu == c.Name)
            return &c;
    return nullptr;
}

// The values of a {$if} expression.
struct TValue {
    bool IsText = false;
    int64_t Number = 0;
    std::string Text;
    // Text is true when it is not empty, whatever it says, so the literal '0' is true while the
    // number 0 is false.
    bool Truth() const { return IsText ? !Text.empty() : Number != 0; }
};

TValue NumberValue(int64_t n)
{
    TValue v;
    v.Number = n;
    return v;
}

// A {$if} expression read by recursive descent over its own small tokens.
class TCondition {
public:
    TCondition(std::string_view text, const TDefines& defines, const TTarget& target)
        : FText(text), FDefines(defines), FTarget(target)
    {
        // Loads the first token, which the grammar methods look at before they advance.
        Advance();
    }

    std::optional<TValue> Read()
    {
        auto v = Or();
        // Tokens left over make the whole expression unreadable: "1 2" gives nothing, not 1. Only
        // the end of the text has an empty token, as even the literal '' keeps its two quotes in
        // FToken.
        if (!v || !FToken.empty())
            return std::nullopt;
        return v;
    }

private:
    enum class TKind { End, Word, Number, Text, Symbol };

    void Advance()
    {
        // The cast keeps bytes above 127 from counting as negative and so being skipped as blanks.
        // The character tests below need it too, as they are undefined for negative values.
        while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= ' ')
            ++FPos;
        FToken = {};
        FTokenText.clear();
        if (FPos >= FText.size()) {
            FKind = TKind::End;
            return;
        }
        const size_t start = FPos;
        const char c = FText[FPos];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (FPos < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_'))
                ++FPos;
            FKind = TKind::Word;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
            ++FPos;
            while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos])))
                ++FPos;
            FKind = TKind::Number;
        } else if (c == '\'') {
            ++FPos;
            while (FPos < FText.size()) {
                if (FText[FPos] == '\'') {
                    // A doubled quote inside a literal stands for one quote: 'it''s' puts it's
                    // into FTokenText, while FToken keeps the raw spelling. A literal that is
                    // never closed runs to the end of the text.
                    if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                        FTokenText += '\'';
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                FTokenText += FText[FPos++];
            }
            FKind = TKind::Text;
        } else {
            ++FPos;
            // Joins "<=", "<>" and ">=" into one token, so that Compare can match whole operators.
            // Any other character becomes a symbol of its own, and one the grammar does not know
            // ends in a failed read.
            if (FPos < FText.size() && ((c == '<' && (FText[FPos] == '=' || FText[FPos] == '>')) ||
                                        (c == '>' && FText[FPos] == '=')))
                ++FPos;
            FKind = TKind::Symbol;
        }
        FToken = FText.substr(start, FPos - start);
    }

    bool IsWord(std::string_view lower) const
    {
        return FKind == TKind::Word && tagindex::scan::TFoldedEqual()(FToken, lower);
    }
    bool IsSymbol(std::string_view s) const { return FKind == TKind::Symbol && FToken == s; }

    std::optional<TValue> Or()
    {
        auto left = And();
        while (left && (IsWord("or") || IsWord("xor"))) {
            // The operator is noted before Advance replaces the token. Both operators share this
            // level and group from the left: "1 or 1 xor 1" is (1 or 1) xor 1, which is 0.
            const bool isXor = IsWord("xor");
            Advance();
            const auto right = And();
            if (!right)
                return std::nullopt;
            left = NumberValue(isXor ? left->Truth() != right->Truth() : left->Truth() || right->Truth());
        }
        return left;
    }
    std::optional<TValue> And()
    {
        auto left = Not();
        while (left && IsWord("and")) {
            Advance();
            // The right side is read even when the left is already false, because its tokens must
            // be consumed and an error in it must still be found.
            const auto right = Not();
            if (!right)
                return std::nullopt;
            left = NumberValue(left->Truth() && right->Truth());
        }
        return left;
    }
    std::optional<TValue> Not()
    {
        if (IsWord("not")) {
            Advance();
            const auto v = Not();
            if (!v)
                return std::nullopt;
            return NumberValue(!v->Truth());
        }
        return Compare();
    }
    std::optional<TValue> Compare()
    {
        auto left = Sum();
        if (!left)
            return left;
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        // IsSymbol matches the whole token, so "<" does not take "<=" and the order of the list is
        // free. At most one comparison is read here: in "1 < 2 < 3" the second "<" stays unread,
        // and Read then rejects the expression.
        for (const char* op : ops) {
            if (!IsSymbol(op))
                continue;
            Advance();
            const auto right = Sum();
            if (!right)
                return std::nullopt;
            int order;
            // If either side is text, both are compared as text without case, a number by its
            // decimal digits: 3 = '3' holds. Two numbers are compared by value.
            if (left->IsText || right->IsText) {
                const std::string a = left->IsText ? platform::LowerCase(left->Text) : std::to_string(left->Number);
                const std::string b = right->IsText ? platform::LowerCase(right->Text) : std::to_string(right->Number);
                order = a < b ? -1 : a > b ? 1 : 0;
            } else {
                order = left->Number < right->Number ? -1 : left->Number > right->Number ? 1 : 0;
            }
            const std::string_view o = op;
            const bool holds = o == "=" ? order == 0 : o == "<>" ? order != 0 : o == "<" ? order < 0
                             : o == ">" ? order > 0 : o == "<=" ? order <= 0 : order >= 0;
            return NumberValue(holds);
        }
        return left;
    }
    std::optional<TValue> Sum()
    {
        auto left = Term();
        // The loop makes the operators group from the left: "10 - 3 - 2" is 7 - 2, so 5.
        while (left && (IsSymbol("+") || IsSymbol("-"))) {
            const bool plus = IsSymbol("+");
            Advance();
            const auto right = Term();
            if (!right)
                return std::nullopt;
            left = NumberValue(plus ? left->Number + right->Number : left->Number - right->Number);
        }
        return left;
    }
    std::optional<TValue> Term()
    {
        auto left = Factor();
        while (left && (IsSymbol("*") || IsWord("div") || IsWord("mod"))) {
            const bool times = IsSymbol("*"), div = IsWord("div");
            Advance();
            const auto right = Factor();
            if (!right)
                return std::nullopt;
            // Division by zero makes the expression unreadable instead of stopping the program, so
            // EvaluateCondition answers false for "1 div 0".
            if (!times && right->Number == 0)
                return std::nullopt;
            left = NumberValue(times ? left->Number * right->Number
                               : div ? left->Number / right->Number
                                     : left->Number % right->Number);
        }
        return left;
    }
    // The name in "defined(NAME)" and its kin, brackets optional.
    std::optional<std::string> Argument()
    {
        const bool paren = IsSymbol("(");
        if (paren)
            Advance();
        std::string name;
        // "sizeof(pointer)", "declared(Unit.Name)": dotted names are one argument.
        while (FKind == TKind::Word || IsSymbol(".")) {
            name += FToken;
            Advance();
        }
        if (name.empty())
            return std::nullopt;
        // A bracket that was opened must be closed: "defined(FOO" has no argument, and the
        // expression fails.
        if (paren) {
            if (!IsSymbol(")"))
                return std::nullopt;
            Advance();
        }
        return name;
    }
    std::optional<TValue> Factor()
    {
        if (IsSymbol("(")) {
            Advance();
            auto v = Or();
            if (!v || !IsSymbol(")"))
                return std::nullopt;
            Advance();
            return v;
        }
        if (IsSymbol("-")) {
            Advance();
            // The sign applies to the next factor only, so "-2 * 3" is (-2) * 3. Calling Factor
            // again also allows a repeated sign.
            auto v = Factor();
            if (!v)
                return v;
            return NumberValue(-v->Number);
        }
        if (FKind == TKind::Number) {
            // "$1F" is read in base 16 without its sign and gives 31. A lone "$" or a number too
            // large for 64 bits makes from_chars report an error, and the read fails.
            const std::string_view digits = FToken[0] == '$' ? FToken.substr(1) : FToken;
            int64_t n = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n, FToken[0] == '$' ? 16 : 10);
            Advance();
            if (r.ec != std::errc())
                return std::nullopt;
            return NumberValue(n);
        }
        if (FKind == TKind::Text) {
            TValue v;
            v.IsText = true;
            // Copied before Advance, which clears FTokenText.
            v.Text = FTokenText;
            Advance();
            return v;
        }
        if (FKind != TKind::Word)
            return std::nullopt;
        if (IsWord("defined") || IsWord("undefined") || IsWord("declared") || IsWord("sizeof") || IsWord("option")) {
            // Which word it was must be kept here, since Advance moves on to the argument.
            const bool defined = IsWord("defined"), undefined = IsWord("undefined"), size = IsWord("sizeof");
            Advance();
            const auto name = Argument();
            if (!name)
                return std::nullopt;
            // One comparison serves both words: for "defined" the flag is true and the symbol must
            // exist; for "undefined" it is false and the symbol must be missing.
            if (defined || undefined)
                return NumberValue(FDefines.Defined(*name) == defined);
            if (size)
                return NumberValue(SizeOf(*name));
            return NumberValue(0); // declared(), option(): not known here
        }
        if (IsWord("true") || IsWord("false")) {
            const bool truth = IsWord("true");
            Advance();
            return NumberValue(truth);
        }
        // A bare name stands for its symbol's value. An unknown symbol and one with an empty value
        // both count as 0, so testing whether a symbol exists takes defined().
        const std::string name(FToken);
        Advance();
        const std::string* value = FDefines.Value(name);
        if (!value || value->empty())
            return NumberValue(0);
        int64_t n = 0;
        const auto r = std::from_chars(value->data(), value->data() + value->size(), n);
        // The value is a number only if all of it was read. FPC_FULLVERSION, 30202 for version
        // 3.2.2, compares by value, whereas a value like "3.2" stops at the dot and stays text.
        if (r.ec == std::errc() && r.ptr == value->data() + value->size())
            return NumberValue(n);
        TValue v;
        v.IsText = true;
        v.Text = *value;
        return v;
    }

    // Sizes in bytes, for the target and not for the machine this runs on. A type not listed gives
    // 0, which counts as false in a condition.
    int64_t SizeOf(const std::string& type) const
    {
        const std::string t = platform::LowerCase(type);
        const TCpu* cpu = CpuOf(FTarget);
        const int pointer = cpu ? cpu->PointerSize : 8;
        if (t == "pointer" || t == "ptrint" || t == "ptruint" || t == "sizeint" || t == "sizeuint" ||
            t == "nativeint" || t == "nativeuint" || t == "codepointer")
            return pointer;
        if (t == "byte" || t == "shortint" || t == "char" || t == "ansichar" || t == "boolean")
            return 1;
        if (t == "word" || t == "smallint" || t == "widechar")
            return 2;
        if (t == "longint" || t == "longword" || t == "cardinal" || t == "integer" || t == "dword" || t == "single")
            return 4;
        if (t == "int64" || t == "qword" || t == "double" || t == "comp" || t == "currency")
            return 8;
        if (t == "extended")
            return cpu && cpu->Extended ? 10 : 8;
        return 0;
    }

    std::string_view FText;
    const TDefines& FDefines;
    const TTarget& FTarget;
    size_t FPos = 0;
    TKind FKind = TKind::End;
    std::string_view FToken;
    std::string FTokenText;
};

} // namespace

// Defining a symbol again replaces its value.
void TDefines::Define(std::string_view name, std::string_view value)
{
    FSymbols[platform::LowerCase(name)] = std::string(value);
}

void TDefines::Undefine(std::string_view name) { FSymbols.erase(platform::LowerCase(name)); }

bool TDefines::Defined(std::string_view name) const { return FSymbols.count(platform::LowerCase(name)) != 0; }

// Null means not defined, while a pointer to an empty string means defined without a value. The
// pointer leads into the table itself, so use it before the defines change.
const std::string* TDefines::Value(std::string_view name) const
{
    const auto it = FSymbols.find(platform::LowerCase(name));
    return it == FSymbols.end() ? nullptr : &it->second;
}

// Gives the names in their folded, lower-case form, sorted so that the result is the same whatever
// order the table keeps.
std::vector<std::string> TDefines::Names() const
{
    std::vector<std::string> names;
    names.reserve(FSymbols.size());
    for (const auto& [name, value] : FSymbols)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

bool TDefines::SetMode(std::string_view name)
{
    const TMode* mode = nullptr;
    for (const TMode& m : Modes())
        if (tagindex::scan::TFoldedEqual()(name, m.Name))
            mode = &m;
    // An unknown mode leaves the defines as they were.
    if (!mode)
        return false;
    // The symbols of all modes go first, so none remain from the mode before: going from
    // delphiunicode to delphi must drop FPC_UNICODESTRINGS. This has to come before the defining
    // loop, as modes share symbols and clearing afterwards would remove FPC_DELPHI again.
    for (const TMode& m : Modes())
        for (const char* s : m.Symbols)
            Undefine(s);
    for (const char* s : mode->Symbols)
        Define(s);
    return true;
}

// The CPU is chosen when this program is compiled. On a CPU not listed here, and for the other
// fields, TTarget's own defaults stand.
TTarget BuiltInTarget()
{
    TTarget target;
#if defined(__x86_64__)
    target.Cpu = "x86_64";
#elif defined(__aarch64__)
    target.Cpu = "aarch64";
#elif defined(__i386__)
    target.Cpu = "i386";
#elif defined(__arm__)
    target.Cpu = "arm";
#endif
    return target;
}

// Asks the installed fpc for its target system, target CPU and version, in that order. The fields
// are set only once all three words have passed the checks, so a failure at any point gives the
// built-in target whole and never a mixture.
TTarget InstalledTarget()
{
    TTarget target = BuiltInTarget();
    std::string out;
    if (!RunProgram({"fpc", "-iTO", "-iTP", "-iV"}, out))
        return target;
    std::istringstream words(out);
    std::string os, cpu, version;
    if (!(words >> os >> cpu >> version))
        return target;
    const auto plain = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; });
    };
    // Output of another shape, such as a message, is turned away here. Looking at version[0] is
    // fine because a successful >> never yields an empty word.
    if (!plain(os) || !plain(cpu) || !plain(version) || !std::isdigit(static_cast<unsigned char>(version[0])))
        return target;
    target.Os = os;
    target.Cpu = cpu;
    target.Version = version;
    return target;
}

TDefines TargetDefines(const TTarget& target)
{
    TDefines defines;
    for (const char* s : CommonSymbols)
        defines.Define(s);
    // The version: "3.2.2" defines VER3, VER3_2, VER3_2_2 and the version macros.
    int parts[3] = {0, 0, 0};
    {
        std::istringstream in(target.Version);
        std::string part;
        for (int i = 0; i < 3 && std::getline(in, part, '.'); ++i)
            std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    }
    std::string ver = "VER" + std::to_string(parts[0]);
    defines.Define(ver);
    ver += "_" + std::to_string(parts[1]);
    defines.Define(ver);
    ver += "_" + std::to_string(parts[2]);
    defines.Define(ver);
    defines.Define("FPC_VERSION", std::to_string(parts[0]));
    defines.Define("FPC_RELEASE", std::to_string(parts[1]));
    defines.Define("FPC_PATCH", std::to_string(parts[2]));
    // Two decimal digits each for release and patch: 3.2.2 gives 30000 + 200 + 2 = 30202, so
    // versions compare as plain numbers while those parts stay below 100.
    defines.Define("FPC_FULLVERSION", std::to_string(parts[0] * 10000 + parts[1] * 100 + parts[2]));

    std::string upper;
    for (const char c : target.Cpu)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const TCpu* cpu = CpuOf(target)) {
        for (const char* s : cpu->Symbols)
            defines.Define(s);
        defines.Define(cpu->BigEndian ? "ENDIAN_BIG" : "ENDIAN_LITTLE");
        defines.Define(cpu->BigEndian ? "FPC_BIG_ENDIAN" : "FPC_LITTLE_ENDIAN");
        // Windows on x86_64 has no 80-bit type; the other x86 systems have it.
        if (cpu->Extended && target.Os != "win64")
            defines.Define("FPC_HAS_TYPE_EXTENDED");
        // Compared through a string_view because == on two char pointers would compare addresses,
        // not text.
        if (std::string_view(cpu->Name) == "x86_64")
            defines.Define("FPUSSE64");
    } else {
        // A CPU outside the table gets only a symbol made from its name, "wasm32" giving
        // CPUWASM32. Its byte order and word size are unknown, so no symbols are defined for them.
        defines.Define("CPU" + upper);
    }
    bool known = false;
    for (const TOs& os : Systems()) {
        if (target.Os != os.Name)
            continue;
        for (const char* s : os.Symbols)
            defines.Define(s);
        known = true;
    }
    // A system outside the table is defined by its name in upper case, without family symbols such
    // as UNIX.
    if (!known) {
        upper.clear();
        for (const char c : target.Os)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        defines.Define(upper);
    }
    return defines;
}

// An expression that cannot be read counts as false, so the caller cannot tell it from one that is
// really false.
bool EvaluateCondition(std::string_view expression, const TDefines& defines, const TTarget& target)
{
    const auto value = TCondition(expression, defines, target).Read();
    return value && value->Truth();
}

} // namespace model
