// What a connection refuses, whatever statement the page sends: any other database file
// (ATTACH, VACUUM INTO), and the pragmas that weaken durability or the schema.
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace lumenpage::platform {

// Sets the attach limit to 0, turns on defensive mode and installs the authorizer. A refused
// statement fails to prepare with SQLITE_AUTH ("not authorized").
bool guard_connection(sqlite3* db);

// The authorizer's rule for one pragma: true when `value` (null for a query) may be run.
bool pragma_allowed(std::string_view name, const char* value);

}  // namespace lumenpage::platform
