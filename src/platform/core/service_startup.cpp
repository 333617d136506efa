/*
 * Initialises services in registration order and stops at the first failure, leaving later ones
 * uninitialised. For example, "sql" failing with "x" gives "service sql failed to initialize: x".
 */
#include "platform/core/service.h"

namespace lumenpage::platform {

Status initialize_services(const std::vector<std::unique_ptr<Service>>& services,
                           const ApplicationContext& context) {
  for (const auto& service : services) {
    if (auto error = service->initialize(context))
      return "service " + std::string(service->name()) + " failed to initialize: " + *error;
  }
  return std::nullopt;
}

}  // namespace lumenpage::platform
