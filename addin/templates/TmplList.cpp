#include "addin/templates/TmplList.h"

#include "platform/Exceptions.h"

namespace addin {

int TTemplateList::AddTemplate(const TTemplateItemRec& item)
{
    FItems.push_back(item);
    return Count() - 1;
}

void TTemplateList::GetTemplate(int index, TTemplateItemRec& item) const
{
    if (index < 0 || index >= Count())
        platform::ListIndexError(index);
    item = FItems[static_cast<size_t>(index)];
}

int TTemplateList::IndexOfKey(const std::string& key) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

} // namespace addin
