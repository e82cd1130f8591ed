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

} // namespace analysis
