// A framework service (dialog, fs, sql): initialised before any window, answers "plugin:<name>|..."
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/core/command.h"

namespace lumenpage::platform {

struct ApplicationContext;

class Service {
 public:
  virtual ~Service() = default;
  // "dialog", "fs" or "sql": the part between "plugin:" and "|" of its command names.
  virtual std::string_view name() const = 0;
  // Runs on the main thread before any window exists; an error text stops start-up.
  virtual Status initialize(const ApplicationContext& context) = 0;
  // `command` is the part after "|". Permission checks have already passed.
  virtual void handle(std::string_view command, const CommandRequest& request,
                      const Responder& respond) = 0;
  // Runs on the main thread when the page's web process has ended, before the page loads again:
  // what the ended page left half done is let go of.
  virtual void page_ended() {}
  // Runs when the last window has closed.
  virtual void shutdown() {}
};

// Initialises every service in order; the first failure names its service.
Status initialize_services(const std::vector<std::unique_ptr<Service>>& services,
                           const ApplicationContext& context);

}  // namespace lumenpage::platform
