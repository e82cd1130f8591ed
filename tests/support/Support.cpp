#include "tests/support/Support.h"

#include "platform/Application.h"
#include "platform/qt/ApplicationSeam.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {
// The one TestMain puts below the application.
platform::qt::TRecordingSeam& Seam()
{
    auto* seam = qApp->findChild<platform::qt::TRecordingSeam*>(QString(), Qt::FindDirectChildrenOnly);
    if (!seam)
        throw std::logic_error("no application seam: the test's main makes one");
    return *seam;
}
} // namespace

TempDir::TempDir()
{
    std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
        + "/tembra-test-XXXXXX";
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
    for (const auto& m : Seam().Messages())
        out.push_back(m.Tagged().toStdString());
    return out;
}

void ClearMessages() { Seam().ClearMessages(); }

void SetExeDir(const std::string& dir)
{
    const std::string exe = dir + "/tembra-ide";
    Seam().SetExeName(QString::fromStdString(exe));
    platform::Application().SetExeName(exe);
}

} // namespace testing_support
