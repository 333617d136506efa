#include "app/dispatch_backup.h"

#include <nlohmann/json.hpp>

#include "app/dispatch_arguments.h"
#include "backup/commands.h"

namespace lumenpage::app {

namespace {

void answer(const platform::Responder& respond, const library::Status& failure) {
  respond(failure ? platform::error_response(*failure) : platform::json_response("null"));
}

}  // namespace

void create_local_backup_command(const platform::CommandRequest& request,
                                 const platform::Responder& respond) {
  constexpr std::string_view kName = "create_local_backup";
  const CommandArguments arguments(request);
  auto folder = arguments.app(kName);
  if (!folder) return respond(platform::error_response(folder.error()));
  auto destination = arguments.text(kName, "destinationPath");
  if (!destination) return respond(platform::error_response(destination.error()));
  auto manifest = arguments.text(kName, "manifestJson");
  if (!manifest) return respond(platform::error_response(manifest.error()));
  answer(respond,
         backup::create_local_backup(folder.value(), destination.value(), manifest.value()));
}

void inspect_local_backup_command(const platform::CommandRequest& request,
                                  const platform::Responder& respond) {
  constexpr std::string_view kName = "inspect_local_backup";
  const CommandArguments arguments(request);
  auto source = arguments.text(kName, "sourcePath");
  if (!source) return respond(platform::error_response(source.error()));
  auto manifest = backup::inspect_local_backup(source.value());
  if (!manifest) return respond(platform::error_response(manifest.error()));
  respond(platform::json_response(platform::json_text(nlohmann::json(manifest.value()))));
}

void restore_local_backup_files_command(const platform::CommandRequest& request,
                                        const platform::Responder& respond) {
  constexpr std::string_view kName = "restore_local_backup_files";
  const CommandArguments arguments(request);
  auto folder = arguments.app(kName);
  if (!folder) return respond(platform::error_response(folder.error()));
  auto source = arguments.text(kName, "sourcePath");
  if (!source) return respond(platform::error_response(source.error()));
  auto expected = arguments.text(kName, "expectedManifestJson");
  if (!expected) return respond(platform::error_response(expected.error()));
  answer(respond,
         backup::restore_local_backup_files(folder.value(), source.value(), expected.value()));
}

}  // namespace lumenpage::app
