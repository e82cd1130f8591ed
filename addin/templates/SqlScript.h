// Running an SQL script on a template table's connection, statement by statement as
// SQLite itself splits it: a trigger's body, a quoted name or a string holding ";"
// stays one statement.
#pragma once

#include "platform/Exceptions.h"

#include <QSqlDatabase>

#include <string_view>

namespace addin {

// A statement of a script failed or was refused: the message names its line.
class ESqlScriptError : public platform::EDatabaseError {
public:
    using platform::EDatabaseError::EDatabaseError;
};

// What a table script goes by: `templates init --from FILE.sql` or `--format sql`.
inline constexpr const char* SqlScriptFormat = "sql";
inline constexpr const char* SqlScriptExtension = ".sql";

// Runs every statement of script in order on db (an open QSQLITE connection). The
// first failure stops the script and raises ESqlScriptError "line N: <engine text>",
// N the line where the failing statement starts; statements run before it stay done
// (the caller's transaction decides what is kept).
//
// A script runs only into db's own file: it may make, drop, fill and read the tables,
// indexes and triggers of the main database and mark transactions; a statement that
// would do anything else (ATTACH another file, PRAGMA, a view, the temporary
// database) is refused before it runs: "line N: a table script may not attach the
// database file '/x' (...)".
void RunSqlScript(QSqlDatabase& db, std::string_view script);

} // namespace addin
