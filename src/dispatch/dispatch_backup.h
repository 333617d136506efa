// The backup commands of the dispatch: argument takers around src/backup/commands.h.
// Each takes only a path that the user picked in the dialog of its own action: the save
// dialog for a backup, the open dialog for inspecting and restoring one. Their work runs on the
// command worker. complete_local_backup_restore puts a staged restore in place once
// the page has committed its rows with the record (dispatch/restore_recovery.h), or, without a
// record, removes the staging folder.
#pragma once

#include "platform/core/command.h"
#include "platform/services/path_scope.h"

namespace lumenpage::dispatch {

void create_local_backup_command(const platform::CommandRequest& request,
                                 const platform::Responder& respond,
                                 const platform::PathScope& picks);
void inspect_local_backup_command(const platform::CommandRequest& request,
                                  const platform::Responder& respond,
                                  const platform::PathScope& picks);
void restore_local_backup_files_command(const platform::CommandRequest& request,
                                        const platform::Responder& respond,
                                        const platform::PathScope& picks);
void complete_local_backup_restore_command(const platform::CommandRequest& request,
                                           const platform::Responder& respond,
                                           const platform::PathScope& picks);

}  // namespace lumenpage::dispatch
