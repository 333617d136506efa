/*
 * Turns the generated migration texts into the schema migration list, keeping their order and
 * marking every entry as an Up migration.
 */
#include "migrations/migrations.h"

#include "migrations/migration_texts.h"  // generated from *.sql

namespace lumenpage::migrations {

std::vector<platform::SchemaMigration> schema_migrations() {
  std::vector<platform::SchemaMigration> migrations;
  for (const MigrationText& text : kMigrationTexts) {
    migrations.push_back({text.version, text.description, text.sql, platform::MigrationKind::Up});
  }
  return migrations;
}

}  // namespace lumenpage::migrations
