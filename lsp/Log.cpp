#include "lsp/Log.h"

#include <cstdio>
#include <mutex>

namespace lsp {

void Log(const std::string& text)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fprintf(stderr, "tembra lsp: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace lsp
