// The Code Explorer: the current unit's outline as a tree (the project's declaration
// scanner over the editor's text, nested as the language server's outline nests it),
// kept up to date shortly after the user types, with the item the cursor is in
// selected. A click or Enter on an item puts the cursor on its declaration. A unit of
// a megabyte or more is read on a thread of its own, so the editor never waits for it.
#pragma once

#include "index/scan/Declarations.h"
#include "index/scan/Outline.h"

#include <QDockWidget>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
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

    // Units this long or longer are read off the editor's thread.
    static constexpr long BackgroundBytes = 1 << 20;

    explicit CodeExplorer(QWidget* parent);
    ~CodeExplorer() override;

    // The editor whose unit it shows (null for none), read once the editor has painted.
    void SetEditor(PascalEditor* editor);
    // Reads the unit and follows the cursor now rather than shortly (a long unit: starts
    // reading it).
    void Flush();

    // What a read of a unit makes.
    struct TRead {
        std::vector<tagindex::TDeclaration> Declarations;
        tagindex::TOutline Outline;
        std::string Shape; // the tree less its lines: the same shape keeps its items
    };
    static TRead ReadOutline(std::string_view text);

    QTreeWidget* tvwOutline;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Read();
    void Apply(TRead read);
    void ReadDone(unsigned generation, std::shared_ptr<TRead> read);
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
    std::string FShape; // of what the tree shows
    struct TReader {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<TReader> FReaders; // a read for an editor shown no more runs to its end apart
    bool FReading = false; // a read of the editor shown now is at work
    unsigned FGeneration = 0; // the editor shown now; a read for another is dropped
};

} // namespace app
