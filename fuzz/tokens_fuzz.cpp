// Word splitting of a line against a plain split at the eight delimiters.
#include "fuzz/FuzzSupport.h"

#include "addin/analysis/Tokens.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view delimiters = " .,-();:";

    std::vector<std::string> words;
    std::string current;
    size_t firstDelimiter = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (delimiters.find(text[i]) == std::string_view::npos) {
            current += text[i];
            continue;
        }
        if (firstDelimiter == 0)
            firstDelimiter = i + 1;
        if (!current.empty())
            words.push_back(current);
        current.clear();
    }
    if (!current.empty())
        words.push_back(current);

    FUZZ_CHECK(analysis::FindDelimiter(text) == static_cast<int>(firstDelimiter));
    const int count = analysis::WordCount(text);
    FUZZ_CHECK(count == static_cast<int>(words.size()));
    size_t from = 0; // the words come in the order of the text
    for (int i = 1; i <= count; ++i) {
        const std::string w = analysis::GetWord(text, i);
        FUZZ_CHECK(!w.empty());
        FUZZ_CHECK(w.find_first_of(delimiters) == std::string::npos);
        FUZZ_CHECK(w == words[static_cast<size_t>(i - 1)]);
        const size_t at = text.find(w, from);
        FUZZ_CHECK(at != std::string_view::npos);
        from = at + w.size();
    }
    FUZZ_CHECK(analysis::GetWord(text, count + 1).empty());
    FUZZ_CHECK(analysis::GetWord(text, 0).empty());
    FUZZ_CHECK(analysis::GetWord(text, -1).empty());
    return 0;
}
