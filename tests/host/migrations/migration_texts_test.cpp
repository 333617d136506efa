#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "migrations/migrations.h"

namespace lumenpage::app {
namespace {

struct TextCase {
  std::int64_t version;
  const char* description;
  std::size_t bytes;
  std::size_t lines;
};

class MigrationText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MigrationText, IsTheReleasedTextByteForByte) {
  const auto migrations = schema_migrations();
  const auto& row = GetParam();
  const auto& migration = migrations.at(static_cast<std::size_t>(row.version - 1));
  EXPECT_EQ(migration.version, row.version);
  EXPECT_EQ(migration.description, row.description);
  EXPECT_EQ(migration.sql.size(), row.bytes);
  EXPECT_EQ(static_cast<std::size_t>(std::count(migration.sql.begin(), migration.sql.end(), '\n')),
            row.lines);
  EXPECT_EQ(migration.sql.back(), '\n');
  EXPECT_EQ(migration.sql.find('\t'), std::string::npos);
  EXPECT_EQ(migration.sql.find('\r'), std::string::npos);
  EXPECT_EQ(migration.sql.find(" \n"), std::string::npos);
  // Indents of 0 or 4 spaces, single spaces inside lines.
  std::size_t start = 0;
  while (start < migration.sql.size()) {
    const auto end = migration.sql.find('\n', start);
    std::string line = migration.sql.substr(start, end - start);
    if (line.starts_with("    ")) line.erase(0, 4);
    EXPECT_FALSE(line.starts_with(" ")) << line;
    EXPECT_EQ(line.find("  "), std::string::npos) << line;
    start = end + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MigrationText,
    ::testing::Values(TextCase{1, "create_initial_persistence_schema", 875, 29},
                      TextCase{2, "create_local_annotations", 582, 16},
                      TextCase{3, "add_local_library_favorites", 222, 6},
                      TextCase{4, "create_local_reading_bookmarks", 476, 14}),
    [](const auto& info) { return "version_" + std::to_string(info.param.version); });

TEST(SchemaMigrations, AreFourForwardMigrationsInVersionOrder) {
  const auto migrations = schema_migrations();
  ASSERT_EQ(migrations.size(), 4u);
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    EXPECT_EQ(migrations[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(migrations[i].kind, platform::MigrationKind::Up);
  }
}

}  // namespace
}  // namespace lumenpage::app
