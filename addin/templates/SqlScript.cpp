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

// What a table script may do: make, drop and fill the tables, indexes and triggers of
// its own database, read them, and mark transactions. Anything else could reach past
// the new file (ATTACH makes a file anywhere the user may write) or change how the
// engine treats it (PRAGMA), and is refused, the first such thing kept for the message.
struct TScriptGuard {
    std::string Refused;

    static std::string Named(const char* what, const char* name)
    {
        return std::string(what) + (name ? std::string(" ") + name : std::string());
    }

    // What action with its arguments would do, when the script may not do it.
    static std::string Refusal(int action, const char* a, const char* b, const char* database)
    {
        switch (action) {
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_READ:
        case SQLITE_REINDEX: // what making an index does
            if (action == SQLITE_READ && !database)
                return std::string(); // a column of a WITH query, which lives in no database
            if (database && std::string_view(database) == "main")
                return std::string();
            if (database && std::string_view(database) == "temp")
                return "use the temporary database";
            return Named("reach into the database", database);
        case SQLITE_SELECT:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
        case SQLITE_RECURSIVE:
            return std::string();
        case SQLITE_FUNCTION:
            // Built-in functions only (no extension is loaded): all but the one that loads them.
            if (b && std::string_view(b) != "load_extension")
                return std::string();
            return Named("call", b);
        case SQLITE_ATTACH: // VACUUM INTO attaches its target too
            return "attach the database file '" + std::string(a ? a : "") + "'";
        case SQLITE_DETACH:
            return Named("detach", a);
        case SQLITE_PRAGMA:
            return Named("run PRAGMA", a);
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW:
            return "use the temporary database";
        case SQLITE_CREATE_VIEW:
            return Named("make the view", a);
        case SQLITE_CREATE_VTABLE:
            return Named("make the virtual table", a);
        case SQLITE_ALTER_TABLE:
            return Named("alter the table", b);
        default:
            return "run this statement";
        }
    }

    static int Check(void* self, int action, const char* a, const char* b, const char* database, const char*)
    {
        auto* guard = static_cast<TScriptGuard*>(self);
        std::string refusal = Refusal(action, a, b, database);
        if (refusal.empty())
            return SQLITE_OK;
        if (guard->Refused.empty())
            guard->Refused = std::move(refusal);
        return SQLITE_DENY;
    }
};

// The guard on a connection while a script runs on it; the connection as it was after.
class TGuarded {
public:
    explicit TGuarded(sqlite3* handle) : FHandle(handle)
    {
        FAttached = sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(handle, &TScriptGuard::Check, &Guard);
    }
    ~TGuarded()
    {
        sqlite3_set_authorizer(FHandle, nullptr, nullptr);
        sqlite3_limit(FHandle, SQLITE_LIMIT_ATTACHED, FAttached);
    }
    TGuarded(const TGuarded&) = delete;
    TGuarded& operator=(const TGuarded&) = delete;

    TScriptGuard Guard;

private:
    sqlite3* FHandle;
    int FAttached;
};

} // namespace

void RunSqlScript(QSqlDatabase& db, std::string_view script)
{
    sqlite3* handle = SqliteHandle(db);
    TGuarded guarded(handle);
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
            const std::string why = guarded.Guard.Refused.empty()
                ? std::string(sqlite3_errmsg(handle))
                : "a table script may not " + guarded.Guard.Refused
                    + " (it makes and fills the tables, indexes and triggers of its own database only)";
            throw ESqlScriptError("line " + std::to_string(line) + ": " + why);
        }
        if (!tail || tail <= at)
            break;
        at = tail; // only blanks or comments left: prepare gives no statement and ends
    }
}

} // namespace addin
