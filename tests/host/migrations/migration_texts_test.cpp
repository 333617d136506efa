/*
 * Pins the compiled-in migration list to a released list read from a file of sha256sum lines,
 * matching count, versions, descriptions and the SHA-256 of each text. A parameterized test per
 * migration checks the text's whitespace layout. A last test checks that versions run 1, 2, 3 and
 * so on, and that all are forward migrations.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "migrations/migrations.h"

namespace lumenpage::migrations {
namespace {

// The released migrations, pinned once for the host's and the page's tests: one line each,
// "<SHA-256 of the text>  NNNN_<description>.sql", as sha256sum writes it.
struct Released {
  std::int64_t version;
  std::string description;
  std::string sha256;
};

// Each line splits at whitespace into hash and file name. For 0002_add_books.sql the version is 2,
// from the first four characters, and the description is add_books, what is left after dropping
// the five-character prefix and the .sql suffix. A missing file gives no rows, which the test
// below refuses.
std::vector<Released> released_migrations() {
  std::ifstream in(LUMENPAGE_RELEASED_MIGRATIONS);
  std::vector<Released> rows;
  std::string hash, file;
  while (in >> hash >> file) {
    rows.push_back({std::stoll(file.substr(0, 4)), file.substr(5, file.size() - 5 - 4), hash});
  }
  return rows;
}

// Lowercase hex, high nibble first, two characters per byte: 0xA5 becomes a5, so the 32 digest
// bytes give 64 characters.
std::string sha256_hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

TEST(MigrationText, EveryReleasedTextIsCompiledInByteForByte) {
  const auto migrations = schema_migrations();
  const auto rows = released_migrations();
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(migrations.size(), rows.size());
  for (const auto& row : rows) {
    // Indexing by version - 1 requires version n at index n - 1; at() throws, failing the test, if
    // a released version lies past the end.
    const auto& migration = migrations.at(static_cast<std::size_t>(row.version - 1));
    EXPECT_EQ(migration.version, row.version);
    EXPECT_EQ(migration.description, row.description);
    EXPECT_EQ(sha256_hex(migration.sql), row.sha256) << row.description;
  }
}

class MigrationLayout : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MigrationLayout, EndsInANewlineWithPlainIndents) {
  const auto migrations = schema_migrations();
  const auto& migration = migrations.at(GetParam());
  EXPECT_EQ(migration.sql.back(), '\n');
  EXPECT_EQ(migration.sql.find('\t'), std::string::npos);
  EXPECT_EQ(migration.sql.find('\r'), std::string::npos);
  EXPECT_EQ(migration.sql.find(" \n"), std::string::npos);
  // Indents of 0 or 4 spaces, single spaces inside lines.
  std::size_t start = 0;
  while (start < migration.sql.size()) {
    const auto end = migration.sql.find('\n', start);
    std::string line = migration.sql.substr(start, end - start);
    // Only one four-space indent is removed: an eight-space line keeps four leading spaces and
    // fails the next check.
    if (line.starts_with("    ")) line.erase(0, 4);
    EXPECT_FALSE(line.starts_with(" ")) << line;
    EXPECT_EQ(line.find("  "), std::string::npos) << line;
    start = end + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, MigrationLayout,
                         ::testing::Range<std::size_t>(0, schema_migrations().size()),
                         [](const auto& info) {
                           return "version_" + std::to_string(info.param + 1);
                         });

TEST(SchemaMigrations, AreForwardMigrationsInVersionOrder) {
  const auto migrations = schema_migrations();
  ASSERT_FALSE(migrations.empty());
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    EXPECT_EQ(migrations[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(migrations[i].kind, platform::MigrationKind::Up);
  }
}

}  // namespace
}  // namespace lumenpage::migrations
