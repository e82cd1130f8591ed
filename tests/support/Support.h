// What every test shares: temporary directories, files, captured message boxes.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    // Below parent instead of $TMPDIR (or /tmp).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return FPath; } // without trailing "/"
    std::string File(const std::string& name) const { return FPath + "/" + name; }
    // Writes bytes to the file name in it and gives its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string FPath;
};

// A real file system of 64 KiB (a tmpfs) mounted at a fresh directory, unmounted when
// the object goes. Mounting needs root: Mounted() is false otherwise and Why() says why.
class SmallDisk {
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return FMounted; }
    const std::string& Why() const { return FWhy; }
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }
    // Fills what is left with the file "fill", as dd would: every further block fails
    // with "No space left on device". MakeRoom removes it again.
    void Fill();
    void MakeRoom();

private:
    TempDir FDir;
    std::string FPath;
    std::string FWhy;
    bool FMounted = false;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The lines of the file at path, without their line feeds.
std::vector<std::string> ReadLines(const std::string& path);
// text with every line end CR LF, as a unit written on the original platform has them.
std::string WithCrLf(const std::string& text);
// The names in dir, sorted, hidden ones too (none when there is no dir): what a test
// looks at to see that no temporary file was left.
std::vector<std::string> Entries(const std::string& dir);
// The permission bits of path (links followed).
unsigned FileMode(const std::string& path);
// A path below the source tree ("data/samples/Demo.pas").
std::string SourcePath(const std::string& relative);
// The directory holding the built programs and TEMBRA.so.
std::string BinDir();
// The environment words, for a command line the shell runs, that preload shim into
// the program. A program built with AddressSanitizer wants the sanitizer's runtime
// first among the preloaded libraries; a shim that only wraps a few calls of the C
// library works behind it, so the program is told not to insist.
std::string PreloadEnv(const std::string& shim);

// Message boxes shown since the last ClearMessages, in order, as "plain:<text>" or
// "error:<text>"; those of a loaded TEMBRA.so included. No box ever blocks a test.
std::vector<std::string> Messages();
void ClearMessages();

// Points the application object's executable name (in this process and in any
// TEMBRA.so loaded into it) at dir/tembra-ide, so the template table is dir/Tembra.db.
void SetExeDir(const std::string& dir);

} // namespace testing_support
