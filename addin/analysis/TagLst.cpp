#include "addin/analysis/TagLst.h"

#include "platform/Exceptions.h"

namespace analysis {

void TTagList::GetTag(int index, RTagItem& item) const
{
    if (index < 0 || index >= Count())
        platform::ListIndexError(index);
    item = FItems[static_cast<size_t>(index)];
}

void AddTag(TTagList& list, const RTagItem& item)
{
    list.FItems.push_back(item);
}

void AddTag(TTagList& list, RTagItem&& item)
{
    list.FItems.push_back(std::move(item));
}

} // namespace analysis
