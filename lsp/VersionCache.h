// What the analyses made of one version of a document's text, kept beside it so that
// every request on that version shares one result of each.
//
// Each analysis keeps its result in a slot of its own, found by the result's type. A
// result is made on first use by whichever thread asks first; others asking for the
// same slot meanwhile wait for it, those asking for other slots do not. A result must
// not refer to the document it was made from: a copy of the version (the same text)
// takes the results along, and the document may be edited in place once no request
// holds it (the cache is emptied then, see TSnapshot).
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace lsp {

class TVersionCache {
public:
    TVersionCache() = default;
    // The results made so far, shared: each is immutable once made.
    TVersionCache(const TVersionCache& other);
    TVersionCache& operator=(const TVersionCache&) = delete;

    // The result of type T, made by make() (which returns a std::shared_ptr<const T>)
    // when this version has none yet. What make() throws reaches the caller, and the
    // next caller tries again.
    template <class T, class Make>
    std::shared_ptr<const T> Get(Make&& make) const
    {
        const std::shared_ptr<TSlot> slot = SlotOf(typeid(T));
        if (auto known = Value(*slot))
            return std::static_pointer_cast<const T>(known);
        std::lock_guard making(slot->Making);
        if (auto known = Value(*slot))
            return std::static_pointer_cast<const T>(known);
        std::shared_ptr<const T> made = make();
        SetValue(*slot, made);
        return made;
    }

    // The result of type T if it was made (or put), never making it; nullptr otherwise.
    template <class T>
    std::shared_ptr<const T> Find() const
    {
        return std::static_pointer_cast<const T>(Value(*SlotOf(typeid(T))));
    }

    // Sets the result of type T: one carried over from the version before.
    template <class T>
    void Put(std::shared_ptr<const T> value)
    {
        SetValue(*SlotOf(typeid(T)), std::move(value));
    }

    // Drops every result: the text changed.
    void Clear();

private:
    struct TSlot {
        std::mutex Making; // held while the result is made
        std::shared_ptr<const void> Value;
    };

    std::shared_ptr<TSlot> SlotOf(std::type_index type) const;
    std::shared_ptr<const void> Value(const TSlot& slot) const;
    void SetValue(TSlot& slot, std::shared_ptr<const void> value) const;

    mutable std::mutex FLock; // guards the slot list and every slot's value
    // A few analyses at most: a list searched in order is the fastest map.
    mutable std::vector<std::pair<std::type_index, std::shared_ptr<TSlot>>> FSlots;
};

} // namespace lsp
