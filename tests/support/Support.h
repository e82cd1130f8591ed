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

private:
    std::string FPath;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// A path below the source tree ("tests/analysis/fixtures/Demo.pas").
std::string SourcePath(const std::string& relative);
// The directory holding the built programs and TEMBRA.so.
std::string BinDir();

// Message boxes shown since the last ClearMessages, in order, as "plain:<text>" or
// "error:<text>"; those of a loaded TEMBRA.so included. No box ever blocks a test.
std::vector<std::string> Messages();
void ClearMessages();

// Points the application object's executable name (in this process and in any
// TEMBRA.so loaded into it) at dir/tembra-ide, so the template table is dir/Tembra.db.
void SetExeDir(const std::string& dir);

} // namespace testing_support
