// The dock of Find in Files' results: one row per file with its matching lines below
// it, filled as the search goes, with its progress and a button to stop it. Enter or a
// double click on a line opens its unit there.
#pragma once

#include "host/app/FileSearch.h"

#include <QDockWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class SearchResultsDock : public QDockWidget {
    Q_OBJECT
public:
    explicit SearchResultsDock(QWidget* parent);

    // A new search: the list is emptied.
    void Begin(const FileSearchRequest& request);
    void Add(const std::vector<FileMatch>& matches);
    void SetProgress(int done, int total, int failed);
    void End(bool stopped);
    // What the dock says of the search ("Found 3 lines in 2 files").
    QString State() const;
    int MatchCount() const { return FLines; }

    QTreeWidget* lstResults;
    QPushButton* btnStop;
    QProgressBar* barProgress;

signals:
    void OpenRequested(const app::FileMatch& match);
    void StopRequested();

private:
    void Activated(QTreeWidgetItem* item);
    QString Summary() const;

    QLabel* lblState;
    QString FFolder;
    QString FText;
    QTreeWidgetItem* FLastFile = nullptr;
    int FLines = 0;
    int FFiles = 0;
    int FFailed = 0;
};

} // namespace app
