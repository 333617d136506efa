#include "platform/gtk/automation.h"

#include <webkit2/webkit2.h>

#include <string_view>

namespace lumenpage::platform {
namespace {

WebKitWebView* g_main_view = nullptr;  // the one browsing context a session gets

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) { return g_main_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "LUMENPAGE");
  webkit_application_info_set_version(info, 0, 1, 5);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

// The tests' driver scripts call the bridge with fetch, as the page does; they get the key that
// the page sends. A request that names a key of its own keeps it.
constexpr const char* kDriverFetch = R"js((() => {
  const key = window.__lumenpageBridgeKey;
  const pageFetch = window.fetch.bind(window);
  window.fetch = (input, init = {}) => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    if (!String(url).startsWith("ipc://localhost/")) return pageFetch(input, init);
    const headers = new Headers(init.headers ?? (input instanceof Request ? input.headers : undefined));
    if (!headers.has("Lumenpage-Key")) headers.set("Lumenpage-Key", key);
    return pageFetch(input, { ...init, headers });
  };
})();)js";

}  // namespace

WebViewHooks automation_hooks(int argc, char** argv) {
  bool requested = false;
  for (int i = 1; i < argc; ++i)
    requested = requested || std::string_view(argv[i]) == "--automation";
  if (!requested) return {};
  WebViewHooks hooks;
  hooks.controlled_by_automation = true;
  hooks.configure_context = [](_WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  };
  hooks.main_view_created = [](_WebKitWebView* view) { g_main_view = view; };
  hooks.top_frame_script = kDriverFetch;
  return hooks;
}

}  // namespace lumenpage::platform
