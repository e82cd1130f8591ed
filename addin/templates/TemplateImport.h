// Adding rows to an existing template table, as `tembra templates import` does.
#pragma once

#include "addin/templates/TemplateExchange.h"
#include "platform/Exceptions.h"

#include <string>
#include <vector>

namespace addin {

// What to do with an imported row whose key the table has already.
enum class TKeyConflict {
    Refuse,  // import nothing; raise ETemplateKeysExist
    Replace, // the table's row takes the imported text (in its place)
    Keep,    // the table's row stays; the imported one is left out
    Rename,  // the imported row comes in as key2, key3, ... (the first free one)
};

// The imported keys the table has already (Windows-1252, in the order imported).
class ETemplateKeysExist : public platform::Exception {
public:
    explicit ETemplateKeysExist(std::vector<std::string> keys);
    std::vector<std::string> Keys;
};

// Another program (an IDE applying its settings) held the table's lock for longer than
// TemplateBusyTimeoutMs.
class ETemplateTableLocked : public platform::EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

struct TImportResult {
    int Added = 0;
    int Replaced = 0;
    int Kept = 0;
    int Renamed = 0;
    TTemplateNotes Notes; // each replaced, kept or renamed row
};

// Adds rows to dir's existing table in one transaction, after any rows it holds (in
// ID order), dealing with keys it has already by conflict. Rows with the same key
// within rows all come in; with Replace, the n-th imported row of a key replaces the
// n-th row of that key in the table (so importing a table's own export changes
// nothing). A failure rolls everything back and raises EDatabaseError with the
// engine's text; the file is never created. Waits TemplateBusyTimeoutMs for another
// connection's lock, then raises ETemplateTableLocked.
TImportResult ImportTemplates(const std::string& dir, const std::vector<TTemplateItemRec>& rows, TKeyConflict conflict);

} // namespace addin
