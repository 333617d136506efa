/*
 * Each backup command takes its text arguments from the HostCall on the calling thread, moves them
 * with the local data folder into a job, and queues the job on the command worker; the job's
 * answer reaches `respond` on the main loop. The two restore commands first resolve reader.db in
 * the roaming data folder and answer a failure at once, without queueing anything.
 */
#include "dispatch/dispatch_backup.h"

#include <string>

#include "backup/commands.h"
#include "dispatch/command_worker.h"
#include "dispatch/restore_recovery.h"
#include "platform/services/data_paths.h"

namespace lumenpage::dispatch {

namespace {

namespace fs = std::filesystem;
using platform::error_response;

Result<fs::path> database_path() {
  auto folder = platform::roaming_data_folder();
  // A failed lookup passes its error through unchanged.
  if (!folder) return folder;
  return folder.value() / "reader.db";
}

}  // namespace

// The arguments were taken on the main thread; the work runs on the command worker.

void create_local_backup_command(HostCall call, const platform::Responder& respond) {
  std::string destination = call.take_text(text_argument("create_local_backup", "destinationPath"));
  std::string manifest = call.take_text(text_argument("create_local_backup", "manifestJson"));
  // The job owns its captures by value, so once it runs nothing refers to the call or to the main
  // thread's strings.
  run_on_command_worker(
      [folder = std::move(call.local_data), destination = std::move(destination),
       manifest = std::move(manifest)] {
        return answer_status(backup::create_local_backup(folder, destination, manifest));
      },
      respond);
}

void inspect_local_backup_command(HostCall call, const platform::Responder& respond) {
  std::string source = call.take_text(text_argument("inspect_local_backup", "sourcePath"));
  run_on_command_worker(
      [source = std::move(source)] { return answer_text(backup::inspect_local_backup(source)); },
      respond);
}

void restore_local_backup_files_command(HostCall call, const platform::Responder& respond) {
  std::string source = call.take_text(text_argument("restore_local_backup_files", "sourcePath"));
  std::string expected =
      call.take_text(text_argument("restore_local_backup_files", "expectedManifestJson"));
  auto database = database_path();
  if (!database) return respond(error_response(database.error()));
  run_on_command_worker(
      [folder = std::move(call.local_data), source = std::move(source),
       expected = std::move(expected), database = database.value()] {
        // The page records the staging folder in this table, in the transaction of the rows.
        if (auto failure = ensure_restore_journal(database)) return error_response(*failure);
        return answer_text(backup::restore_local_backup_files(folder, source, expected));
      },
      respond);
}

void complete_local_backup_restore_command(HostCall call, const platform::Responder& respond) {
  auto database = database_path();
  if (!database) return respond(error_response(database.error()));
  // This command takes no arguments besides the local data folder, which the HostCall already
  // holds.
  run_on_command_worker(
      [folder = std::move(call.local_data), database = database.value()] {
        return answer_status(complete_pending_restore(folder, database));
      },
      respond);
}

}  // namespace lumenpage::dispatch
