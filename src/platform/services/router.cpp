#include "platform/services/router.h"

namespace lumenpage::platform {

void route_command(const CommandRoutes& routes, const CommandRequest& request,
                   const Responder& respond) {
  if (routes.handler && routes.handler(request, respond)) return;

  const std::string_view name = request.name;
  constexpr std::string_view kPrefix = "plugin:";
  const auto bar = name.find('|');
  if (name.starts_with(kPrefix) && bar != std::string_view::npos) {
    if (routes.permissions == nullptr) {
      respond(error_response("Command " + request.name + " not allowed by ACL"));
      return;
    }
    if (auto refusal = check_command_permission(*routes.permissions, name, request.window_label)) {
      respond(error_response(*refusal));
      return;
    }
    const auto service_name = name.substr(kPrefix.size(), bar - kPrefix.size());
    if (routes.services != nullptr) {
      for (const auto& service : *routes.services) {
        if (service && service->name() == service_name) {
          service->handle(name.substr(bar + 1), request, respond);
          return;
        }
      }
    }
  }
  respond(error_response("Command " + request.name + " not found"));
}

}  // namespace lumenpage::platform
