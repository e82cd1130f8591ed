// The check boxes of how a text is matched, shared by the Find, Replace and Find in
// Files dialogs: case, whole words, regular expression.
#pragma once

#include "host/app/Prompts.h"

class QBoxLayout;
class QCheckBox;
class QWidget;

namespace app {

struct SearchOptions {
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkWholeWords = nullptr;
    QCheckBox* chkRegex = nullptr;

    // Adds the boxes to layout, set as request has them.
    void Add(QWidget* parent, QBoxLayout* layout, const FindRequest& request);
    // Copies what the boxes say into request.
    void Apply(FindRequest& request) const;
};

} // namespace app
