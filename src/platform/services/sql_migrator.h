// Brings a database up to date with its registered migrations, recording each in a tracking
// table with the SHA-384 of its text so that a changed text is refused.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/core/sql_migration.h"
#include "platform/services/sql_connection.h"

namespace lumenpage::platform {

inline constexpr const char* kMigrationTable = "_lumenpage_migrations";

// SHA-384 of `text` as raw bytes.
std::string sha384(std::string_view text);

// Refuses an unsuccessful record, a recorded version missing from `migrations` and a recorded
// text that differs; applies the rest in version order, each in one transaction.
Status apply_migrations(SqlConnection& connection, std::vector<SchemaMigration> migrations);

}  // namespace lumenpage::platform
