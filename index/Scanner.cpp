// The declaration scanner's entry points: a unit's text, lines or file, read by the
// parser of Parser.h.
#include "index/Declarations.h"
#include "index/Parser.h"
#include "index/UnitText.h"

namespace tagindex {

std::vector<TDeclaration> ScanUnitText(const TUnitText& unit)
{
    return scan::TParser(unit.Text).Run();
}

void ScanLines(const TLines& lines, const TDeclarationSink& sink)
{
    for (const auto& d : DeclarationsOfLines(lines))
        sink(d);
}

void ScanText(std::string_view text, const TDeclarationSink& sink)
{
    for (const auto& d : DeclarationsOfText(text))
        sink(d);
}

void ScanFile(const std::string& fileName, const TDeclarationSink& sink)
{
    for (const auto& d : DeclarationsOfFile(fileName))
        sink(d);
}

std::vector<TDeclaration> DeclarationsOfLines(const TLines& lines) { return ScanUnitText(UnitTextOf(lines)); }
std::vector<TDeclaration> DeclarationsOfText(std::string_view text) { return ScanUnitText(UnitTextOf(text)); }
std::vector<TDeclaration> DeclarationsOfFile(const std::string& fileName)
{
    return ScanUnitText(LoadUnitFile(fileName));
}

} // namespace tagindex

