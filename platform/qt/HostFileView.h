// The host's file view (platform/TextFile.h) across the boundary between a host and an
// add-in library. Each has its own copy of the platform, and the one object they share
// is the QApplication: the host puts an object with this interface below it, and the
// add-in, as it starts (InitQtApplication), takes it as its own copy's file view.
#pragma once

#include <QObject>

#include <functional>
#include <string>

namespace platform::qt {

class THostFileView {
public:
    virtual ~THostFileView() = default;
    // What platform::TFileView does: the text to read in place of the file's bytes.
    virtual bool FileText(const std::string& fileName, std::string& text) = 0;
};

} // namespace platform::qt

Q_DECLARE_INTERFACE(platform::qt::THostFileView, "org.example.tembra.HostFileView/1")

namespace platform::qt {

// Makes the host's object below the QApplication, if there is one, this copy's file
// view, for as long as that object lives. Without one the file view stays as it is.
void InstallHostFileView();

// The host's object: the file view a host gives, made as a child of the application.
class TFileViewObject : public QObject, public THostFileView {
    Q_OBJECT
    Q_INTERFACES(platform::qt::THostFileView)
public:
    using TView = std::function<bool(const std::string& fileName, std::string& text)>;
    TFileViewObject(QObject* application, TView view);

    bool FileText(const std::string& fileName, std::string& text) override;

private:
    TView FView;
};

} // namespace platform::qt
