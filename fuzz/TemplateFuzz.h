// What the template format targets share: a format error's line checked against the
// file, and a row made of the fuzzer's bytes.
#pragma once

#include "fuzz/FuzzSupport.h"

#include "addin/templates/TemplateExchange.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A format error names a line of the file: "line N: ..." with N from 1 to the lines
// the bytes hold (one more than their line feeds).
inline void CheckFormatError(const addin::ETemplateFormatError& e, std::string_view bytes)
{
    const std::string& message = e.Message();
    FUZZ_CHECK(message.rfind("line ", 0) == 0);
    const long line = std::strtol(message.c_str() + 5, nullptr, 10);
    const long lines = static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    // A lone CR ends a line too in the formats that read it so.
    const long crs = static_cast<long>(std::count(bytes.begin(), bytes.end(), '\r'));
    FUZZ_CHECK(line >= 1 && line <= lines + crs);
}

// The bytes as one row of the table: the first byte tells how many of the following
// ones are the key (0 to 15); the rest is the template text.
inline addin::TTemplateItemRec RowOf(std::string_view bytes)
{
    addin::TTemplateItemRec row;
    if (bytes.empty())
        return row;
    const size_t keySize = std::min<size_t>(static_cast<unsigned char>(bytes[0]) % 16, bytes.size() - 1);
    row.Key.assign(bytes.substr(1, keySize));
    row.Template.assign(bytes.substr(1 + keySize));
    return row;
}

// Whether notes says the writer left a row out (rather than changed it).
inline size_t LeftOut(const addin::TTemplateNotes& notes)
{
    return static_cast<size_t>(std::count_if(notes.begin(), notes.end(),
        [](const addin::TTemplateNote& n) { return n.Done == "left out"; }));
}

// A row written alone by write and read back by read: the writer holds it or says it
// left it out, and a row it wrote without a note comes back unchanged, with no note.
// check looks at what was written first.
template <class TWrite, class TRead, class TCheck>
void CheckRoundTrip(const addin::TTemplateItemRec& row, TWrite write, TRead read, TCheck check)
{
    const addin::TTemplateFile file = write(std::vector<addin::TTemplateItemRec> {row});
    FUZZ_CHECK(file.Count + LeftOut(file.Notes) == 1);
    check(file);
    if (!file.Notes.empty())
        return;
    const addin::TTemplateSet back = read(file.Bytes);
    FUZZ_CHECK(back.Notes.empty());
    FUZZ_CHECK(back.Items.size() == 1);
    FUZZ_CHECK(back.Items[0].Key == row.Key);
    FUZZ_CHECK(back.Items[0].Template == row.Template);
}

} // namespace fuzz
