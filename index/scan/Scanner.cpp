// The declaration scanner's entry points: a unit's text, lines or file, read by the
// parser of Parser.h.
#include "index/scan/Declarations.h"
#include "index/scan/Parser.h"
#include "index/scan/UnitText.h"

namespace tagindex {

TDeclaration& TDeclarationList::emplace_back()
{
    if (FSize == FItems.size()) {
        ++FSize;
        return FItems.emplace_back();
    }
    // A kept one takes every field's default by a copy of a new one, which keeps the
    // memory of its strings (a move would give it up).
    static const TDeclaration fresh;
    TDeclaration& d = FItems[FSize++];
    d = fresh;
    return d;
}

std::vector<TDeclaration> TDeclarationList::Release()
{
    FItems.resize(FSize);
    FSize = 0;
    return std::move(FItems);
}

void ScanUnitText(const TUnitText& unit, TDeclarationList& declarations, TScanTexts texts)
{
    scan::TParser(unit.Text, declarations, texts).Run();
}

std::vector<TDeclaration> ScanUnitText(const TUnitText& unit)
{
    TDeclarationList declarations;
    ScanUnitText(unit, declarations);
    return declarations.Release();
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

