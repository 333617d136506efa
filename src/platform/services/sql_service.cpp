/*
 * Serves the "plugin:sql" commands by keeping one SqlPool per database name under a data folder.
 * open_database checks the name, creates the folder, sets write-ahead-log mode on a new file, runs
 * the name's pending migrations once on a direct connection and puts a pool in pools_; initialize
 * and "load" both go through it. "select" and "execute" are submitted to the named pool, whose
 * connection thread computes the answer and posts it to the main loop for the responder.
 * page_ended asks every pool to roll back a transaction left open, and close or shutdown close
 * pools and remove them from the map.
 */
#include "platform/services/sql_service.h"

#include <system_error>

#include "library/file_names.h"
#include "platform/core/context.h"
#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"
#include "platform/services/main_loop.h"
#include "platform/services/sql_migrator.h"

namespace lumenpage::platform {

namespace {

using nlohmann::json;

// "sqlite:<file>" with a plain file name; other forms would reach outside the data folder.
Result<std::string> database_file(const std::string& db) {
  // Only the "sqlite:" form is accepted; e.g. "sqlite:reader.db" yields "reader.db", while
  // "reader.db" with no prefix is refused.
  constexpr std::string_view kPrefix = "sqlite:";
  if (!db.starts_with(kPrefix)) return Error{"invalid database name: " + db};
  const std::string file = db.substr(kPrefix.size());
  // "." and ".." are refused in addition to the library check, since joined to the folder they
  // would name the folder itself or its parent.
  if (!library::is_safe_file_name(file) || file == "." || file == "..") {
    return Error{"invalid database name: " + db};
  }
  return file;
}

// Hands an answer computed on a connection thread back to the main loop.
SqlPool::Done on_main_loop(const Responder& respond) {
  // The responder is captured by value in both lambdas because the connection thread calls the
  // outer one after handle has returned.
  return [respond](CommandResponse response) {
    post_to_main_loop(
        [respond, response = std::move(response)]() mutable { respond(std::move(response)); });
  };
}

}  // namespace

SqlService::~SqlService() { shutdown(); }

SqlService& SqlService::add_migrations(std::string db, std::vector<SchemaMigration> migrations) {
  migrations_[std::move(db)] = std::move(migrations);
  return *this;
}

Status SqlService::initialize(const ApplicationContext& context) {
  std::vector<std::string> names;
  const auto& config = context.services_config;
  // A missing or wrongly typed level of sql.preload leaves the list empty instead of failing, and
  // entries that are not strings are skipped.
  if (config.is_object() && config.contains("sql") && config["sql"].is_object() &&
      config["sql"].contains("preload") && config["sql"]["preload"].is_array()) {
    for (const auto& name : config["sql"]["preload"]) {
      if (name.is_string()) names.push_back(name.get<std::string>());
    }
  }
  auto folder = roaming_data_folder();
  if (!folder) return folder.error();
  // preload also stores the folder that later "load" commands use.
  return preload(names, folder.value());
}

Status SqlService::preload(const std::vector<std::string>& names,
                           const std::filesystem::path& folder) {
  folder_ = folder;
  // Stops at the first name that fails; names opened before it stay loaded.
  for (const auto& db : names) {
    if (auto failure = open_database(db, folder_)) return failure;
  }
  return std::nullopt;
}

Status SqlService::open_database(const std::string& db, const std::filesystem::path& folder) {
  auto file = database_file(db);
  if (!file) return file.error();
  std::error_code error;
  // create_directories reports no error when the folder already exists.
  std::filesystem::create_directories(folder, error);
  if (error) return "unable to create the data folder: " + error.message();
  const auto path = folder / file.value();

  const bool is_new = !std::filesystem::exists(path, error);
  auto pending = migrations_.find(db);
  // An existing file with no pending migrations is not opened here; the pool opens it for its
  // first statement.
  if (is_new || pending != migrations_.end()) {
    auto opened = SqlConnection::open(path, true);
    if (!opened) return opened.error();
    // The connection is owned by `opened` and destroyed at the end of this block, so it is never
    // kept in the pool.
    auto& connection = *opened.value();
    if (is_new) {
      if (auto failure = connection.run_script("PRAGMA journal_mode = WAL;")) return failure;
    }
    if (pending != migrations_.end()) {
      // Taken out at the first opening: a later load of the same name never migrates again.
      auto migrations = std::move(pending->second);
      migrations_.erase(pending);
      if (auto failure = apply_migrations(connection, std::move(migrations))) return failure;
    }
  }

  // A pool already held under the name stays: closing it could cut off a page transaction
  // that another of the page's connections has open on it.
  auto& slot = pools_[db];
  // The pool uses the default PoolSettings.
  if (!slot) slot = std::make_unique<SqlPool>(path);
  return std::nullopt;
}

void SqlService::run_statement(const std::string& db, std::string query, json values,
                               bool is_select, const Responder& respond) {
  const auto pool = pools_.find(db);
  // An unknown name is answered at once on the calling thread, without going through a pool.
  if (pool == pools_.end()) {
    respond(error_response("database " + db + " not loaded"));
    return;
  }
  // A copy is kept for routing because the work takes ownership of query.
  const std::string routing_text = query;
  pool->second->submit(
      routing_text,
      [query = std::move(query), values = std::move(values), is_select](SqlConnection& connection) {
        if (is_select) {
          auto rows = connection.select(query, values);
          return rows ? json_response(json_text(rows.value())) : error_response(rows.error());
        }
        auto result = connection.execute(query, values);
        if (!result) return error_response(result.error());
        // An execute answers a two-element array, e.g. [1,42] for one affected row with last
        // insert id 42.
        return json_response(
            json::array({result.value().rows_affected, result.value().last_insert_id}).dump());
      },
      on_main_loop(respond));
}

void SqlService::handle(std::string_view command, const CommandRequest& request,
                        const Responder& respond) {
  using Handler = void (SqlService::*)(const std::string&, const json&, const Responder&);
  // "select" and "execute" both map to statement, which tells them apart by the name it receives.
  static constexpr std::pair<std::string_view, Handler> kCommands[] = {
      {"load", &SqlService::load},
      {"select", &SqlService::statement},
      {"execute", &SqlService::statement},
      {"close", &SqlService::close},
  };
  const std::string name(command);
  // The arguments are read before the name is looked up: a body that is not an object is
  // refused as such whatever it names.
  auto arguments = CommandArguments(request, name).object("db");
  if (!arguments) return respond(error_response(arguments.error()));
  if (const Handler* handler = find_command(kCommands, name)) {
    return (this->**handler)(name, arguments.value(), respond);
  }
  // Every name but "close" takes a database name first, an unknown one too.
  if (auto db = take_string(arguments.value(), name, "db"); !db) {
    return respond(error_response(db.error()));
  }
  // Reached only when "db" is a string; the full command name is reported as not found.
  respond(not_found_response("plugin:sql|" + name));
}

void SqlService::close(const std::string& name, const json& args, const Responder& respond) {
  // A missing or null "db" closes every pool; a named one closes only that pool, and the call
  // blocks until its running statements finish, since close joins the pool's threads.
  if (args.contains("db") && !args["db"].is_null()) {
    auto db = take_string(args, name, "db");
    if (!db) return respond(error_response(db.error()));
    const auto pool = pools_.find(db.value());
    if (pool == pools_.end())
      return respond(error_response("database " + db.value() + " not loaded"));
    pool->second->close();
    pools_.erase(pool);
  } else {
    shutdown();
  }
  respond(json_response("true"));
}

void SqlService::load(const std::string& name, const json& args, const Responder& respond) {
  auto db = take_string(args, name, "db");
  if (!db) return respond(error_response(db.error()));
  // Loading a name that is already loaded keeps its pool and still answers with the name.
  if (auto failure = open_database(db.value(), folder_)) return respond(error_response(*failure));
  // A first statement proves that the file opens, off the main thread.
  pools_[db.value()]->submit(
      "", [db = db.value()](SqlConnection&) { return json_response(json(db).dump()); },
      on_main_loop(respond));
}

// "select" and "execute".
void SqlService::statement(const std::string& name, const json& args, const Responder& respond) {
  auto db = take_string(args, name, "db");
  if (!db) return respond(error_response(db.error()));
  auto query = take_string(args, name, "query");
  if (!query) return respond(error_response(query.error()));
  // Values default to an empty array when absent or null; any other value that is not an array is
  // refused with the argument named.
  json values = json::array();
  if (const auto found = args.find("values"); found != args.end() && !found->is_null()) {
    if (!found->is_array()) {
      return respond(
          error_response(argument_error(name, "values", type_error_reason(*found, "a sequence"))));
    }
    values = *found;
  }
  run_statement(db.value(), std::move(query.value()), std::move(values), name == "select", respond);
}

void SqlService::page_ended() {
  // Each rollback is queued behind the statements already sent within that transaction.
  for (auto& [db, pool] : pools_) pool->abandon_transaction();
}

void SqlService::shutdown() {
  // The map is cleared, so the destructor's later call finds nothing to close.
  for (auto& [db, pool] : pools_) pool->close();
  pools_.clear();
}

}  // namespace lumenpage::platform
