#include "dispatch/dispatch_backup.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "backup/commands.h"
#include "dispatch/command_worker.h"
#include "dispatch/restore_recovery.h"
#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"

namespace lumenpage::dispatch {

namespace {

namespace fs = std::filesystem;
using platform::CommandResponse;
using platform::error_response;

CommandResponse answer(const Status& failure) {
  return failure ? error_response(*failure) : platform::json_response("null");
}

CommandResponse answer_text(const Result<std::string>& text) {
  if (!text) return error_response(text.error());
  return platform::json_response(platform::json_text(nlohmann::json(text.value())));
}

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
  constexpr std::string_view kName = "create_local_backup";
  const platform::CommandArguments arguments(request, kName);
  auto folder = platform::local_data_folder();
  if (!folder) return respond(error_response(folder.error()));
  auto destination = arguments.text("destinationPath");
  if (!destination) return respond(error_response(destination.error()));
  auto manifest = arguments.text("manifestJson");
  if (!manifest) return respond(error_response(manifest.error()));
  if (!picked_destination(picks, destination.value())) {
    return respond(error_response(kDestinationNotPicked));
  }
  run_on_command_worker(
      [folder = folder.value(), destination = std::move(destination.value()),
       manifest = std::move(manifest.value())] {
        return answer(backup::create_local_backup(folder, destination, manifest));
      },
      respond);
}

void inspect_local_backup_command(const platform::CommandRequest& request,
                                  const platform::Responder& respond,
                                  const platform::PathScope& picks) {
  constexpr std::string_view kName = "inspect_local_backup";
  const platform::CommandArguments arguments(request, kName);
  auto source = arguments.text("sourcePath");
  if (!source) return respond(error_response(source.error()));
  if (!picked_source(picks, source.value())) {
    return respond(error_response(kSourceNotPicked));
  }
  run_on_command_worker(
      [source = std::move(source.value())] {
        return answer_text(backup::inspect_local_backup(source));
      },
      respond);
}

void restore_local_backup_files_command(const platform::CommandRequest& request,
                                        const platform::Responder& respond,
                                        const platform::PathScope& picks) {
  constexpr std::string_view kName = "restore_local_backup_files";
  const platform::CommandArguments arguments(request, kName);
  auto folder = platform::local_data_folder();
  if (!folder) return respond(error_response(folder.error()));
  auto source = arguments.text("sourcePath");
  if (!source) return respond(error_response(source.error()));
  auto expected = arguments.text("expectedManifestJson");
  if (!expected) return respond(error_response(expected.error()));
  if (!picked_source(picks, source.value())) {
    return respond(error_response(kSourceNotPicked));
  }
  auto database = database_path();
  if (!database) return respond(error_response(database.error()));
  run_on_command_worker(
      [folder = folder.value(), source = std::move(source.value()),
       expected = std::move(expected.value()), database = database.value()] {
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
        return answer(complete_pending_restore(folder, database));
      },
      respond);
}

}  // namespace lumenpage::dispatch
