// The list control of the tag browser: a list view whose own type-ahead search is
// switched off, because typed letters belong to the browser's incremental search and
// must never move the selection behind its back. A press or drag below the last row
// keeps the selection, as a list box does, instead of clearing it; so does a Ctrl+click
// on the selected row, which a list box of single selection never deselects.
#pragma once

#include <QListView>

namespace addin {

class TBrowserListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

    void keyboardSearch(const QString&) override {}

    // The selected row, or -1 when no row is selected.
    int SelectedRow() const;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace addin
