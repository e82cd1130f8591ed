// "Loaded Experts": each loaded expert's name, id string and library.
#pragma once

#include "host/kit/ExpertLoader.h"

#include <QDialog>

#include <vector>

class QTreeWidget;

namespace app {

class ExpertsDialog : public QDialog {
    Q_OBJECT
public:
    ExpertsDialog(QWidget* parent, const std::vector<kit::LoadedExpert>& experts);
    QTreeWidget* List() const { return lvExperts; }

private:
    QTreeWidget* lvExperts;
};

} // namespace app
