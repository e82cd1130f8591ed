// Lazarus's .dci files, read and written. Whatever the bytes:
// - reading them either gives rows, each with a key (an entry without one is noted and
//   left out), or raises a format error naming a line of the file;
// - each row read, written alone and read again, comes back unchanged unless the
//   writer noted why it could not;
// - the same holds for a row made of the bytes themselves, and a row the writer leaves
//   out is one it says it left out.
#include "fuzz/TemplateFuzz.h"

#include "addin/templates/DciFormat.h"

#include <cstdint>
#include <string_view>

using addin::TTemplateItemRec;

namespace {

void CheckRoundTrip(const TTemplateItemRec& row)
{
    fuzz::CheckRoundTrip(row, addin::WriteDci, addin::ReadDci, [](const addin::TTemplateFile&) {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const addin::TTemplateSet set = addin::ReadDci(bytes);
        for (const TTemplateItemRec& row : set.Items) {
            FUZZ_CHECK(!row.Key.empty());
            CheckRoundTrip(row);
        }
    } catch (const addin::ETemplateFormatError& e) {
        fuzz::CheckFormatError(e, bytes);
    }
    CheckRoundTrip(fuzz::RowOf(bytes));
    return 0;
}
