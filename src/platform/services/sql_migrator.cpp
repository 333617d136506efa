/*
 * Brings a database's schema up to date from versioned SQL scripts. A record table holds each
 * applied version with a SHA-384 checksum of its text. apply_migrations creates that table and
 * stops if any recorded row is unsuccessful. It then checks that every recorded version is still
 * in the list with an unchanged checksum, and hands each unrecorded version, lowest first, to
 * apply_one. apply_one runs one script and its record row in a single transaction, then stores the
 * elapsed time with a later statement.
 */
#include "platform/services/sql_migrator.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace lumenpage::platform {

namespace {

using nlohmann::json;

// Lower-case hex, high nibble first: bytes 0x0A 0xFF give "0aff".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

const std::string kCreateTable = std::string("CREATE TABLE IF NOT EXISTS ") + kMigrationTable +
                                 " (\n"
                                 "    version BIGINT PRIMARY KEY,\n"
                                 "    description TEXT NOT NULL,\n"
                                 "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                                 "    success BOOLEAN NOT NULL,\n"
                                 "    checksum BLOB NOT NULL,\n"
                                 "    execution_time BIGINT NOT NULL\n"
                                 ");";

Status apply_one(SqlConnection& connection, const SchemaMigration& migration) {
  const auto started = std::chrono::steady_clock::now();
  // BEGIN comes before the script, so the script and its record row commit or roll back together.
  if (auto failure = connection.run_script("BEGIN")) return failure;
  Status failure = connection.run_script(migration.sql);
  if (!failure) {
    // The checksum is our own digest, so it may stand in the text as a blob literal.
    auto recorded =
        connection.execute(std::string("INSERT INTO ") + kMigrationTable +
                               " (version, description, success, checksum, execution_time)"
                               " VALUES ($1, $2, TRUE, X'" +
                               hex(sha384(migration.sql)) + "', -1)",
                           json::array({migration.version, migration.description}));
    if (!recorded) failure = recorded.error();
  }
  if (!failure) failure = connection.run_script("COMMIT");
  if (failure) {
    // ROLLBACK's own result is ignored; the error names the version, e.g. "while executing
    // migration 3: ...".
    connection.run_script("ROLLBACK");
    return "while executing migration " + std::to_string(migration.version) + ": " + *failure;
  }
  // The time is measured up to after COMMIT and written by a separate UPDATE, so the row holds -1
  // until that runs. A failure there is returned after the migration has already committed.
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  auto timed = connection.execute(
      std::string("UPDATE ") + kMigrationTable + " SET execution_time = $1 WHERE version = $2",
      json::array({static_cast<std::int64_t>(elapsed), migration.version}));
  if (!timed) return timed.error();
  return std::nullopt;
}

}  // namespace

std::string sha384(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The digest is returned as raw bytes, 48 for SHA-384, which hex turns into 96 characters.
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha384(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

Status apply_migrations(SqlConnection& connection, std::vector<SchemaMigration> migrations) {
  if (auto failure = connection.run_script(kCreateTable)) return failure;

  auto dirty = connection.select(std::string("SELECT version FROM ") + kMigrationTable +
                                     " WHERE success = FALSE ORDER BY version LIMIT 1",
                                 json::array());
  if (!dirty) return dirty.error();
  // Any row with success FALSE stops every migration until that row is removed by hand.
  if (!dirty.value().empty()) {
    return "migration " + dirty.value()[0]["version"].dump() +
           " is partially applied; fix and remove row from " + kMigrationTable + " table";
  }

  // SQLite's hex() returns upper-case text, which the comparison below relies on.
  auto recorded = connection.select(std::string("SELECT version, hex(checksum) AS checksum FROM ") +
                                        kMigrationTable + " ORDER BY version",
                                    json::array());
  if (!recorded) return recorded.error();
  std::map<std::int64_t, std::string> checksums;
  for (const auto& row : recorded.value()) {
    checksums[row["version"].get<std::int64_t>()] = row["checksum"].get<std::string>();
  }

  // The list is sorted by version so unrecorded versions are applied in ascending order.
  std::sort(migrations.begin(), migrations.end(),
            [](const auto& a, const auto& b) { return a.version < b.version; });
  // The map is ordered, so the lowest missing version is the one reported.
  for (const auto& [version, checksum] : checksums) {
    const bool known = std::any_of(migrations.begin(), migrations.end(),
                                   [&](const auto& m) { return m.version == version; });
    if (!known) {
      return "migration " + std::to_string(version) +
             " was previously applied but is missing in the resolved migrations";
    }
  }

  for (const auto& migration : migrations) {
    if (auto found = checksums.find(migration.version); found != checksums.end()) {
      std::string expected = hex(sha384(migration.sql));
      // Upper-cased to match hex() from SQLite; a digest in lower case would never compare equal.
      std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
      if (found->second != expected) {
        return "migration " + std::to_string(migration.version) +
               " was previously applied but has been modified";
      }
      continue;
    }
    // The first failure stops the loop; versions applied before it stay committed.
    if (auto failure = apply_one(connection, migration)) return failure;
  }
  return std::nullopt;
}

}  // namespace lumenpage::platform
