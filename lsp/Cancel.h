// A request's cancellation, as its work sees it: work that runs long asks now and then.
#pragma once

#include "lsp/Protocol.h"

#include <atomic>

namespace lsp {

class TCancel {
public:
    TCancel() = default;
    explicit TCancel(const std::atomic<bool>* flag) : FFlag(flag) {}
    bool IsCancelled() const { return FFlag && FFlag->load(std::memory_order_relaxed); }
    // Raises ERequestCancelled once the client has cancelled.
    void Check() const
    {
        if (IsCancelled())
            throw ERequestCancelled();
    }

private:
    const std::atomic<bool>* FFlag = nullptr;
};

} // namespace lsp
