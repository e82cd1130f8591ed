#include "host/app/ExpertsDialog.h"

#include "platform/qt/AnsiText.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

ExpertsDialog::ExpertsDialog(QWidget* parent, const std::vector<kit::LoadedExpert>& experts) : QDialog(parent)
{
    setWindowTitle(tr("Loaded Experts"));
    lvExperts = new QTreeWidget(this);
    lvExperts->setHeaderLabels({ tr("Name"), tr("ID string"), tr("Library") });
    lvExperts->setRootIsDecorated(false);
    lvExperts->setAllColumnsShowFocus(true);
    for (const kit::LoadedExpert& expert : experts) {
        auto* item = new QTreeWidgetItem(lvExperts);
        item->setText(0, platform::FromAnsi(expert.Name));
        item->setText(1, platform::FromAnsi(expert.IDString));
        item->setText(2, QFile::decodeName(expert.LibraryPath.c_str()));
        item->setToolTip(2, item->text(2));
    }
    for (int c = 0; c < 2; ++c)
        lvExperts->resizeColumnToContents(c);
    lvExperts->header()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    if (experts.empty())
        layout->addWidget(new QLabel(tr("No expert is loaded."), this));
    layout->addWidget(lvExperts);
    layout->addWidget(buttons);
    resize(720, 260);
}

} // namespace app
