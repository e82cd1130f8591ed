// Tembra's own text form (.tembra), read and written. It holds any table byte for
// byte, so whatever the bytes:
// - reading them either gives rows or raises a format error naming a line of the file;
// - the rows read, written and read again, are the same rows, and written again the
//   same text;
// - any row made of the bytes themselves, with the rows read, comes back unchanged.
#include "fuzz/TemplateFuzz.h"

#include "addin/templates/TemplateText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using addin::TTemplateItemRec;

namespace {

void CheckRoundTrip(const std::vector<TTemplateItemRec>& rows)
{
    const std::string text = addin::WriteTemplateText(rows);
    const addin::TTemplateSet back = addin::ReadTemplateText(text);
    FUZZ_CHECK(back.Notes.empty());
    FUZZ_CHECK(back.Items.size() == rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(back.Items[i].Key == rows[i].Key);
        FUZZ_CHECK(back.Items[i].Template == rows[i].Template);
    }
    FUZZ_CHECK(addin::WriteTemplateText(back.Items) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<TTemplateItemRec> rows;
    try {
        rows = addin::ReadTemplateText(bytes).Items;
    } catch (const addin::ETemplateFormatError& e) {
        fuzz::CheckFormatError(e, bytes);
    }
    CheckRoundTrip(rows);
    rows.push_back(fuzz::RowOf(bytes));
    CheckRoundTrip(rows);
    return 0;
}
