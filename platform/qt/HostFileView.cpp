#include "platform/qt/HostFileView.h"

#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QPointer>

namespace platform::qt {

void InstallHostFileView()
{
    if (!qApp)
        return;
    for (QObject* child : qApp->children()) {
        if (!qobject_cast<THostFileView*>(child))
            continue;
        QPointer<QObject> object(child);
        SetFileView([object](const std::string& fileName, std::string& text) {
            auto* view = qobject_cast<THostFileView*>(object.data());
            return view && view->FileText(fileName, text);
        });
        return;
    }
}

TFileViewObject::TFileViewObject(QObject* application, TView view) : QObject(application), FView(std::move(view)) {}

bool TFileViewObject::FileText(const std::string& fileName, std::string& text) { return FView && FView(fileName, text); }

} // namespace platform::qt
