// The application object: the owner window of the add-in's windows and the name of
// the running executable.
#pragma once

#include <string>

namespace platform {

class TApplication {
public:
    // Opaque handle of the window that owns every window of the add-in (the host's
    // main window); null until the entry point sets it.
    void* Handle() const { return FHandle; }
    void SetHandle(void* handle) { FHandle = handle; }

    // Full path of the running executable. Tests point it elsewhere with SetExeName,
    // so each test has its own Tembra.db beside "its" executable.
    std::string ExeName() const;
    void SetExeName(std::string exeName) { FExeName = std::move(exeName); }

private:
    void* FHandle = nullptr;
    std::string FExeName;
};

TApplication& Application();

// The directory part of a path with its trailing "/" ("" when it has none).
std::string ExtractFilePath(const std::string& path);
// The file name part of a path (after its last "/").
std::string ExtractFileName(const std::string& path);
// The extension: what follows the last "." when no "/" comes after it, dot included.
std::string ExtractFileExt(const std::string& path);

} // namespace platform
