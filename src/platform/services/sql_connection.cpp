/*
 * Wraps one SQLite handle for the SQL service. open sets the handle up with the guard, the busy
 * time-out and foreign keys. select and execute both drive the templated run loop, which walks a
 * query one statement at a time: it takes each statement from the cache or prepares it, binds the
 * JSON array of values by parameter number and steps it. Each row, and the end of each statement,
 * goes to a collector: RowCollector builds JSON rows, while ChangeCounter only sums changed rows.
 * The cache is a list ordered by recency plus a map from query text to list node, so hits and
 * evictions need no search.
 */
#include "platform/services/sql_connection.h"

#include <cctype>
#include <limits>

#include "platform/services/sql_guard.h"

namespace lumenpage::platform {

namespace {

// Reports the extended code, which the EXRESCODE open flag makes the handle keep, followed by
// SQLite's message for the last failure.
std::string database_error(sqlite3* db) {
  return "error returned from database: (code: " + std::to_string(sqlite3_extended_errcode(db)) +
         ") " + sqlite3_errmsg(db);
}

std::string_view trim_front(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  return text;
}

// "$3", "?3", ":3" or "@3" -> 3; anything else (a bare "?" is handled by the caller) -> 0.
std::size_t numbered_parameter(const char* name) {
  // A name needs a prefix character and at least one digit; the prefix character is skipped
  // whatever it is, and "$0" also yields 0.
  if (name == nullptr || name[0] == '\0' || name[1] == '\0') return 0;
  std::size_t number = 0;
  for (const char* c = name + 1; *c != '\0'; ++c) {
    // A non-digit, or a value that has already passed 1,000,000 during the scan, gives 0. For
    // example "$12" reads 1 then 12, while "$1a" gives 0.
    if (*c < '0' || *c > '9' || number > 1'000'000) return 0;
    number = number * 10 + static_cast<std::size_t>(*c - '0');
  }
  return number;
}

int bind_value(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return sqlite3_bind_null(statement, index);
    case nlohmann::json::value_t::boolean:
      return sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    case nlohmann::json::value_t::number_integer:
      return sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Values above the int64 maximum cannot be an INTEGER, so they are bound as REAL:
      // 18446744073709551615 becomes about 1.8e19 and loses its low digits.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number));
      }
      return sqlite3_bind_double(statement, index, static_cast<double>(number));
    }
    case nlohmann::json::value_t::number_float:
      return sqlite3_bind_double(statement, index, value.get<double>());
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      // SQLITE_TRANSIENT makes SQLite copy the text; that matters below, where `text` is a local
      // destroyed on return.
      return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    default: {
      // Arrays and objects are stored as their JSON text.
      const std::string text = value.dump();
      return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
}

Status bind_values(sqlite3* db, sqlite3_stmt* statement, const nlohmann::json& values) {
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    // A nameless "?" takes the value at its own position, and a named one takes values[number-1].
    // So "$2" used twice binds the same element twice.
    std::size_t number =
        name == nullptr ? static_cast<std::size_t>(index) : numbered_parameter(name);
    if (number == 0) return "unsupported parameter " + std::string(name) + ": use $1 to $n";
    // A `values` that is not an array counts as empty, so any parameter fails; values beyond the
    // highest parameter are ignored.
    if (!values.is_array() || number > values.size()) {
      return "missing value for parameter $" + std::to_string(number);
    }
    if (bind_value(statement, index, values[number - 1]) != SQLITE_OK) return database_error(db);
  }
  return std::nullopt;
}

// Maps each column to JSON by its stored type. A BLOB becomes an array of byte numbers, so bytes
// 01 FF give [1,255], and NULL becomes null.
nlohmann::ordered_json column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // The length is read after the text call, so it counts the text as returned and keeps
      // embedded NUL bytes.
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      auto array = nlohmann::ordered_json::array();
      for (std::size_t i = 0; i < size; ++i) array.push_back(bytes[i]);
      return array;
    }
    default:
      return nullptr;
  }
}

}  // namespace

Result<std::unique_ptr<SqlConnection>> SqlConnection::open(const std::filesystem::path& path,
                                                           bool create) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A null handle means SQLite could not allocate one; otherwise the failed handle still has to
    // be closed.
    std::string message = db == nullptr ? "out of memory" : database_error(db);
    sqlite3_close_v2(db);
    return Error{message};
  }
  // The handle is owned before the later steps, so each early return below closes it through the
  // destructor. Each error text is built before that happens.
  std::unique_ptr<SqlConnection> connection(new SqlConnection(db));
  if (!guard_connection(db)) return Error{database_error(db)};
  // Another connection's lock is waited on for up to 5000 ms before SQLITE_BUSY is returned.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // SQLite keeps foreign keys per connection and off by default, so each open turns them on.
  if (auto failure = connection->run_script("PRAGMA foreign_keys = ON;")) {
    return Error{*failure};
  }
  return connection;
}

SqlConnection::~SqlConnection() {
  // Finalizes cached statements first; otherwise sqlite3_close_v2 would leave the handle open
  // until they were.
  for (auto& [query, statement] : cache_) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);  // rolls back an unfinished transaction
}

