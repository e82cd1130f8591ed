#include "lsp/FuzzyMatch.h"

#include <algorithm>
#include <climits>

namespace lsp {

namespace {

// A character's place in its word: the first of a word (a hump), inside one, or between.
enum TRole : uint8_t { rHead, rTail, rSeparator };

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 128 on are letters of UTF-8 text, without case.
bool IsWordChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || IsUpper(c) || IsDigit(c) || u >= 0x80;
}
char Lower(char c) { return IsUpper(c) ? static_cast<char>(c + 32) : c; }

// TTextDateWriter: T, Text, Date, Writer; HTTPServer: HTTP, Server; Load2Stock: Load, 2, Stock.
TRole RoleAt(std::string_view name, size_t j)
{
    const char c = name[j];
    if (!IsWordChar(c))
        return rSeparator;
    if (j == 0 || !IsWordChar(name[j - 1]))
        return rHead;
    const char before = name[j - 1];
    if (IsUpper(c) && !IsUpper(before))
        return rHead;
    if (IsUpper(c) && j + 1 < name.size() && IsWordChar(name[j + 1]) && !IsUpper(name[j + 1]) && !IsDigit(name[j + 1]))
        return rHead; // the last capital of a run starts the next word
    if (IsDigit(c) != IsDigit(before))
        return rHead;
    return rTail;
}

// Where the scan of the name stands, for the next match: right after a match, in the
// same word as the last match, or past the start of a word since then (or before any).
enum TState : uint8_t { sAfterMatch, sSameWord, sNewWord };

// What a typed character earns where it matches. queryRole: its place in the query's
// own words, when the query's capitals tell them (rTail otherwise for none).
int MatchScore(char typed, TRole queryRole, char at, TRole role, size_t j, TState state)
{
    int score;
    if (role == rHead)
        // A word of the query split over words of the name ("Date" over "Default Append
        // Text") is worth less than the same letters in one word of it.
        score = state != sAfterMatch && queryRole == rTail ? -2 : j == 0 ? 14 : 10;
    else if (state == sAfterMatch)
        score = 10; // as much as a word's start: "pa" is Paint's, not the P of Paint and the A of All
    else if (role == rSeparator)
        score = 2;
    else if (state == sSameWord && queryRole != rHead)
        score = 2; // letters left out inside a word: an abbreviation ("Txt" for "Text")
    else
        score = -6; // a letter picked from inside another word
    if (IsUpper(typed) && IsUpper(at))
        score += 2; // a capital typed for a hump (MostFor counts on 16 at most)
    return score;
}

// What passing over a character of the name costs.
int SkipScore(TRole role, size_t matched, size_t length)
{
    if (role != rHead || matched == length)
        return 0; // inside a word, or after the last typed character: free
    return matched == 0 ? -3 : -2; // a word the typed characters leave out
}

constexpr int None = INT_MIN / 2;

} // namespace

TFuzzyMatcher::TFuzzyMatcher(std::string_view query)
{
    bool small = false, capital = false;
    for (const char c : query) {
        if (c == ' ')
            continue;
        if (FLength == MaxQuery)
            break;
        FQuery[FLength] = c;
        FLowered[FLength] = Lower(c);
        ++FLength;
        small = small || (c >= 'a' && c <= 'z');
        capital = capital || IsUpper(c);
    }
    // Only a query in mixed case tells its words: "TxtDateWr" is Txt, Date, Wr; in
    // "txtdatewr" any letter may start a word.
    const std::string_view typed(FQuery, FLength);
    for (size_t i = 0; i < FLength; ++i)
        FRoles[i] = small && capital ? RoleAt(typed, i) : rSeparator;
}

int TFuzzyMatcher::MostFor(size_t nameLength) const
{
    if (FLength == 0)
        return 0;
    // Every character a capital on a word's start, the first at the name's start.
    const int most = 16 + 12 * static_cast<int>(FLength - 1);
    const size_t n = std::min(nameLength, MaxWord);
    return most * 4 - static_cast<int>(n > FLength ? n - FLength : 0);
}

std::optional<int> TFuzzyMatcher::Score(std::string_view name) const
{
    const size_t m = FLength;
    if (m == 0)
        return 0;
    name = name.substr(0, std::min(name.size(), MaxWord));
    const size_t n = name.size();
    if (m > n)
        return std::nullopt;
    // In order at all? Most names are out here, before any scoring. The earliest place
    // each typed character can match, and, from the back, the latest.
    size_t first[MaxQuery], last[MaxQuery];
    for (size_t i = 0, j = 0; i < m; ++i, ++j) {
        while (j < n && Lower(name[j]) != FLowered[i])
            ++j;
        if (j == n)
            return std::nullopt;
        first[i] = j;
    }
    for (size_t i = m, j = n; i-- > 0;) {
        while (Lower(name[--j]) != FLowered[i]) {
        }
        last[i] = j;
    }
    // best[i][k]: the best score with i typed characters matched in the name so far,
    // standing as TState k says. At place j, i lies between the characters that must
    // be matched before it (their latest place is before j) and those that can be.
    int best[MaxQuery + 1][3], next[MaxQuery + 1][3];
    for (size_t i = 0; i <= m; ++i)
        best[i][0] = best[i][1] = best[i][2] = None;
    best[0][sNewWord] = 0;
    size_t low = 0, high = 0;
    for (size_t j = 0; j < n; ++j) {
        while (low < m && last[low] < j)
            ++low;
        while (high < m && first[high] < j)
            ++high;
        const TRole role = RoleAt(name, j);
        const char at = name[j];
        for (size_t i = low; i <= std::min(high + 1, m); ++i)
            next[i][0] = next[i][1] = next[i][2] = None;
        for (size_t i = low; i <= high; ++i)
            for (int k = 0; k < 3; ++k) {
                const int score = best[i][k];
                if (score == None)
                    continue;
                const auto state = static_cast<TState>(k);
                // Passing over a word's start leaves the last match's word.
                const TState passed = role == rTail && state != sNewWord ? sSameWord : sNewWord;
                int& skipped = next[i][passed];
                skipped = std::max(skipped, score + SkipScore(role, i, m));
                if (i < m && Lower(at) == FLowered[i]) {
                    int& matched = next[i + 1][sAfterMatch];
                    matched = std::max(matched, score + MatchScore(FQuery[i], static_cast<TRole>(FRoles[i]), at, role, j, state));
                }
            }
        std::copy(&next[low][0], &next[std::min(high + 1, m)][0] + 3, &best[low][0]);
    }
    const int score = std::max({best[m][0], best[m][1], best[m][2]});
    if (score == None)
        return std::nullopt;
    // Of two names matched alike, the shorter: less that was not asked for.
    return score * 4 - static_cast<int>(n - m);
}

} // namespace lsp
