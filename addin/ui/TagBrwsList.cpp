#include "addin/ui/TagBrwsList.h"

#include <QItemSelectionModel>

int TBrowserListView::SelectedRow() const
{
    const QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return -1;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return current.row();
    // A selection without a current row (not made by this window, but possible).
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
