// The file-access service: "plugin:fs|read_file", "write_file", "mkdir", "remove", "open",
// "write", each path checked against the shared scope; a path in the local data folder is
// reached without following a link (fs_request_path.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "base/result.h"
#include "platform/core/service.h"
#include "platform/services/path_scope.h"

namespace lumenpage::platform {

class FsService : public Service {
 public:
  // The most handles that "open" gives out in one run; one more is refused with the
  // system's "Too many open files" text.
  static constexpr std::size_t kMaxOpenFiles = 32;

  explicit FsService(std::shared_ptr<PathScope> scope) : scope_(std::move(scope)) {}
  ~FsService() override;

  std::string_view name() const override { return "fs"; }
  // Takes the scope from the context's permissions and resolves the local data folder.
  Status initialize(const ApplicationContext& context) override;
  void handle(std::string_view command, const CommandRequest& request,
              const Responder& respond) override;
  void shutdown() override;

  // What initialize does, for a given folder.
  void configure(const FileScope& scope, const std::filesystem::path& local_data_folder);

 private:
  struct PathCall;
  Result<PathCall> path_call(std::string_view command, const CommandRequest& request,
                             bool follow_last);

  // One member per command, found by name in `handle`, each answering its request. Those that
  // name a path in a JSON body get it checked; the others read their request themselves.
  CommandResponse read_file(const PathCall& call);
  CommandResponse mkdir(const PathCall& call);
  CommandResponse remove(const PathCall& call);
  CommandResponse open(const PathCall& call);
  CommandResponse write_file(const CommandRequest& request);
  CommandResponse write(const CommandRequest& request);

  std::shared_ptr<PathScope> scope_;
  std::filesystem::path local_data_folder_;
  std::map<std::int64_t, int> open_files_;  // resource id -> descriptor
  std::int64_t next_resource_id_ = 1;
};

}  // namespace lumenpage::platform
