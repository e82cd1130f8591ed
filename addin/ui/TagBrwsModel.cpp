#include "addin/ui/TagBrwsModel.h"

#include "platform/qt/AnsiText.h"

namespace addin {

void TTagListModel::SetTags(const analysis::TTagList* tags)
{
    beginResetModel();
    FTags = tags;
    endResetModel();
}

const analysis::RTagItem* TTagListModel::TagAt(int row) const
{
    if (!FTags || row < 0 || row >= FTags->Count())
        return nullptr;
    return &(*FTags)[row];
}

int TTagListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FTags)
        return 0;
    return FTags->Count();
}

QVariant TTagListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const analysis::RTagItem* tag = TagAt(index.row());
    if (!tag)
        return {};
    return platform::FromAnsi(tag->Name);
}

} // namespace addin
