#include "dispatch/dispatch_backup.h"

#include <string>
#include <string_view>

#include "backup/commands.h"
#include "dispatch/command_answers.h"
#include "dispatch/command_worker.h"
#include "dispatch/restore_recovery.h"
#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"

namespace lumenpage::dispatch {

namespace {

namespace fs = std::filesystem;
using platform::error_response;

Result<fs::path> database_path() {
  auto folder = platform::roaming_data_folder();
  if (!folder) return folder;
  return folder.value() / "reader.db";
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

// The arguments are read here, on the main thread; the work runs on the command worker.

void create_local_backup_command(const platform::CommandRequest& request,
                                 const platform::Responder& respond,
                                 const platform::PathScope& picks) {
  const platform::CommandArguments arguments(request, "create_local_backup");
  auto folder = platform::local_data_folder();
  if (!folder) return respond(error_response(folder.error()));
  auto texts = text_arguments(arguments, {"destinationPath", "manifestJson"});
  if (!texts) return respond(error_response(texts.error()));
  auto& [destination, manifest] = texts.value();
  if (!picked_destination(picks, destination)) {
    return respond(error_response(kDestinationNotPicked));
  }
  run_on_command_worker(
      [folder = folder.value(), destination = std::move(destination),
       manifest = std::move(manifest)] {
        return answer_status(backup::create_local_backup(folder, destination, manifest));
      },
      respond);
}

void inspect_local_backup_command(const platform::CommandRequest& request,
                                  const platform::Responder& respond,
                                  const platform::PathScope& picks) {
  const platform::CommandArguments arguments(request, "inspect_local_backup");
  auto texts = text_arguments(arguments, {"sourcePath"});
  if (!texts) return respond(error_response(texts.error()));
  auto& [source] = texts.value();
  if (!picked_source(picks, source)) {
    return respond(error_response(kSourceNotPicked));
  }
  run_on_command_worker(
      [source = std::move(source)] { return answer_text(backup::inspect_local_backup(source)); },
      respond);
}

void restore_local_backup_files_command(const platform::CommandRequest& request,
                                        const platform::Responder& respond,
                                        const platform::PathScope& picks) {
  const platform::CommandArguments arguments(request, "restore_local_backup_files");
  auto folder = platform::local_data_folder();
  if (!folder) return respond(error_response(folder.error()));
  auto texts = text_arguments(arguments, {"sourcePath", "expectedManifestJson"});
  if (!texts) return respond(error_response(texts.error()));
  auto& [source, expected] = texts.value();
  if (!picked_source(picks, source)) {
    return respond(error_response(kSourceNotPicked));
  }
  auto database = database_path();
  if (!database) return respond(error_response(database.error()));
  run_on_command_worker(
      [folder = folder.value(), source = std::move(source), expected = std::move(expected),
       database = database.value()] {
        // The page records the staging folder in this table, in the transaction of the rows.
        if (auto failure = ensure_restore_journal(database)) return error_response(*failure);
        return answer_text(backup::restore_local_backup_files(folder, source, expected));
      },
      respond);
}

void complete_local_backup_restore_command(const platform::CommandRequest&,
                                           const platform::Responder& respond,
                                           const platform::PathScope&) {
  // It takes only the application handle.
  auto folder = platform::local_data_folder();
  if (!folder) return respond(error_response(folder.error()));
  auto database = database_path();
  if (!database) return respond(error_response(database.error()));
  run_on_command_worker(
      [folder = folder.value(), database = database.value()] {
        return answer_status(complete_pending_restore(folder, database));
      },
      respond);
}

}  // namespace lumenpage::dispatch
