// The conditional symbols a unit is read with: the compiler's own for a target, what
// the settings add, and what {$define} and {$mode} change as the unit is read. Names
// compare without case, as the compiler's do.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace model {

// The platform the code is compiled for, in the compiler's words.
struct TTarget {
    std::string Os = "linux";      // what `fpc -iTO` prints
    std::string Cpu = "x86_64";    // `fpc -iTP`
    std::string Version = "3.2.2"; // `fpc -iV`
    bool operator==(const TTarget&) const = default;
};

// The target this program was built for, with the compiler version Debian 12 ships.
TTarget BuiltInTarget();
// The target of the fpc on the PATH, asked with `fpc -iTO -iTP -iV` (an argument
// vector, no shell); BuiltInTarget() when there is none or it answers nothing usable.
TTarget InstalledTarget();

class TDefines {
public:
    // A symbol, with the value {$define X := V} or a macro gives it ("" for none).
    void Define(std::string_view name, std::string_view value = {});
    void Undefine(std::string_view name);
    bool Defined(std::string_view name) const;
    // The value of a defined symbol; nullptr when it is not defined.
    const std::string* Value(std::string_view name) const;
    // The symbols in small letters, sorted: for messages and tests.
    std::vector<std::string> Names() const;
    // The symbols {$mode NAME} defines (FPC_OBJFPC, FPC_DELPHI, ...) replaced by those
    // of name; false when name is no mode.
    bool SetMode(std::string_view name);

private:
    std::unordered_map<std::string, std::string> FSymbols; // by the name in small letters
};

// What the compiler defines before it reads a unit for the target, in its default
// mode: FPC, VER3, VER3_2, VER3_2_2, FPC_FULLVERSION=30202 and the other version
// macros; the CPU's (CPUX86_64, CPUAMD64, CPU64, ENDIAN_LITTLE, ...) and the operating
// system's (LINUX, UNIX, HASUNIX, ...) symbols; the floating-point types it has. The
// table is in Defines.cpp; a CPU or system it does not know adds only its own name.
TDefines TargetDefines(const TTarget& target);

// The value of a {$if}/{$elseif} expression: defined(X), undefined(X), declared(X)
// (false: nothing is known of declarations while a unit is read), not, and, or, xor,
// the comparisons, + - * div mod, parentheses, numbers, quoted texts, and symbols,
// which stand for their values (a symbol without one, or not defined, is 0);
// sizeof(pointer) and its kin are the target's sizes. What cannot be read is false.
bool EvaluateCondition(std::string_view expression, const TDefines& defines, const TTarget& target);

} // namespace model
