// The host's document list over the main window's tabs. Paths cross the host
// interface as the file system spells them. Once the window is gone every question
// finds nothing open.
#pragma once

#include "host/kit/Documents.h"

#include <QPointer>

namespace app {

class MainWindow;

class WindowDocuments : public kit::DocumentList {
public:
    explicit WindowDocuments(MainWindow* window);

    std::string CurrentFile() override;
    bool IsOpen(const std::string& path) override;
    bool Open(const std::string& path) override;
    std::shared_ptr<kit::TextBuffer> Buffer(const std::string& path) override;
    int Count() override;
    std::string Name(int index) override;
    void* ParentHandle() override;

private:
    QPointer<MainWindow> FWindow;
};

} // namespace app
