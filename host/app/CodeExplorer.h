// The Code Explorer: the current unit's outline as a tree (the project's declaration
// scanner over the editor's text, nested as the language server's outline nests it),
// kept up to date shortly after the user types, with the item the cursor is in
// selected. A click or Enter on an item puts the cursor on its declaration.
#pragma once

#include "index/scan/Declarations.h"

#include <QDockWidget>
#include <QMetaObject>
#include <QPointer>

#include <string>
#include <vector>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class PascalEditor;

class CodeExplorer : public QDockWidget {
    Q_OBJECT
public:
    // How long after the last key the outline is read again.
    static constexpr int ReadDelayMs = 400;

    explicit CodeExplorer(QWidget* parent);

    // The editor whose unit it shows (null for none), read once the editor has painted.
    void SetEditor(PascalEditor* editor);
    // Reads the unit and follows the cursor now rather than shortly.
    void Flush();

    QTreeWidget* tvwOutline;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Read();
    void FollowCursor();
    void Jump(QTreeWidgetItem* item);
    void AddItems(const std::vector<std::vector<int>>& children, const std::vector<int>& nodes,
        QTreeWidgetItem* parent);

    QPointer<PascalEditor> FEditor;
    QMetaObject::Connection FTextChanged;
    QMetaObject::Connection FCursorMoved;
    QMetaObject::Connection FPainted;
    QTimer* FReadTimer;
    bool FReadDue = false;
    std::vector<tagindex::TDeclaration> FDeclarations;
    std::vector<QTreeWidgetItem*> FItems; // FItems[i] shows FDeclarations[i]
    std::string FShape; // what the tree shows, less the lines: the same shape keeps its items
};

} // namespace app
