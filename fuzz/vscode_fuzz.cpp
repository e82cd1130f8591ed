// VS Code snippet files, read and written. Whatever the bytes:
// - reading them either gives rows or raises a format error naming a line of the
//   file, in bounded time and memory (nesting and expansion have their limits);
// - what the writer makes is one JSON object, and each row it writes without a note
//   reads back unchanged;
// - the same holds for a row made of the bytes themselves, and a row the writer leaves
//   out is one it says it left out.
#include "fuzz/TemplateFuzz.h"

#include "addin/templates/VsCodeSnippets.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdint>
#include <string_view>

using addin::TTemplateItemRec;

namespace {

void CheckRoundTrip(const TTemplateItemRec& row)
{
    const addin::TTemplateFile file = addin::WriteVsCodeSnippets({row});
    FUZZ_CHECK(file.Count + fuzz::LeftOut(file.Notes) == 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(file.Bytes), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    if (!file.Notes.empty())
        return;
    const addin::TTemplateSet back = addin::ReadVsCodeSnippets(file.Bytes);
    FUZZ_CHECK(back.Notes.empty());
    FUZZ_CHECK(back.Items.size() == 1);
    FUZZ_CHECK(back.Items[0].Key == row.Key);
    FUZZ_CHECK(back.Items[0].Template == row.Template);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const addin::TTemplateSet set = addin::ReadVsCodeSnippets(bytes);
        for (const TTemplateItemRec& row : set.Items)
            CheckRoundTrip(row);
    } catch (const addin::ETemplateFormatError& e) {
        fuzz::CheckFormatError(e, bytes);
    }
    CheckRoundTrip(fuzz::RowOf(bytes));
    return 0;
}
