#include "migrations/migrations.h"

#include "migrations/migration_texts.h"  // generated from migrations/*.sql

namespace lumenpage::app {

std::vector<platform::SchemaMigration> schema_migrations() {
  using platform::MigrationKind;
  return {
      {1, "create_initial_persistence_schema", kMigration1, MigrationKind::Up},
      {2, "create_local_annotations", kMigration2, MigrationKind::Up},
      {3, "add_local_library_favorites", kMigration3, MigrationKind::Up},
      {4, "create_local_reading_bookmarks", kMigration4, MigrationKind::Up},
  };
}

}  // namespace lumenpage::app
