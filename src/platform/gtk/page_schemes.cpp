/*
 * Ties the page's two URL schemes to their handlers on one web context and marks both secure and
 * CORS-enabled.
 */
#include "platform/gtk/page_schemes.h"

namespace lumenpage::platform {

void register_page_schemes(WebKitWebContext* web_context, AssetScheme& assets,
                           BridgeScheme& bridge) {
  webkit_web_context_register_uri_scheme(
      web_context, "lumenpage",
      [](WebKitURISchemeRequest* request, gpointer data) {
        static_cast<AssetScheme*>(data)->handle(request);
      },
      &assets, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context, "ipc",
      [](WebKitURISchemeRequest* request, gpointer data) {
        static_cast<BridgeScheme*>(data)->handle(request);
      },
      &bridge, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const char* scheme : {"lumenpage", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace lumenpage::platform
