// The schema migrations of reader.db (src/migrations/NNNN_<description>.sql), in the order the
// database service applies them.
#pragma once

#include <vector>

#include "platform/core/sql_migration.h"

namespace lumenpage::migrations {

// In version order; the texts are fixed byte for byte once released (their checksums are stored).
std::vector<platform::SchemaMigration> schema_migrations();

}  // namespace lumenpage::migrations
