// The registry store's text format, as pure functions over bytes: ParseRegText on any
// input, then FormatRegText of what it read. Whatever the bytes:
// - the result is consistent: a bad line's number lies within the text, a text that is
//   no store gives no keys, and every key's parents are there;
// - what was read formats to a text that reads back cleanly and to the same keys, so
//   a write never turns a readable store into a broken one;
// - a trailing Ctrl-Z changes nothing;
// - the integer codec gives back its number;
// - one value's data written alone reads back as that value.
#include "fuzz/FuzzSupport.h"

#include "platform/RegFormat.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using platform::FormatRegText;
using platform::ParseRegText;
using platform::TRegText;

namespace {

bool SameReading(const TRegText& a, const TRegText& b)
{
    return a.FirstBadLine == b.FirstBadLine && a.BadLines == b.BadLines && a.NoStore == b.NoStore &&
           FormatRegText(a.Keys) == FormatRegText(b.Keys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TRegText text = ParseRegText(bytes);

    const auto lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    FUZZ_CHECK(text.FirstBadLine >= 0 && text.FirstBadLine <= lines);
    FUZZ_CHECK((text.FirstBadLine == 0) == (text.BadLines == 0));
    FUZZ_CHECK(text.BadLines <= lines);
    FUZZ_CHECK(!text.NoStore || (text.Keys.empty() && text.FirstBadLine > 0));
    for (const auto& [folded, key] : text.Keys) {
        FUZZ_CHECK(folded == platform::FoldPath(key.Path));
        const size_t slash = key.Path.rfind('\\');
        if (slash != std::string::npos)
            FUZZ_CHECK(text.Keys.count(platform::FoldPath(key.Path.substr(0, slash))) == 1);
    }

    // Each value's data, as the file writes it (text also in the hex form the settings
    // listing shows), reads back as the same value.
    for (const auto& [folded, key] : text.Keys)
        for (const platform::TRegValue& v : key.Values)
            for (const bool asHex : {false, true}) {
                const auto back = platform::ParseValueData(platform::FormatValueData(v, asHex));
                FUZZ_CHECK(back && back->Type == v.Type && back->Data == v.Data);
            }

    const std::string written = FormatRegText(text.Keys);
    const TRegText again = ParseRegText(written);
    FUZZ_CHECK(again.Clean() && !again.NoStore);
    FUZZ_CHECK(FormatRegText(again.Keys) == written);

    FUZZ_CHECK(SameReading(ParseRegText(std::string(bytes) + '\x1A'), text));

    uint32_t n = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
        n = n << 8 | data[i];
    FUZZ_CHECK(platform::DwordOf({"", platform::REG_DWORD, platform::DwordBytes(n)}) == n);
    return 0;
}
