#include "platform/services/sql_guard.h"

#include <algorithm>
#include <array>

namespace lumenpage::platform {

namespace {

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

// `accepted` holds blank-separated words.
bool one_of(std::string_view value, std::string_view accepted) {
  while (!accepted.empty()) {
    const auto blank = accepted.find(' ');
    if (same_text(value, accepted.substr(0, blank))) return true;
    accepted = blank == std::string_view::npos ? std::string_view() : accepted.substr(blank + 1);
  }
  return false;
}

struct PragmaRule {
  std::string_view name;
  // The values it may be set to, blank-separated; empty: it may only be read.
  std::string_view settable;
};

// Every other pragma is free: these are the ones whose setting could lose committed rows,
// break the schema's own rules or write outside the data folder.
const std::array<PragmaRule, 8> kRules = {{
    // NORMAL may drop the last commits at a power cut; OFF may corrupt the file.
    {"synchronous", "full extra 2 3"},
    {"journal_mode", "wal"},
    {"foreign_keys", "on yes true 1"},
    {"ignore_check_constraints", "off no false 0"},
    {"writable_schema", ""},
    {"schema_version", ""},
    {"temp_store_directory", ""},
    {"data_store_directory", ""},
}};

int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:  // also what VACUUM INTO does with its target file
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      return first != nullptr && !pragma_allowed(first, second) ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

}  // namespace

bool pragma_allowed(std::string_view name, const char* value) {
  const auto rule = std::find_if(kRules.begin(), kRules.end(),
                                 [&](const PragmaRule& r) { return same_text(r.name, name); });
  if (rule == kRules.end() || value == nullptr) return true;
  return one_of(value, rule->settable);
}

bool guard_connection(sqlite3* db) {
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  int defensive = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
      defensive != 1) {
    return false;
  }
  return sqlite3_set_authorizer(db, authorize, nullptr) == SQLITE_OK;
}

}  // namespace lumenpage::platform
