// The database service: "plugin:sql|load", "select", "execute", "close" over pools kept by
// name ("sqlite:reader.db"), and the preload with its migrations at start.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/core/service.h"
#include "platform/core/sql_migration.h"
#include "platform/services/sql_pool.h"

namespace lumenpage::platform {

class SqlService : public Service {
 public:
  SqlService() = default;
  ~SqlService() override;

  // Registers the migrations of one database name; they run when that name is first opened.
  SqlService& add_migrations(std::string db, std::vector<SchemaMigration> migrations);

  std::string_view name() const override { return "sql"; }
  // Opens every name of the context's "sql" preload list in the roaming data folder.
  Status initialize(const ApplicationContext& context) override;
  void handle(std::string_view command, const CommandRequest& request,
              const Responder& respond) override;
  // Rolls back the transactions that the ended page left open.
  void page_ended() override;
  void shutdown() override;

  // The preload itself, for a given folder (initialize resolves the roaming data folder).
  Status preload(const std::vector<std::string>& names, const std::filesystem::path& folder);

 private:
  // Creates the folder and the file (a new file in write-ahead-log mode), runs the pending
  // migrations of `db` and puts a pool under the name unless one is held there.
  Status open_database(const std::string& db, const std::filesystem::path& folder);
  void run_statement(const std::string& db, std::string query, nlohmann::json values,
                     bool is_select, const Responder& respond);

  // One member per command, found by name in `handle`, with the body read as an object.
  void load(const std::string& name, const nlohmann::json& args, const Responder& respond);
  void statement(const std::string& name, const nlohmann::json& args, const Responder& respond);
  void close(const std::string& name, const nlohmann::json& args, const Responder& respond);

  std::filesystem::path folder_;
  std::map<std::string, std::vector<SchemaMigration>> migrations_;
  std::map<std::string, std::unique_ptr<SqlPool>> pools_;
};

}  // namespace lumenpage::platform
