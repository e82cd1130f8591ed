/*
 * Finds the comment that documents a declaration and cuts the declaration's own text out of a
 * file. Both public functions split the whole text into line views and turn a 1-based region into
 * offsets in them. The search looks above the declaration first and, if nothing there settles it,
 * after it on its last line. Marks are stripped by the caller for "//" lines and by BlockText for
 * block comments; Joined then removes blank edges and shared indentation. Nothing is kept between
 * calls.
 */
#include "model/DocComments.h"

#include "platform/Ansi.h"

#include <algorithm>
#include <vector>

namespace model {

namespace {

// The views point into text, so they hold only as long as it does. LF, CR and CR LF each end one
// line; a final line end adds no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> LinesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

// Lines with the indentation they share taken out, blank lines at either end dropped.
std::string Joined(std::vector<std::string> lines)
{
    while (!lines.empty() && platform::TrimView(lines.front()).empty())
        lines.erase(lines.begin());
    while (!lines.empty() && platform::TrimView(lines.back()).empty())
        lines.pop_back();
    // The least indentation of the lines that are not blank; a tab counts as one character, like a
    // space. "  a" and "    b" give 2, so the result is "a" and "  b".
    size_t indent = std::string::npos;
    for (const std::string& l : lines) {
        if (platform::TrimView(l).empty())
            continue;
        size_t n = 0;
        while (n < l.size() && (l[n] == ' ' || l[n] == '\t'))
            ++n;
        indent = std::min(indent, n);
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        if (indent != std::string::npos && l.size() >= indent)
            l.remove_prefix(indent);
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative and
        // being trimmed.
        while (!l.empty() && static_cast<unsigned char>(l.back()) <= ' ')
            l.remove_suffix(1);
        if (i)
            out += '\n';
        out += l;
    }
    return out;
}

// A block comment's text without its marks: "{** Text }", "(* Text *)", and the " * "
// that starts each of its lines.
std::string BlockText(std::string_view comment)
{
    const bool brace = comment[0] == '{';
    comment.remove_prefix(brace ? 1 : 2);
    if (brace && EndsWith(comment, "}"))
        comment.remove_suffix(1);
    else if (!brace && EndsWith(comment, "*)"))
        comment.remove_suffix(2);
    while (!comment.empty() && comment.front() == '*')
        comment.remove_prefix(1);
    std::vector<std::string> lines;
    for (std::string_view l : LinesOf(comment)) {
        const std::string_view t = platform::TrimView(l);
        // Only the star goes; the space after it stays and is taken out later as shared
        // indentation, so deeper indentation in the text survives.
        if (StartsWith(t, "* ") || t == "*")
            l = t.substr(1);
        lines.emplace_back(l);
    }
    if (lines.empty())
        return std::string(platform::TrimView(comment));
    // The first line follows the comment's mark; the others share their indentation.
    const std::string first(platform::TrimView(lines.front()));
    lines.erase(lines.begin());
    const std::string rest = Joined(lines);
    // "{** Sum" followed by "  * of two }" gives first "Sum" and rest "of two", joined by one line
    // end; an empty half adds no line end.
    return rest.empty() ? first : first.empty() ? rest : first + "\n" + rest;
}

} // namespace

std::string DocComment(std::string_view text, const TRegion& region)
{
    const std::vector<std::string_view> lines = LinesOf(text);
    const int first = region.StartLine - 1;
    // A region outside the text, such as a start line of 0, gives no comment.
    if (first < 0 || first >= static_cast<int>(lines.size()))
        return {};
    // Above: "//" lines, or a block comment that ends on the line just above.
    int i = first - 1;
    if (i >= 0) {
        const std::string_view above = platform::TrimView(lines[static_cast<size_t>(i)]);
        if (StartsWith(above, "//")) {
            std::vector<std::string> comment;
            // Goes upward until a line that does not start with "//", putting each line in front
            // so the text keeps its order.
            for (; i >= 0 && StartsWith(platform::TrimView(lines[static_cast<size_t>(i)]), "//"); --i) {
                std::string_view l = platform::TrimView(lines[static_cast<size_t>(i)]);
                l.remove_prefix(StartsWith(l, "///") ? 3 : 2);
                comment.insert(comment.begin(), std::string(l));
            }
            return Joined(comment);
        }
        const bool brace = EndsWith(above, "}");
        if (brace || EndsWith(above, "*)")) {
            // Up to the line where it opens.
            const std::string_view open = brace ? "{" : "(*";
            std::string block;
            // Looks at no more than 200 lines, so a stray closing mark does not cost a walk
            // through a large file.
            for (int j = i; j >= 0 && j > i - 200; --j) {
                const std::string_view l = lines[static_cast<size_t>(j)];
                block.insert(0, std::string(l) + (j == i ? "" : "\n"));
                const size_t at = l.find(open);
                // The opening mark counts only as the first thing on its line; otherwise the walk
                // goes on upward.
                if (at != std::string_view::npos && platform::TrimView(l.substr(0, at)).empty()) {
                    const std::string_view comment = platform::TrimView(block);
                    if (StartsWith(comment, brace ? "{$" : "(*$"))
                        return {}; // a directive
                    return BlockText(comment);
                }
            }
        }
    }
    // After it, on its last line: "F: Integer; // the count", "F: Integer; { the count }".
    const int last = region.EndLine - 1;
    if (last >= 0 && last < static_cast<int>(lines.size())) {
        const std::string_view l = lines[static_cast<size_t>(last)];
        // EndColumn is 1-based and lies just past the declaration, so EndColumn - 1 is the offset
        // of what follows; it is clamped to the line.
        const size_t from = std::min(l.size(), static_cast<size_t>(std::max(region.EndColumn - 1, 0)));
        std::string_view rest = platform::TrimView(l.substr(from));
        if (StartsWith(rest, ";"))
            rest = platform::TrimView(rest.substr(1));
        if (StartsWith(rest, "//")) {
            rest.remove_prefix(StartsWith(rest, "///") ? 3 : 2);
            // "//<" and "///<" lose the "<" too.
            if (StartsWith(rest, "<"))
                rest.remove_prefix(1);
            return std::string(platform::TrimView(rest));
        }
        if ((StartsWith(rest, "{") && !StartsWith(rest, "{$") && EndsWith(rest, "}")) ||
            (StartsWith(rest, "(*") && !StartsWith(rest, "(*$") && EndsWith(rest, "*)")))
            return BlockText(rest);
    }
    return {};
}

std::string DeclarationText(std::string_view text, const TRegion& region, int maxLines)
{
    const std::vector<std::string_view> lines = LinesOf(text);
    std::vector<std::string> out;
    for (int n = region.StartLine; n <= region.EndLine && n - region.StartLine < maxLines; ++n) {
        if (n < 1 || n > static_cast<int>(lines.size()))
            break;
        std::string_view l = lines[static_cast<size_t>(n - 1)];
        // The end is cut first; this leaves the offsets before it valid when the declaration
        // starts on the same line.
        if (n == region.EndLine)
            l = l.substr(0, std::min(l.size(), static_cast<size_t>(std::max(region.EndColumn - 1, 0))));
        if (n == region.StartLine) {
            // The first line from the declaration's column, its indentation as the others'.
            const size_t from = std::min(l.size(), static_cast<size_t>(std::max(region.StartColumn - 1, 0)));
            size_t indent = 0;
            while (indent < from && (l[indent] == ' ' || l[indent] == '\t'))
                ++indent;
            // For "  private X: Integer" with StartColumn 11, from is 10 and indent 2, which gives
            // "  X: Integer". Without that indentation Joined would find 0 shared and leave the
            // following lines indented.
            out.push_back(std::string(l.substr(0, indent)) + std::string(l.substr(from)));
        } else {
            out.emplace_back(l);
        }
    }
    return Joined(out);
}

} // namespace model
