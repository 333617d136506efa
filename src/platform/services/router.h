// Routes one checked page request: the host dispatch first, then "plugin:" commands through
// the grant table to their service, else "Command <name> not found".
#pragma once

#include <memory>
#include <vector>

#include "platform/core/command.h"
#include "platform/core/permissions.h"
#include "platform/core/service.h"

namespace lumenpage::platform {

struct CommandRoutes {
  CommandHandler handler;  // the application's own commands
  const std::vector<std::unique_ptr<Service>>* services = nullptr;
  const Permissions* permissions = nullptr;
};

// Never throws: an exception from the handler or a service becomes the command's error, so
// nothing the page sends can end the program. `respond` gets exactly one answer, the first.
void route_command(const CommandRoutes& routes, const CommandRequest& request,
                   const Responder& respond);

}  // namespace lumenpage::platform
