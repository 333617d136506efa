// The host's own five commands, installed as the application's command handler.
#pragma once

#include "platform/command.h"

namespace lumenpage::app {

// True when `request` names one of the five commands (it has then been answered); false leaves
// it to the framework, which answers "Command <name> not found".
bool dispatch_command(const platform::CommandRequest& request, const platform::Responder& respond);

}  // namespace lumenpage::app
