#include "lsp/VersionCache.h"

namespace lsp {

TVersionCache::TVersionCache(const TVersionCache& other)
{
    std::lock_guard lock(other.FLock);
    for (const auto& [type, slot] : other.FSlots)
        if (slot->Value) {
            auto copy = std::make_shared<TSlot>();
            copy->Value = slot->Value;
            FSlots.emplace_back(type, std::move(copy));
        }
}

void TVersionCache::Clear()
{
    std::lock_guard lock(FLock);
    FSlots.clear(); // a result still being made lands in a slot no one finds any more
}

std::shared_ptr<TVersionCache::TSlot> TVersionCache::SlotOf(std::type_index type) const
{
    std::lock_guard lock(FLock);
    for (const auto& [t, slot] : FSlots)
        if (t == type)
            return slot;
    FSlots.emplace_back(type, std::make_shared<TSlot>());
    return FSlots.back().second;
}

std::shared_ptr<const void> TVersionCache::Value(const TSlot& slot) const
{
    std::lock_guard lock(FLock);
    return slot.Value;
}

void TVersionCache::SetValue(TSlot& slot, std::shared_ptr<const void> value) const
{
    std::lock_guard lock(FLock);
    slot.Value = std::move(value);
}

} // namespace lsp
