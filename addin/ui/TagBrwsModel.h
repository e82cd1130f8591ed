// The rows of the tag browser's lists: a model over a tag list the caller owns, so a
// unit of any size costs no widget items. Row i shows tag i.
#pragma once

#include "addin/analysis/TagLst.h"

#include <QAbstractListModel>

namespace addin {

class TTagListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows tags (null: no rows). The list must outlive the model or be replaced first.
    void SetTags(const analysis::TTagList* tags);
    const analysis::TTagList* Tags() const { return FTags; }
    // The tag of a row, or null when the row is outside the list.
    const analysis::RTagItem* TagAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the tag's Name.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const analysis::TTagList* FTags = nullptr;
};

} // namespace addin
