// Running an SQL script on a template table's connection, statement by statement as
// SQLite itself splits it: a trigger's body, a quoted name or a string holding ";"
// stays one statement.
#pragma once

#include <QSqlDatabase>

#include <string_view>

namespace addin {

// Runs every statement of script in order on db (an open QSQLITE connection). The
// first failure stops the script and raises EDatabaseError "line N: <engine text>",
// N the line where the failing statement starts; statements run before it stay done
// (the caller's transaction decides what is kept).
void RunSqlScript(QSqlDatabase& db, std::string_view script);

} // namespace addin
