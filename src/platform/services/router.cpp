/*
 * Routes one page command and guarantees it exactly one answer. route_command wraps the responder
 * with answer_once and catches anything thrown, turning it into an error answer. route tries the
 * application's handler first. It then sends names of the form "plugin:<service>|<command>"
 * through the permission check to the service of that name. Every other name gets the not-found
 * answer.
 */
#include "platform/services/router.h"

#include <exception>
#include <string>

namespace lumenpage::platform {

namespace {

void route(const CommandRoutes& routes, const CommandRequest& request, const Responder& respond) {
  // A handler returning true has taken the request, so nothing below runs for it.
  if (routes.handler && routes.handler(request, respond)) return;

  const std::string_view name = request.name;
  constexpr std::string_view kPrefix = "plugin:";
  const auto bar = name.find('|');
  // A "plugin:" name without a '|' is not split; it falls through to not-found.
  if (name.starts_with(kPrefix) && bar != std::string_view::npos) {
    // Without a permission table, every plugin command is refused.
    if (routes.permissions == nullptr) {
      respond(error_response("Command " + request.name + " not allowed by ACL"));
      return;
    }
    if (auto refusal = check_command_permission(*routes.permissions, name, request.window_label)) {
      respond(error_response(*refusal));
      return;
    }
    // Example: for "plugin:fs|read" the prefix is 7 characters and '|' sits at 9, so service_name
    // is "fs" and the service gets "read".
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
  respond(not_found_response(request.name));
}

}  // namespace

void route_command(const CommandRoutes& routes, const CommandRequest& request,
                   const Responder& respond) {
  // A command that answered before it threw keeps its answer.
  const Responder once = answer_once(respond);
  // The reason is either ": <what>" or empty, giving "Command x failed: boom" or just "Command x
  // failed".
  const auto fail = [&](const std::string& reason) {
    once(error_response("Command " + request.name + " failed" + reason));
  };
  try {
    route(routes, request, once);
  } catch (const std::exception& error) {
    fail(std::string(": ") + error.what());
  } catch (...) {
    fail("");
  }
}

}  // namespace lumenpage::platform
