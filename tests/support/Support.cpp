#include "tests/support/Support.h"

#include "platform/Application.h"
#include "platform/qt/ApplicationSeam.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

TempDir::TempDir() : TempDir(std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) {}

TempDir::TempDir(const std::string& parent)
{
    std::string tmpl = parent + "/tembra-test-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = tmpl;
}

TempDir::~TempDir() { QDir(QString::fromStdString(FPath)).removeRecursively(); }

SmallDisk::SmallDisk() : FPath(FDir.File("disk"))
{
    if (::geteuid() != 0) {
        FWhy = "mounting a small tmpfs needs root";
        return;
    }
    ::mkdir(FPath.c_str(), 0700);
    if (::mount("tembra-test", FPath.c_str(), "tmpfs", 0, "size=64k") != 0) {
        FWhy = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return;
    }
    FMounted = true;
}

SmallDisk::~SmallDisk()
{
    if (FMounted)
        ::umount2(FPath.c_str(), MNT_DETACH);
}

void SmallDisk::Fill()
{
    std::FILE* fill = std::fopen(File("fill").c_str(), "wb");
    if (!fill)
        throw std::runtime_error("cannot fill " + FPath);
    const std::string block(4096, '\0');
    while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
    }
    std::fclose(fill);
}

void SmallDisk::MakeRoom() { std::remove(File("fill").c_str()); }

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = File(name);
    WriteFile(path, bytes);
    return path;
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

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned FileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    return st.st_mode & 07777;
}

std::string SourcePath(const std::string& relative) { return std::string(TEMBRA_SOURCE_DIR) + "/" + relative; }
std::string BinDir() { return std::string(TEMBRA_BIN_DIR); }

std::string PreloadEnv(const std::string& shim)
{
    return "LD_PRELOAD='" + shim + "' ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0";
}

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
