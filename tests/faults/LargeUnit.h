// A unit of some 400 KB, as large units look: a class with many methods declared at
// the top, and their bodies below, each with a comment and a call of Paint or Erase.
// A read fault at 128 KiB lands among the bodies.
#pragma once

#include <string>
#include <vector>

namespace fault_test {

constexpr int LargeUnitRoutines = 3000;
constexpr int PaintLine = 8;  // "    procedure Paint;"
constexpr int EraseLine = 9;  // "    procedure Erase;"

inline std::vector<std::string> LargeUnitLines()
{
    std::vector<std::string> lines = {"unit Large;", "", "interface", "", "type", "  TShape = class(TObject)",
        "  public", "    procedure Paint;", "    procedure Erase;"};
    for (int i = 0; i < LargeUnitRoutines; ++i)
        lines.push_back("    procedure Step" + std::to_string(i) + ";");
    for (const char* line : {"  end;", "", "implementation", ""})
        lines.push_back(line);
    for (int i = 0; i < LargeUnitRoutines; ++i) {
        lines.push_back("procedure TShape.Step" + std::to_string(i) + ";");
        lines.push_back("begin");
        lines.push_back("  { step " + std::to_string(i) + " of the outline, drawn once the shape is placed }");
        lines.push_back(i % 2 ? "  Erase;" : "  Paint;");
        lines.push_back("end;");
        lines.push_back("");
    }
    lines.push_back("end.");
    return lines;
}

// Each line followed by CR LF.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

inline std::string LargeUnit() { return Joined(LargeUnitLines()); }

} // namespace fault_test
