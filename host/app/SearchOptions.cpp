#include "host/app/SearchOptions.h"

#include <QBoxLayout>
#include <QCheckBox>

namespace app {

void SearchOptions::Add(QWidget* parent, QBoxLayout* layout, const FindRequest& request)
{
    chkMatchCase = new QCheckBox(QObject::tr("&Match case"), parent);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    chkMatchCase->setChecked(request.MatchCase);
    chkWholeWords = new QCheckBox(QObject::tr("&Whole words only"), parent);
    chkWholeWords->setObjectName(QStringLiteral("chkWholeWords"));
    chkWholeWords->setChecked(request.WholeWords);
    chkRegex = new QCheckBox(QObject::tr("&Regular expression"), parent);
    chkRegex->setObjectName(QStringLiteral("chkRegex"));
    chkRegex->setChecked(request.Regex);
    layout->addWidget(chkMatchCase);
    layout->addWidget(chkWholeWords);
    layout->addWidget(chkRegex);
}

void SearchOptions::Apply(FindRequest& request) const
{
    request.MatchCase = chkMatchCase->isChecked();
    request.WholeWords = chkWholeWords->isChecked();
    request.Regex = chkRegex->isChecked();
}

} // namespace app
