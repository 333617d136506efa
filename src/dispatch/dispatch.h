// The host's own commands (the library's and the backup's), installed as the application's command
// handler.
#pragma once

#include "platform/core/command.h"
#include "platform/services/path_scope.h"

namespace lumenpage::dispatch {

// True when `request` names one of them (it has then been answered); false leaves
// it to the framework, which answers "Command <name> not found". `picks` holds the files that
// the user picked in the dialogs, the only paths the backup commands take.
bool dispatch_command(const platform::CommandRequest& request, const platform::Responder& respond,
                      const platform::PathScope& picks);

}  // namespace lumenpage::dispatch
