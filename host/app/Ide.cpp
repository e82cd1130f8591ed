#include "host/app/Ide.h"

#include "host/kit/HostObjects.h"
#include "host/kit/UnitFileView.h"
#include "platform/Application.h"
#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"
#include "platform/qt/HostFileView.h"
#include "platform/qt/QtApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace app {

Ide::Ide(IdeOptions options) : FOptions(std::move(options))
{
    for (QWidget* w : QApplication::topLevelWidgets())
        FWindowsBefore.emplace_back(w);
    FWindow = std::make_unique<MainWindow>(FMenu);
    FDocuments = std::make_unique<WindowDocuments>(FWindow.get());
    FFileView = new platform::qt::TFileViewObject(qApp, [this](const std::string& fileName, std::string& text) {
        std::optional<std::string> view = FDocuments ? kit::UnitFileView(*FDocuments, fileName) : std::nullopt;
        if (view)
            text = std::move(*view);
        return view.has_value();
    });
    FServices.reset(kit::CreateToolServices(*FDocuments, FMenu));
    FLoader = std::make_unique<kit::ExpertLoader>(FServices.get(), FMenu);
    FWindow->SetExpertList([this] { return FLoader ? FLoader->Experts() : std::vector<kit::LoadedExpert>(); });
}

Ide::~Ide() { Shutdown(); }

QString Ide::DefaultExpertPath() const
{
    const QString dir = FOptions.LibraryDir.isEmpty() ? QCoreApplication::applicationDirPath() : FOptions.LibraryDir;
    return QDir(dir).absoluteFilePath(QStringLiteral("TEMBRA.so"));
}

std::vector<std::string> Ide::LoadExperts()
{
    platform::qt::InitQtApplication(static_cast<QWidget*>(FWindow.get()));
    QStringList paths;
    if (FOptions.LoadDefaultExpert)
        paths << DefaultExpertPath();
    paths << FOptions.Experts;

    std::vector<std::string> errors;
    QStringList loaded;
    for (const QString& given : paths) {
        const QString path = QFileInfo(given).absoluteFilePath();
        // Loading one library twice would only hand the same add-in the host again.
        const QString key = QFileInfo(path).canonicalFilePath();
        if (!key.isEmpty() && loaded.contains(key))
            continue;
        try {
            FLoader->Load(QFile::encodeName(path).toStdString());
            if (!key.isEmpty())
                loaded << key;
        } catch (const std::exception& e) {
            errors.emplace_back(e.what());
        } catch (...) {
            errors.emplace_back("Cannot load expert " + platform::ToAnsi(path));
        }
    }
    return errors;
}

void Ide::ShowErrors(const std::vector<std::string>& errors)
{
    for (const std::string& error : errors)
        platform::ShowError(error);
}

void Ide::Shutdown()
{
    if (FDown)
        return;
    FDown = true;
    // No more clicks, and no window of an add-in may outlive its code. Messages from
    // here on have no owner window.
    platform::Application().SetHandle(nullptr);
    FWindow.reset();
    std::vector<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const bool before = std::any_of(FWindowsBefore.begin(), FWindowsBefore.end(),
            [w](const QPointer<QWidget>& p) { return p.data() == w; });
        if (!before)
            left.emplace_back(w);
    }
    for (const QPointer<QWidget>& w : left)
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FLoader->UnloadAll();
    FLoader.reset();
    FServices.reset();
    delete FFileView.data();
    FDocuments.reset();
}

} // namespace app
