// The declaration scanner and the reference finder on arbitrary file bytes.
//
// Input: [name length][name][file bytes]; the name is what the reference finder looks
// for. Every entry must point at a line the file has, in ascending order, with a kind
// and visibility the tag record defines, at a line that can start it, and the same
// entries as the scan of the file's lines held in memory; the reference
// finder must report exactly the lines that mention the name, each with its entry text.
#include "fuzz/FuzzSupport.h"

#include "addin/analysis/RefPrsr.h"
#include "addin/analysis/TagLst.h"
#include "addin/analysis/TagPrsr.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using analysis::RTagItem;
using analysis::TTagList;

bool KindAllowed(uint8_t k) { return k == 0 || k == 1 || k == 2 || k == 3 || k == 7 || k == 11 || k == 12; }
bool VisibilityAllowed(uint8_t v) { return v == 0 || v == 4 || v == 5 || v == 6 || v == 8 || v == 9; }

std::string_view LeftTrimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    return s;
}

// The keyword that starts a declaration of kind k; empty for a class line.
std::string_view KeywordOf(uint8_t k)
{
    switch (k) {
    case analysis::tkProcedure: return "procedure";
    case analysis::tkFunction: return "function";
    case analysis::tkProperty: return "property";
    case analysis::tkConstructor: return "constructor";
    case analysis::tkDestructor: return "destructor";
    default: return {};
    }
}

bool Same(const RTagItem& a, const RTagItem& b)
{
    return a.Name == b.Name && a.Kind == b.Kind && a.Visibility == b.Visibility && a.LineNo == b.LineNo;
}

void CheckDeclarations(const TTagList& list, const std::vector<std::string>& lines)
{
    int32_t last = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const RTagItem& t = list[i];
        FUZZ_CHECK(KindAllowed(t.Kind));
        FUZZ_CHECK(VisibilityAllowed(t.Visibility));
        FUZZ_CHECK(t.LineNo > last);
        FUZZ_CHECK(static_cast<size_t>(t.LineNo) <= lines.size());
        last = t.LineNo;
        // The entry's line is one that opens a declaration of its kind.
        const std::string_view start = LeftTrimmed(lines[static_cast<size_t>(t.LineNo - 1)]);
        const std::string_view keyword = KeywordOf(t.Kind);
        if (keyword.empty()) {
            FUZZ_CHECK(t.Kind == analysis::tkClass);
            FUZZ_CHECK(start.find("class") != std::string_view::npos);
            FUZZ_CHECK(std::string_view(t.Name).substr(0, start.size()) == start);
        } else {
            FUZZ_CHECK(analysis::FirstWord(start) == keyword);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t nameLength = 0;
    if (!in.empty()) {
        nameLength = static_cast<uint8_t>(in[0]) % 32;
        in.remove_prefix(1);
    }
    const std::string name(in.substr(0, nameLength));
    in.remove_prefix(std::min(nameLength, in.size()));

    const std::string path = fuzz::ScratchDir() + "/unit.pas";
    fuzz::WriteBytes(path, in);
    const std::vector<std::string> lines = fuzz::ReferenceLines(in);

    TTagList tags, bodies;
    analysis::ParseDeclarations(path, tags, bodies);
    CheckDeclarations(tags, lines);
    CheckDeclarations(bodies, lines);
    // Every start line opens one entry at most, in one list or the other.
    for (int i = 0, j = 0; i < tags.Count() && j < bodies.Count();) {
        FUZZ_CHECK(tags[i].LineNo != bodies[j].LineNo);
        (tags[i].LineNo < bodies[j].LineNo) ? ++i : ++j;
    }
    // The streaming form gives the same entries in the same order.
    std::vector<RTagItem> streamedTags, streamedBodies;
    analysis::ScanDeclarations(
        path, [&](const RTagItem& t) { streamedTags.push_back(t); },
        [&](const RTagItem& t) { streamedBodies.push_back(t); });
    FUZZ_CHECK(streamedTags.size() == static_cast<size_t>(tags.Count()));
    FUZZ_CHECK(streamedBodies.size() == static_cast<size_t>(bodies.Count()));
    for (int i = 0; i < tags.Count(); ++i)
        FUZZ_CHECK(Same(streamedTags[static_cast<size_t>(i)], tags[i]));
    for (int i = 0; i < bodies.Count(); ++i)
        FUZZ_CHECK(Same(streamedBodies[static_cast<size_t>(i)], bodies[i]));

    // The file's scan passes over lines in bulk; the same lines held in memory are judged
    // one by one, and give the same entries.
    TTagList lineTags, lineBodies;
    analysis::ScanDeclarationLines(
        [&, i = size_t(0)](std::string_view& line) mutable {
            if (i == lines.size())
                return false;
            line = lines[i++];
            return true;
        },
        [&](const RTagItem& t) { analysis::AddTag(lineTags, t); },
        [&](const RTagItem& t) { analysis::AddTag(lineBodies, t); });
    FUZZ_CHECK(lineTags.Count() == tags.Count());
    FUZZ_CHECK(lineBodies.Count() == bodies.Count());
    for (int i = 0; i < tags.Count(); ++i)
        FUZZ_CHECK(Same(lineTags[i], tags[i]));
    for (int i = 0; i < bodies.Count(); ++i)
        FUZZ_CHECK(Same(lineBodies[i], bodies[i]));

    TTagList refs;
    analysis::FindReferences(path, name, refs);
    std::vector<RTagItem> expected;
    for (size_t j = 0; j < lines.size(); ++j) {
        if (!analysis::LineMentions(lines[j], name))
            continue;
        RTagItem item;
        char number[32];
        std::snprintf(number, sizeof number, "%4zu ", j + 1);
        item.Name = number + std::string(LeftTrimmed(lines[j]));
        item.LineNo = static_cast<int32_t>(j + 1);
        expected.push_back(item);
    }
    FUZZ_CHECK(static_cast<size_t>(refs.Count()) == expected.size());
    int32_t last = 0;
    for (int i = 0; i < refs.Count(); ++i) {
        FUZZ_CHECK(refs[i].Kind == analysis::tkReference);
        FUZZ_CHECK(refs[i].Visibility == analysis::tvNone);
        FUZZ_CHECK(refs[i].LineNo > last);
        FUZZ_CHECK(static_cast<size_t>(refs[i].LineNo) <= lines.size());
        last = refs[i].LineNo;
        FUZZ_CHECK(Same(refs[i], expected[static_cast<size_t>(i)]));
    }
    return 0;
}
