// One versioned schema change that start-up hands to the database service.
#pragma once

#include <cstdint>
#include <string>

namespace lumenpage::platform {

// Only forward migrations exist.
enum class MigrationKind { Up };

struct SchemaMigration {
  std::int64_t version = 0;
  std::string description;
  std::string sql;  // one or more statements, fixed byte for byte once released
  MigrationKind kind = MigrationKind::Up;
};

}  // namespace lumenpage::platform
