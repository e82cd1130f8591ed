#include "addin/analysis/Tokens.h"

namespace analysis {

namespace {

bool IsDelimiter(char c)
{
    return Delimiters.find(c) != std::string_view::npos;
}

} // namespace

int FindDelimiter(std::string_view text)
{
    const size_t p = text.find_first_of(Delimiters);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// One scan over the maximal runs of non-delimiters gives the same words as removing
// text from the front one delimiter or word at a time.
std::string GetWord(std::string_view text, int n)
{
    if (n <= 0)
        return {};
    size_t i = 0;
    const size_t len = text.size();
    while (i < len) {
        while (i < len && IsDelimiter(text[i]))
            ++i;
        if (i == len)
            break;
        const size_t start = i;
        while (i < len && !IsDelimiter(text[i]))
            ++i;
        if (--n == 0)
            return std::string(text.substr(start, i - start));
    }
    return {};
}

int WordCount(std::string_view text)
{
    int count = 0;
    bool inWord = false;
    for (const char c : text) {
        const bool delimiter = IsDelimiter(c);
        if (!delimiter && !inWord)
            ++count;
        inWord = !delimiter;
    }
    return count;
}

int WordPosition(std::string_view text, std::string_view word)
{
    size_t i = 0;
    const size_t len = text.size();
    while (i < len) {
        const size_t start = text.find_first_not_of(Delimiters, i);
        if (start == std::string_view::npos)
            return 0;
        size_t end = text.find_first_of(Delimiters, start);
        if (end == std::string_view::npos)
            end = len;
        if (text.substr(start, end - start) == word)
            return static_cast<int>(start) + 1;
        i = end;
    }
    return 0;
}

} // namespace analysis
