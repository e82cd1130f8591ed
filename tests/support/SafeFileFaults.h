// What the safe writer's tests share: the error text a call raises, and faults that
// last as long as a scope.
#pragma once

#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

#include <functional>
#include <string>
#include <utility>

namespace safefile_test {

// The message of the platform exception f raises; "no error" when it raises none.
inline std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "no error";
}

class FaultScope {
public:
    explicit FaultScope(platform::TSafeFileFault fault) { platform::SetSafeFileFault(std::move(fault)); }
    ~FaultScope() { platform::SetSafeFileFault(nullptr); }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};

} // namespace safefile_test
