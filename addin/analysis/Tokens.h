// Words of one line of source. A word is a maximal run of characters none of which
// is one of the eight delimiters " .,-();:". Positions are 1-based; 0 is "not found".
#pragma once

#include <string>
#include <string_view>

namespace analysis {

constexpr std::string_view Delimiters = " .,-();:";

// Smallest position of a delimiter in text; 0 when there is none.
int FindDelimiter(std::string_view text);
// The n-th word, counting from 1; empty when n <= 0 or text has fewer words.
std::string GetWord(std::string_view text, int n);
// Number of words.
int WordCount(std::string_view text);
// Position of the first word of text that equals word exactly; 0 when none does.
int WordPosition(std::string_view text, std::string_view word);

} // namespace analysis
