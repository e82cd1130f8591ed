#include "host/app/SearchResultsDock.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

namespace {

enum Role { PathRole = Qt::UserRole, LineRole, ColumnRole, LengthRole, TextRole };

} // namespace

SearchResultsDock::SearchResultsDock(QWidget* parent) : QDockWidget(tr("Search Results"), parent)
{
    setObjectName(QStringLiteral("SearchResultsDock"));
    auto* body = new QWidget(this);
    lstResults = new QTreeWidget(body);
    lstResults->setObjectName(QStringLiteral("lstResults"));
    lstResults->setHeaderHidden(true);
    lstResults->setUniformRowHeights(true);
    lstResults->setColumnCount(1);
    lstResults->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lstResults->header()->setStretchLastSection(false);
    lblState = new QLabel(body);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setTextFormat(Qt::PlainText);
    barProgress = new QProgressBar(body);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setTextVisible(false);
    barProgress->setMaximumWidth(200);
    btnStop = new QPushButton(tr("&Stop"), body);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    connect(btnStop, &QPushButton::clicked, this, &SearchResultsDock::StopRequested);
    connect(lstResults, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Activated(item); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(lblState, 1);
    bar->addWidget(barProgress);
    bar->addWidget(btnStop);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addWidget(lstResults, 1);
    setWidget(body);
}

void SearchResultsDock::Begin(const FileSearchRequest& request)
{
    lstResults->clear();
    FLastFile = nullptr;
    FFolder = request.Folder;
    FText = request.Find.Text;
    FLines = FFiles = FFailed = 0;
    barProgress->setRange(0, 0);
    barProgress->show();
    btnStop->setEnabled(true);
    lblState->setText(tr("Searching %1 for \"%2\"...").arg(QDir::toNativeSeparators(FFolder), FText));
    show();
    raise();
}

void SearchResultsDock::Add(const std::vector<FileMatch>& matches)
{
    const QDir folder(FFolder);
    for (const FileMatch& m : matches) {
        if (!FLastFile || FLastFile->data(0, PathRole).toString() != m.Path) {
            FLastFile = new QTreeWidgetItem(lstResults);
            FLastFile->setData(0, PathRole, m.Path);
            FLastFile->setExpanded(true);
            ++FFiles;
        }
        auto* item = new QTreeWidgetItem(FLastFile);
        item->setText(0, QStringLiteral("%1: %2").arg(m.Line, 5).arg(m.Text.trimmed()));
        item->setToolTip(0, m.Text);
        item->setData(0, PathRole, m.Path);
        item->setData(0, LineRole, m.Line);
        item->setData(0, ColumnRole, m.Column);
        item->setData(0, LengthRole, m.Length);
        item->setData(0, TextRole, m.Text);
        FLastFile->setText(0, QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(folder.relativeFilePath(m.Path)))
            .arg(FLastFile->childCount()));
        if (FLines++ == 0)
            lstResults->setCurrentItem(item);
    }
}

void SearchResultsDock::SetProgress(int done, int total, int failed)
{
    barProgress->setRange(0, std::max(total, 1));
    barProgress->setValue(done);
    FFailed = failed;
    lblState->setText(tr("Searching %1 for \"%2\": %3 of %4 files, %5")
                          .arg(QDir::toNativeSeparators(FFolder), FText).arg(done).arg(total).arg(Summary()));
}

QString SearchResultsDock::Summary() const
{
    QString text = FLines == 1 ? tr("1 line") : tr("%1 lines").arg(FLines);
    text += FFiles == 1 ? tr(" in 1 file") : tr(" in %1 files").arg(FFiles);
    if (FFailed > 0)
        text += tr(" (%1 could not be read)").arg(FFailed);
    return text;
}

void SearchResultsDock::End(bool stopped)
{
    btnStop->setEnabled(false);
    barProgress->hide();
    lblState->setText((stopped ? tr("Stopped: ") : tr("Found ")) + Summary()
        + tr(" of \"%1\" in %2").arg(FText, QDir::toNativeSeparators(FFolder)));
}

QString SearchResultsDock::State() const { return lblState->text(); }

void SearchResultsDock::Activated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // A file's row opens it at its first match.
    if (item->childCount() > 0)
        item = item->child(0);
    const int line = item->data(0, LineRole).toInt();
    if (line <= 0)
        return;
    emit OpenRequested(FileMatch{item->data(0, PathRole).toString(), line, item->data(0, ColumnRole).toInt(),
        item->data(0, LengthRole).toInt(), item->data(0, TextRole).toString()});
}

} // namespace app
