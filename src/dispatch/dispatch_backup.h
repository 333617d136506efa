// The backup commands of the dispatch: their work (src/backup/commands.h) on the command worker,
// once the dispatch has taken their arguments as described, each path one the user picked in the
// dialog of its own action (the save dialog for a backup, the open dialog for inspecting and
// restoring one). complete_local_backup_restore puts a staged restore in place once the page has
// committed its rows with the record (dispatch/restore_recovery.h), or, without a record,
// removes the staging folder.
#pragma once

#include "dispatch/command_answers.h"
#include "platform/core/command.h"

namespace lumenpage::dispatch {

void create_local_backup_command(HostCall call, const platform::Responder& respond);
void inspect_local_backup_command(HostCall call, const platform::Responder& respond);
void restore_local_backup_files_command(HostCall call, const platform::Responder& respond);
void complete_local_backup_restore_command(HostCall call, const platform::Responder& respond);

}  // namespace lumenpage::dispatch
