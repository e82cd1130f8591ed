#include "addin/templates/SqlScript.h"

#include "addin/templates/TemplateTable.h"
#include "platform/Exceptions.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace addin {

namespace {

struct TFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Past the blanks and comments before a statement's first word, for its line number.
const char* StatementStart(const char* at, const char* end)
{
    for (;;) {
        while (at < end && static_cast<unsigned char>(*at) <= ' ')
            ++at;
        if (end - at >= 2 && at[0] == '-' && at[1] == '-') {
            while (at < end && *at != '\n')
                ++at;
        } else if (end - at >= 2 && at[0] == '/' && at[1] == '*') {
            const size_t close = std::string_view(at + 2, static_cast<size_t>(end - at - 2)).find("*/");
            at = close == std::string_view::npos ? end : at + 2 + close + 2;
        } else {
            return at;
        }
    }
}

} // namespace

void RunSqlScript(QSqlDatabase& db, std::string_view script)
{
    sqlite3* handle = SqliteHandle(db);
    const char* const begin = script.data();
    const char* const end = begin + script.size();
    const char* at = begin;
    while (at < end) {
        const char* tail = nullptr;
        sqlite3_stmt* raw = nullptr;
        const int prepared = sqlite3_prepare_v2(handle, at, static_cast<int>(end - at), &raw, &tail);
        std::unique_ptr<sqlite3_stmt, TFinalize> statement(raw);
        int rc = prepared;
        if (rc == SQLITE_OK && raw) {
            do
                rc = sqlite3_step(raw);
            while (rc == SQLITE_ROW);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            // Where SQLite found a syntax error, else where the statement starts.
            const int offset = sqlite3_error_offset(handle);
            const char* where = offset >= 0 && offset < end - at ? at + offset : StatementStart(at, end);
            const long line = 1 + std::count(begin, where, '\n');
            throw platform::EDatabaseError("line " + std::to_string(line) + ": " + sqlite3_errmsg(handle));
        }
        if (!tail || tail <= at)
            break;
        at = tail; // only blanks or comments left: prepare gives no statement and ends
    }
}

} // namespace addin
