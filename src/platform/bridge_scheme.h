// The "ipc" scheme: the page's commands arrive as POST requests and are routed to the host
// dispatch and the services.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/services/router.h"

namespace lumenpage::platform {

class BridgeScheme {
 public:
  explicit BridgeScheme(CommandRoutes routes) : routes_(std::move(routes)) {}
  void set_main_view(WebKitWebView* view) { main_view_ = view; }
  void handle(WebKitURISchemeRequest* request);

 private:
  void dispatch(WebKitURISchemeRequest* request, std::string body);
  static void on_body_read(GObject* source, GAsyncResult* result, gpointer data);

  CommandRoutes routes_;
  WebKitWebView* main_view_ = nullptr;
};

}  // namespace lumenpage::platform
