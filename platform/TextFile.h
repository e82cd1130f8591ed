// Line-by-line reading of a text file, streaming: memory is bounded by the longest
// line, not by the file.
//
// A line ends at a carriage return (13); a line feed (10) directly after it belongs
// to that line end. A line feed that follows no carriage return also ends a line
// (files here end lines with LF). A byte 26 (Ctrl-Z) ends the file. Lines of any
// length are read whole; NUL bytes are ordinary characters.
//
// The file is opened read-only and closed by the destructor, however reading ends.
// Only a regular file is read. A read error raises platform::EInOutError with its
// cause: the lines read before it stay read, and no further line is given.
#pragma once

#include "platform/ByteScan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The words that ReadLineStartingWith looks for at line starts.
using bytescan::TLineStarts;

// How the host presents a unit's file to the readers of this program: given the name of
// a file that opened, it puts the text to read in place of the file's bytes into text
// and returns true, or returns false to have the bytes read as they are. A host that
// keeps a unit in another encoding than Windows-1252 shows it so in the add-in's view.
using TFileView = std::function<bool(const std::string& fileName, std::string& text)>;
// Installs view for every TTextFileReader made from now on; an empty one removes it.
// Returns the view it replaces.
TFileView SetFileView(TFileView view);

class TTextFileReader {
public:
    // Throws EInOutError with the cause ("File not found", "Access denied", ...) when
    // the file cannot be opened. A directory gives "Access denied", anything else that
    // is not a regular file (a FIFO, a device, a socket) "Not a regular file"; opening
    // never waits for a FIFO's writer. A file that opened is read as the file view
    // (SetFileView) presents it, if one does.
    explicit TTextFileReader(const std::string& fileName);
    ~TTextFileReader();
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;

    // Reads the next line without its line end. False when no line is left: at the end
    // of the file or at Ctrl-Z. A file that ends with a line end has no further empty
    // line after it; an empty file has no line. This and the calls below raise
    // EInOutError when a read fails.
    bool ReadLine(std::string& line);
    // The same, as a view that stays valid until the next ReadLine or Eof call.
    bool ReadLine(std::string_view& line);

    // Passes over the lines that do not hold needle and reads the next one that does,
    // adding to lineCount one for each line passed over and one for the line read.
    // False when no such line is left (lineCount then counts every remaining line).
    // Gives the same lines and counts as ReadLine with a search in each line, but
    // searches the buffer as a whole, so unmatched lines cost no per-line work.
    bool ReadLineContaining(std::string_view needle, std::string_view& line, long long& lineCount);

    // Passes over the lines that neither begin with one of starts' words (after their
    // leading bytes up to 32: blanks and control bytes) nor hold the watched text, and
    // reads the next one that does, adding to lineCount as ReadLineContaining does;
    // LineHolds then tells whether it holds the watched text. False when no such line
    // is left. Gives the same lines, counts and LineHolds as ReadLine with those tests
    // on each line, but finds the lines in bulk, a few bytes of work per line passed.
    bool ReadLineStartingWith(const TLineStarts& starts, std::string_view& line, long long& lineCount);

    // True when no further line can be read.
    bool Eof();

    // Has each ReadLine also tell, through LineHolds, whether the line it read holds
    // needle. It is worked out when first asked, so a caller that needs it for few lines
    // pays for few; ReadLineStartingWith finds such lines in the same pass as the line
    // starts. An empty needle (or one with a line end) is in no line. After
    // ReadLineContaining, LineHolds tells nothing.
    void Watch(std::string_view needle);
    bool LineHolds() { return FHoldsKnown ? FHolds : SettleHolds(); }

private:
    bool Fill();
    bool SettleHolds(); // works out FHolds for the line at FHoldsAt
    void HoldsLater(const char* at, const char* end); // the line just read is [at, end) in FBuf
    size_t NextStop(size_t from); // the next byte at or after from that ends a line, or FLen
    size_t WatchedFrom(size_t start); // the watched text's first place at or after start, or FLen
    size_t WholeLinesEnd(); // where the whole lines before any Ctrl-Z in FBuf end, at or after FPos
    // The whole lines ahead in the buffer, from FPos to WholeLinesEnd. When there are none
    // (a line that runs past the buffer, or the last line of the file), ahead is empty and
    // that line is read into line and counted. False when no line is left.
    bool WholeLinesAhead(std::string_view& ahead, std::string_view& line, long long& lineCount);
    void PassTo(const char* lineStart);  // goes on at lineStart, a line start in FBuf
    void PassLineEnd(const char* stop);  // goes on after the line end at stop in FBuf

    int FFd = -1;      // the file; -1 when reading FView
    std::string FView; // the text the file view gave in place of the file's bytes
    size_t FViewAt = 0;
    char* FBuf = nullptr;
    size_t FPos = 0;   // next unread byte in FBuf
    size_t FLen = 0;   // bytes held in FBuf
    bool FEnd = false; // end of file, Ctrl-Z or read error reached
    bool FSkipLf = false; // the last line ended with CR: a following LF belongs to it
    size_t FWholeEnd = 0; // just after the last line end in FBuf before its first Ctrl-Z; FPos if none
    bool FWholeKnown = false; // FWholeEnd is valid for the current buffer
    size_t FWinBase = 0;      // start of the 64-byte window FWinMask describes
    unsigned long long FWinMask = 0; // its bytes that end a line or the file
    bool FWinValid = false;
    std::string FWatch;       // the text LineHolds reports on; empty for none
    size_t FWatchAt = 0;      // its first place in FBuf at or after where it was last looked for, or FLen
    bool FWatchKnown = false;
    bool FHolds = false;      // the last line read holds FWatch
    bool FHoldsKnown = true;  // FHolds is worked out; else the line is [FHoldsAt, FHoldsEnd)
    const char* FHoldsAt = nullptr;
    const char* FHoldsEnd = nullptr;
    std::string FLong; // a line that spans buffer refills
};

} // namespace platform
