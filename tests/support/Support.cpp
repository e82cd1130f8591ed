#include "tests/support/Support.h"

#include "platform/Application.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {
QObject* SinkObject()
{
    return qApp->findChild<QObject*>(QStringLiteral("tembraMessageSink"), Qt::FindDirectChildrenOnly);
}
} // namespace

TempDir::TempDir() : TempDir(std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) {}

TempDir::TempDir(const std::string& parent)
{
    std::string tmpl = parent + "/tembra-test-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = tmpl;
}

TempDir::~TempDir() { QDir(QString::fromStdString(FPath)).removeRecursively(); }

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SourcePath(const std::string& relative) { return std::string(TEMBRA_SOURCE_DIR) + "/" + relative; }
std::string BinDir() { return std::string(TEMBRA_BIN_DIR); }

std::vector<std::string> Messages()
{
    std::vector<std::string> out;
    for (const QString& m : SinkObject()->property("messages").toStringList())
        out.push_back(m.toStdString());
    return out;
}

void ClearMessages() { SinkObject()->setProperty("messages", QStringList()); }

void SetExeDir(const std::string& dir)
{
    const std::string exe = dir + "/tembra-ide";
    qApp->setProperty("tembraExeName", QString::fromStdString(exe));
    platform::Application().SetExeName(exe);
}

} // namespace testing_support
