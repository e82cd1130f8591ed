// A private, empty registry store for one test: XDG_CONFIG_HOME points at a fresh
// directory while the object lives.
#pragma once

#include "tests/support/Support.h"

#include <optional>
#include <string>

namespace testing_support {

class StoreEnv {
public:
    StoreEnv();
    // The store below parent (a tmpfs, say) instead of the usual temporary directory.
    explicit StoreEnv(const std::string& parent);
    ~StoreEnv();
    StoreEnv(const StoreEnv&) = delete;
    StoreEnv& operator=(const StoreEnv&) = delete;

    const std::string& ConfigHome() const { return FDir.Path(); }
    std::string StoreDir() const { return FDir.Path() + "/tembra"; }
    std::string StoreFile() const { return StoreDir() + "/registry.reg"; }
    // Writes the store file by hand (making its directory).
    void WriteStore(const std::string& bytes) const;
    // The names in the store's directory, sorted.
    std::string ListStoreDir() const;
    // The one copy of a broken store set aside in its directory; "" unless exactly one.
    std::string BadFile() const;

private:
    TempDir FDir;
    std::optional<std::string> FOld;
};

} // namespace testing_support
