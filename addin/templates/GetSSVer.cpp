#include "addin/templates/GetSSVer.h"

#include "platform/Ansi.h"
#include "platform/TextFile.h"

#include <charconv>
#include <climits>

namespace addin {

int GetSSVersion(const std::string& fileName)
{
    platform::TTextFileReader file(fileName);
    return GetSSVersionOfLines([&file](std::string_view& line) { return file.ReadLine(line); });
}

int GetSSVersionOfLines(const std::function<bool(std::string_view& line)>& nextLine)
{
    int result = 0;
    std::string_view line;
    while (nextLine(line)) {
        result = VersionFromLine(line);
        if (result > 0)
            break;
    }
    return result;
}

std::string VersionStamp(int nextVersion, const std::string& authorTag)
{
    return "V" + std::to_string(nextVersion) + authorTag + " ";
}

int VersionFromLine(std::string_view line)
{
    const auto p = line.find("Version");
    if (p == std::string_view::npos)
        return 0;
    // The word and exactly one character after it go.
    const size_t cut = p + 8;
    std::string rest(cut < line.size() ? line.substr(cut) : std::string_view());
    for (char& c : rest)
        if (c == '*')
            c = ' ';
    const std::string number = platform::Trim(rest);
    // A decimal integer with an optional sign, nothing else; "+" is allowed as a sign.
    std::string_view digits = number;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // from_chars would take a second sign ("--3" as 3).
    if (digits.empty() || digits[0] < '0' || digits[0] > '9')
        return 0;
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return 0;
    if (negative)
        value = -value;
    // What does not fit a 32-bit integer does not convert; the maximum itself has no
    // next version.
    if (value < INT_MIN || value >= INT_MAX)
        return 0;
    return static_cast<int>(value) + 1;
}

} // namespace addin
