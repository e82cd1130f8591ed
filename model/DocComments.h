// The comment that documents a declaration: the "///" or "//" lines just above it, a
// "{** }", "(** *)" (or any other) comment that ends on the line above it, or a "//"
// or "{ }" comment after it on its last line. Directives are no comments.
#pragma once

#include "model/Source.h"

#include <string>
#include <string_view>

namespace model {

// The doc comment of the declaration written at region of text (a file's whole text,
// any line ends), without its comment marks and common indentation; "" when none.
std::string DocComment(std::string_view text, const TRegion& region);

// The declaration written at region, as written: its lines from its first column to
// its last, the indentation they share taken out, at most maxLines of them.
std::string DeclarationText(std::string_view text, const TRegion& region, int maxLines = 12);

} // namespace model
