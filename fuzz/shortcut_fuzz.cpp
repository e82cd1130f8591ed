// Shortcut text reading: any text reads to a value whose text reads back to that value,
// and the value's text is one the shortcut texts allow.
#include "fuzz/FuzzSupport.h"

#include "platform/ShortCut.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const platform::TShortCut value = platform::TextToShortCut(text);
    const std::string back = platform::ShortCutToText(value);
    FUZZ_CHECK(platform::TextToShortCut(back) == value);
    // Only the three modifier bits and a key with a name read from text.
    FUZZ_CHECK((value & ~(platform::scShift | platform::scCtrl | platform::scAlt | 0xFF)) == 0);
    FUZZ_CHECK((value == 0) == back.empty());
    // The text form is canonical: it reads and writes itself unchanged.
    FUZZ_CHECK(platform::ShortCutToText(platform::TextToShortCut(back)) == back);

    // The value side: the input's first two bytes as a value.
    if (size >= 2) {
        const auto raw = static_cast<platform::TShortCut>(data[0] | data[1] << 8);
        const std::string t = platform::ShortCutToText(raw);
        if (!t.empty()) {
            const platform::TShortCut read = platform::TextToShortCut(t);
            // Same modifiers; the same key, or the main keyboard's digit for a keypad one.
            FUZZ_CHECK((read & 0xE000) == (raw & 0xE000));
            const int key = raw & 0xFF;
            const int expect = key >= platform::vk::Numpad0 && key <= platform::vk::Numpad0 + 9
                                   ? '0' + key - platform::vk::Numpad0
                                   : key;
            FUZZ_CHECK((read & 0xFF) == expect);
        }
    }
    return 0;
}
