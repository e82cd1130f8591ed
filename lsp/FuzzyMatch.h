// How well a name matches what the user typed, for ranking a symbol search: the typed
// letters must appear in the name in order (letters A-Z without case); matches at the
// start of the name's words ("humps": TTextDateWriter is T Text Date Writer) and runs
// of letters one after another score high, letters picked from inside words apart
// from each other low. So "TxtDateWr" ranks TTextDateWriter above names that merely
// hold those letters somewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lsp {

class TFuzzyMatcher {
public:
    // Only the first MaxQuery characters of query count, and only the first MaxWord of
    // a name; blanks in query are passed over.
    static constexpr size_t MaxQuery = 32;
    static constexpr size_t MaxWord = 64;

    explicit TFuzzyMatcher(std::string_view query);

    // The score of name (higher is better), or nothing when its letters do not hold the
    // query's in order. An empty query matches every name with the same score.
    std::optional<int> Score(std::string_view name) const;
    // No name of that length scores more: a search that holds better ones can pass it by.
    int MostFor(size_t nameLength) const;

private:
    char FQuery[MaxQuery];      // as typed
    char FLowered[MaxQuery];    // in small letters
    uint8_t FRoles[MaxQuery];   // each character's place in the query's words
    size_t FLength = 0;
};

} // namespace lsp
