// The three backup commands of the dispatch: argument takers around src/backup/commands.h.
#pragma once

#include "platform/command.h"

namespace lumenpage::app {

void create_local_backup_command(const platform::CommandRequest& request,
                                 const platform::Responder& respond);
void inspect_local_backup_command(const platform::CommandRequest& request,
                                  const platform::Responder& respond);
void restore_local_backup_files_command(const platform::CommandRequest& request,
                                        const platform::Responder& respond);

}  // namespace lumenpage::app