// Autocommit is off only while an explicit transaction is open.
bool SqlConnection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::string SqlConnection::last_error() const { return database_error(db_); }

Result<sqlite3_stmt*> SqlConnection::prepare_cached(std::string_view query, bool& cached,
                                                    std::string_view& tail) {
  // The key is the exact text, so queries that differ only in spacing get separate entries.
  const std::string key(query);
  if (auto hit = cache_index_.find(key); hit != cache_index_.end()) {
    // A hit moves its node to the back, the most recently used end. The tail is empty because only
    // single whole statements are cached.
    cache_.splice(cache_.end(), cache_, hit->second);
    cached = true;
    tail = {};
    return hit->second->second;
  }
  sqlite3_stmt* statement = nullptr;
  const char* end = nullptr;
  if (sqlite3_prepare_v3(db_, query.data(), static_cast<int>(query.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, &end) != SQLITE_OK) {
    return Error{database_error(db_)};
  }
  // The tail is whatever follows the first statement, which run prepares next.
  tail = query.substr(static_cast<std::size_t>(end - query.data()));
  // Only a query that is one whole statement is worth keeping.
  cached = statement != nullptr && trim_front(tail).empty();
  if (cached) {
    // At 100 entries the least recently used one is finalized. Its index entry is erased before
    // the node is popped, because the key lives in the node.
    if (cache_.size() >= kStatementCacheSize) {
      sqlite3_finalize(cache_.front().second);
      cache_index_.erase(cache_.front().first);
      cache_.pop_front();
    }
    cache_.emplace_back(key, statement);
    cache_index_[key] = std::prev(cache_.end());
  }
  return statement;
}

template <typename OnRow>
Status SqlConnection::run(std::string_view query, const nlohmann::json& values, OnRow&& on_row) {
  // SQLite's prepare takes an int length, so longer text is refused up front.
  if (query.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::string("query too long");
  }
  // Every statement of the query binds the same values, e.g. "INSERT INTO t VALUES ($1); SELECT
  // $1" uses values[0] in both.
  std::string_view remaining = trim_front(query);
  while (!remaining.empty()) {
    bool cached = false;
    std::string_view tail;
    auto prepared = prepare_cached(remaining, cached, tail);
    if (!prepared) return prepared.error();
    sqlite3_stmt* statement = prepared.value();
    remaining = trim_front(tail);
    // A statement that stays null was never cached, so there is nothing to finalize.
    if (statement == nullptr) continue;  // a comment or a lone ";"

    Status failure = bind_values(db_, statement, values);
    // The total before and after shows whether this statement itself wrote rows; that is what
    // finish_statement is told.
    const auto changes_before = sqlite3_total_changes64(db_);
    // A binding failure skips stepping but still reaches the reset or finalize below.
    while (!failure) {
      const int step = sqlite3_step(statement);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) {
        failure = database_error(db_);
        break;
      }
      on_row(statement);
    }
    // finish_statement is called only for statements that ran to completion.
    if (!failure) on_row.finish_statement(sqlite3_total_changes64(db_) != changes_before);
    // A cached statement is reset and its bindings cleared for its next use; an uncached one is
    // finalized. Both happen before a failure is returned.
    if (cached) {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    } else {
      sqlite3_finalize(statement);
    }
    if (failure) return failure;
  }
  return std::nullopt;
}

namespace {

struct RowCollector {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  // A column name that repeats overwrites the earlier value, e.g. "SELECT 1 AS a, 2 AS a" yields
  // {"a":2}.
  void operator()(sqlite3_stmt* statement) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
      const char* name = sqlite3_column_name(statement, column);
      row[name == nullptr ? std::string() : std::string(name)] = column_value(statement, column);
    }
    rows.push_back(std::move(row));
  }
  void finish_statement(bool) {}
};

struct ChangeCounter {
  sqlite3* db;
  ExecuteResult result;
  void operator()(sqlite3_stmt*) {}
  void finish_statement(bool changed) {
    // sqlite3_changes keeps the count of the last writing statement, so ask only after a change.
    if (changed) result.rows_affected += sqlite3_changes64(db);
  }
};

}  // namespace

Result<nlohmann::ordered_json> SqlConnection::select(std::string_view query,
                                                     const nlohmann::json& values) {
  RowCollector collector;
  if (auto failure = run(query, values, collector)) return Error{*failure};
  return std::move(collector.rows);
}

Result<ExecuteResult> SqlConnection::execute(std::string_view query, const nlohmann::json& values) {
  ChangeCounter counter{db_, {}};
  if (auto failure = run(query, values, counter)) return Error{*failure};
  // The rowid belongs to the connection, so a call that inserts nothing reports the previous
  // insert's rowid, or 0 if there was none.
  counter.result.last_insert_id = sqlite3_last_insert_rowid(db_);
  return counter.result;
}

// sqlite3_exec runs every statement in turn. Its own message is freed and database_error supplies
// the text, so failures keep one form.
Status SqlConnection::run_script(std::string_view script) {
  const std::string text(script);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string failure = database_error(db_);
    sqlite3_free(message);
    return failure;
  }
  return std::nullopt;
}

}  // namespace lumenpage::platform
