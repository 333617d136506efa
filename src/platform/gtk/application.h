// The application builder: the command handler, the services in registration order, and the
// run that initialises them, opens the windows and runs the GTK main loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/core/command.h"
#include "platform/core/context.h"
#include "platform/core/service.h"
#include "platform/gtk/web_view_hooks.h"

namespace lumenpage::platform {

class ApplicationBuilder {
 public:
  ApplicationBuilder();

  // Replaces the default handler, which takes no command.
  ApplicationBuilder& invoke_handler(CommandHandler handler);
  // Services are initialised in the order they are registered and shut down in reverse.
  ApplicationBuilder& register_service(std::unique_ptr<Service> service);
  ApplicationBuilder& web_view_hooks(WebViewHooks hooks);

  // Returns when the last window has closed; an error text when the application could not run
  // (no display, or a service that failed to initialise: no window has been shown then).
  Status run(ApplicationContext context);

 private:
  CommandHandler handler_;
  std::vector<std::unique_ptr<Service>> services_;
  WebViewHooks hooks_;
};

}  // namespace lumenpage::platform
