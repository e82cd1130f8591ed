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
    fuzz::CheckRoundTrip(row, addin::WriteVsCodeSnippets, addin::ReadVsCodeSnippets, [](const addin::TTemplateFile& file) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(file.Bytes), &error);
        FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    });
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
