// One SQLite connection with the pool's settings: busy time-out, foreign keys, statement cache,
// and the guard that keeps it inside its own file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"

namespace lumenpage::platform {

struct ExecuteResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

class SqlConnection {
 public:
  static constexpr int kBusyTimeoutMs = 5000;
  static constexpr std::size_t kStatementCacheSize = 100;

  // Opens an existing file (or creates it when `create`), with foreign keys on.
  static Result<std::unique_ptr<SqlConnection>> open(const std::filesystem::path& path,
                                                     bool create);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Rows as objects keyed by column name or alias, in column order. `values` binds $1..$n.
  Result<nlohmann::ordered_json> select(std::string_view query, const nlohmann::json& values);
  Result<ExecuteResult> execute(std::string_view query, const nlohmann::json& values);
  // Runs every statement of `script`, without values or caching (migrations).
  Status run_script(std::string_view script);

  bool in_transaction() const;
  // The error text of the last failed call, in the service's own form.
  std::string last_error() const;

 private:
  explicit SqlConnection(sqlite3* db) : db_(db) {}
  template <typename OnRow>
  Status run(std::string_view query, const nlohmann::json& values, OnRow&& on_row);
  Result<sqlite3_stmt*> prepare_cached(std::string_view query, bool& cached,
                                       std::string_view& tail);

  sqlite3* db_;
  // Least recently used first.
  std::list<std::pair<std::string, sqlite3_stmt*>> cache_;
  std::unordered_map<std::string, std::list<std::pair<std::string, sqlite3_stmt*>>::iterator>
      cache_index_;
};

}  // namespace lumenpage::platform
