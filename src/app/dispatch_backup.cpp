/*
 * Host commands that create, inspect and restore backups. Each command builds CommandArguments
 * from the request, reads its keys in a fixed order and answers the first argument error. It then
 * checks that the path the page sent was picked by the user in the matching save or open dialog,
 * as recorded in PathScope. Only then does it call into the backup module. Results go back as JSON
 * null on success, as an error response, or, for inspect, as the manifest as JSON.
 */
#include "app/dispatch_backup.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/dispatch_arguments.h"
#include "backup/commands.h"

namespace lumenpage::app {

namespace {

// A set Status carries a failure message; an empty one means success, which answers JSON null.
void answer(const platform::Responder& respond, const library::Status& failure) {
  respond(failure ? platform::error_response(*failure) : platform::json_response("null"));
}

constexpr const char* kDestinationNotPicked = "O destino do backup é inválido.";
constexpr const char* kSourceNotPicked = "Selecione um arquivo .lumenpage-backup.";
constexpr std::string_view kBackupExtension = ".lumenpage-backup";

// The page adds the extension when the name typed in the save dialog lacks it.
bool picked_destination(const platform::PathScope& picks, const std::string& path) {
  using platform::PickedIn;
  if (picks.picked_in(path, PickedIn::save_dialog)) return true;
  return path.ends_with(kBackupExtension) &&
         picks.picked_in(path.substr(0, path.size() - kBackupExtension.size()),
                         PickedIn::save_dialog);
}

bool picked_source(const platform::PathScope& picks, const std::string& path) {
  return picks.picked_in(path, platform::PickedIn::open_dialog);
}

}  // namespace

// Argument errors are answered in the order folder, destinationPath, manifestJson, and all come
// before the dialog check. A request with a bad key and an unpicked path therefore reports the
// key.
void create_local_backup_command(const platform::CommandRequest& request,
                                 const platform::Responder& respond,
                                 const platform::PathScope& picks) {
  constexpr std::string_view kName = "create_local_backup";
  const CommandArguments arguments(request);
  auto folder = arguments.app(kName);
  if (!folder) return respond(platform::error_response(folder.error()));
  auto destination = arguments.text(kName, "destinationPath");
  if (!destination) return respond(platform::error_response(destination.error()));
  auto manifest = arguments.text(kName, "manifestJson");
  if (!manifest) return respond(platform::error_response(manifest.error()));
  if (!picked_destination(picks, destination.value())) {
    return respond(platform::error_response(kDestinationNotPicked));
  }
  answer(respond,
         backup::create_local_backup(folder.value(), destination.value(), manifest.value()));
}

// Only the source path is read, and it must have come from the open dialog before the archive is
// inspected.
void inspect_local_backup_command(const platform::CommandRequest& request,
                                  const platform::Responder& respond,
                                  const platform::PathScope& picks) {
  constexpr std::string_view kName = "inspect_local_backup";
  const CommandArguments arguments(request);
  auto source = arguments.text(kName, "sourcePath");
  if (!source) return respond(platform::error_response(source.error()));
  if (!picked_source(picks, source.value())) {
    return respond(platform::error_response(kSourceNotPicked));
  }
  auto manifest = backup::inspect_local_backup(source.value());
  if (!manifest) return respond(platform::error_response(manifest.error()));
  // The inspected manifest is converted to nlohmann::json and sent as JSON text.
  respond(platform::json_response(platform::json_text(nlohmann::json(manifest.value()))));
}

// Reads the same folder and source as the other commands, plus the manifest text the restore must
// match. Every argument is checked before the open-dialog check and before anything is restored.
void restore_local_backup_files_command(const platform::CommandRequest& request,
                                        const platform::Responder& respond,
                                        const platform::PathScope& picks) {
  constexpr std::string_view kName = "restore_local_backup_files";
  const CommandArguments arguments(request);
  auto folder = arguments.app(kName);
  if (!folder) return respond(platform::error_response(folder.error()));
  auto source = arguments.text(kName, "sourcePath");
  if (!source) return respond(platform::error_response(source.error()));
  auto expected = arguments.text(kName, "expectedManifestJson");
  if (!expected) return respond(platform::error_response(expected.error()));
  if (!picked_source(picks, source.value())) {
    return respond(platform::error_response(kSourceNotPicked));
  }
  answer(respond,
         backup::restore_local_backup_files(folder.value(), source.value(), expected.value()));
}

}  // namespace lumenpage::app
