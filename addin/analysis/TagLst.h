// The tag record shared by the scanner, the reference finder and the tag browser, and
// the list that owns such records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// Kind codes.
constexpr uint8_t tkReference = 0, tkClass = 1, tkProcedure = 2, tkFunction = 3, tkProperty = 7,
                  tkDestructor = 11, tkConstructor = 12;
// Visibility codes.
constexpr uint8_t tvNone = 0, tvEvent = 4, tvPrivate = 5, tvProtected = 6, tvPublic = 8,
                  tvPublished = 9;

inline bool IsRoutineKind(uint8_t kind)
{
    return kind == tkProcedure || kind == tkFunction || kind == tkDestructor || kind == tkConstructor;
}

struct RTagItem {
    std::string Name;
    uint8_t Kind = 0;
    uint8_t Visibility = 0;
    int32_t Reserved = 0;
    int32_t LineNo = 0;
};

class TTagList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Copies the record at index; raises EListError "List index out of bounds (%d)"
    // for an index outside 0..Count-1.
    void GetTag(int index, RTagItem& item) const;
    // Direct read access for callers that already checked the index.
    const RTagItem& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
    // Releases every record; Count becomes 0.
    void ClearTags() { FItems.clear(); }

private:
    friend void AddTag(TTagList& list, const RTagItem& item);
    friend void AddTag(TTagList& list, RTagItem&& item);
    std::vector<RTagItem> FItems;
};

// Receives the entries of a scan one by one, as they are made, so a caller can handle
// a file of any size without holding its entries.
using TTagSink = std::function<void(const RTagItem& item)>;

// Hands over the lines of a text held in memory, one per call, without their line
// ends; false when no line is left.
using TLineSource = std::function<bool(std::string_view& line)>;

// Appends a copy of item.
void AddTag(TTagList& list, const RTagItem& item);
void AddTag(TTagList& list, RTagItem&& item);

} // namespace analysis
