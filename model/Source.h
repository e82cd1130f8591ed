// A unit's text as the compiler reads it for one set of defines: conditional code that
// does not hold is left out, {$define}, {$undef} and {$mode} change the defines as they
// are met, and {$I}/{$include} files are read in where they stand. Each file keeps its
// own lines and columns, so everything found in it points back to where it is written.
#pragma once

#include "index/scan/Lexer.h"
#include "model/Defines.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

constexpr uint32_t NoFile = static_cast<uint32_t>(-1);

// A piece of a file: from line StartLine, byte column StartColumn, up to (not with)
// EndColumn of EndLine; all 1-based.
struct TRegion {
    int StartLine = 0, StartColumn = 0, EndLine = 0, EndColumn = 0;
    bool operator==(const TRegion&) const = default;
};

struct TSourceFile {
    std::string Path;
    // The file's text with LF line ends, every directive and every piece of code a
    // conditional leaves out turned into blanks (line ends kept): the compiler's view,
    // with every byte where the file has it.
    std::string Text;
    std::vector<TRegion> Inactive; // the code conditionals leave out, in text order
    uint32_t Parent = NoFile;      // the file that includes this one
    int IncludedAt = 0;            // the line of the {$I} in Parent
    bool BlankedWide = false;      // a byte above 127 was blanked: Text's columns are not the file's characters
};

// In the text of one file, at offset At, the text of file Included is read.
struct TSplice {
    size_t At = 0;
    uint32_t Included = 0;
};

struct TSourceProblem {
    uint32_t File = 0;
    TRegion Where;
    std::string Message;
};

struct TSource {
    std::vector<TSourceFile> Files;            // [0] the unit; a file included twice is here twice
    std::vector<std::vector<TSplice>> Splices; // for each file, by offset
    std::vector<TSourceProblem> Problems;      // an include file not found, a conditional left open
    std::string Mode;                          // the last {$mode} in force, in small letters; "" for none
};

// What reading a unit needs from its surroundings.
class TSourceAccess {
public:
    virtual ~TSourceAccess() = default;
    // The text of a file: an editor's unsaved text first, else the file; false when
    // it cannot be read.
    virtual bool ReadText(const std::string& path, std::string& text) const = 0;
    // The include file a {$I name} in a file of folder dir names; "" when none is found.
    virtual std::string FindInclude(const std::string& name, const std::string& dir) const = 0;
};

// Reads a unit's text (any line ends; a Ctrl-Z ends it) with the defines given, which
// the unit's own directives change. Include files nest up to 16 deep.
TSource ReadSource(const std::string& path, std::string_view text, TDefines& defines, const TTarget& target,
                   const TSourceAccess& access);

// A token of the unit, with the file it stands in and its place in the unit's whole
// sequence of tokens (Seq counts from 0 across every file read in).
struct TSourceToken : tagindex::TToken {
    uint32_t File = 0;
    uint32_t Seq = 0;
    size_t Offset = 0; // where it starts in its file's text ("&" of an escaped word included)
};

// The tokens of a source in the order the compiler reads them, include files in place.
class TTokenStream {
public:
    explicit TTokenStream(const TSource& source);
    TSourceToken Next(); // a token of type End once everything is read, and then again
    uint32_t Count() const { return FSeq; }

private:
    struct TFrame {
        uint32_t File;
        tagindex::TLexer Lexer;
        size_t NextSplice = 0;
        bool HasPending = false;
        tagindex::TToken Pending;
    };
    const TSource& FSource;
    std::vector<TFrame> FStack;
    uint32_t FSeq = 0;
};

} // namespace model
