// Version numbers from history lines: any line, any file.
//
// The input is a line (and, as a file, the lines of a unit). Besides reading it as it
// is, a line made of its text before "Version", the word, one character, a number
// padded with stars and blanks, must give that number plus one.
#include "fuzz/FuzzSupport.h"

#include "addin/templates/GetSSVer.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using addin::GetSSVersion;
using addin::VersionFromLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const int version = VersionFromLine(line);
    const size_t word = line.find("Version");
    if (word == std::string_view::npos)
        FUZZ_CHECK(version == 0);
    FUZZ_CHECK(version != INT_MIN); // the lowest number read is INT_MIN, giving INT_MIN + 1

    int32_t number = 0;
    if (size >= 4)
        std::memcpy(&number, data, 4);
    if (number != INT_MAX) {
        // Padding from the input's bytes: blanks and control characters as they are,
        // anything else as a star.
        std::string pad;
        for (size_t i = 4; i < size && i < 12; ++i)
            pad += data[i] <= 32 ? static_cast<char>(data[i]) : '*';
        const char after = size > 12 ? static_cast<char>(data[12]) : ':';
        const std::string made = std::string(line.substr(0, word)) + "Version" + after + pad +
                                 (size > 13 && data[13] < 128 && number >= 0 ? "+" : "") +
                                 std::to_string(number) + pad;
        FUZZ_CHECK(VersionFromLine(made) == number + 1);
    }

    const std::string path = fuzz::ScratchDir() + "/unit.pas";
    fuzz::WriteBytes(path, line);
    int expected = 0;
    for (const std::string& l : fuzz::ReferenceLines(line)) {
        expected = VersionFromLine(l);
        if (expected > 0)
            break;
    }
    FUZZ_CHECK(GetSSVersion(path) == expected);
    return 0;
}
