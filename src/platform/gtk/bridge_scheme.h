// The "ipc" scheme: the page's commands arrive as POST requests and are routed to the host
// dispatch and the services.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/services/router.h"

namespace lumenpage::platform {

class BridgeScheme {
 public:
  BridgeScheme(CommandRoutes routes, std::string page_key)
      : routes_(std::move(routes)), page_key_(std::move(page_key)) {}
  void set_main_view(WebKitWebView* view) { main_view_ = view; }
  void handle(WebKitURISchemeRequest* request);

 private:
  // `name` and `raw` as handle worked them out from the request's address and content type.
  void dispatch(WebKitURISchemeRequest* request, const std::string& name, bool raw,
                std::string body);

  CommandRoutes routes_;
  WebKitWebView* main_view_ = nullptr;
  std::string page_key_;  // what the page's top-level document sends in kBridgeKeyHeader
};

}  // namespace lumenpage::platform
