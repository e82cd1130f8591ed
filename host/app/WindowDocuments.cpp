#include "host/app/WindowDocuments.h"

#include "host/app/MainWindow.h"

#include <QFile>

namespace app {

namespace {
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
} // namespace

WindowDocuments::WindowDocuments(MainWindow* window) : FWindow(window) {}

std::string WindowDocuments::CurrentFile()
{
    auto doc = FWindow ? FWindow->CurrentDocument() : nullptr;
    return doc ? doc->FileName() : std::string();
}

bool WindowDocuments::IsOpen(const std::string& path)
{
    return FWindow && FWindow->FindDocument(FromNative(path)) != nullptr;
}

bool WindowDocuments::Open(const std::string& path)
{
    if (!FWindow || path.empty())
        return false;
    try {
        return FWindow->Open(FromNative(path)) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<kit::TextBuffer> WindowDocuments::Buffer(const std::string& path)
{
    return FWindow ? FWindow->FindDocument(FromNative(path)) : nullptr;
}

int WindowDocuments::Count() { return FWindow ? FWindow->DocumentCount() : 0; }

std::string WindowDocuments::Name(int index)
{
    auto doc = FWindow ? FWindow->DocumentAt(index) : nullptr;
    return doc ? doc->FileName() : std::string();
}

void* WindowDocuments::ParentHandle()
{
    return FWindow ? static_cast<void*>(static_cast<QWidget*>(FWindow.data())) : nullptr;
}

} // namespace app
