// Hooks through which the automation-enabled test build reaches the web view; the shipped
// program leaves them empty.
#pragma once

#include <functional>
#include <string>

struct _WebKitWebContext;
struct _WebKitWebView;

namespace lumenpage::platform {

struct WebViewHooks {
  // Runs once on the web context, before any web view exists.
  std::function<void(_WebKitWebContext*)> configure_context;
  // Web views must be created as automation-controlled for a driver to take them.
  bool controlled_by_automation = false;
  // Runs when the web view of window "main" exists.
  std::function<void(_WebKitWebView*)> main_view_created;
  // Runs once with this run's bridge key, before any web view exists.
  std::function<void(const std::string&)> bridge_key_made;
};

}  // namespace lumenpage::platform
