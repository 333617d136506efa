#include "platform/gtk/automation.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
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

// The tests' driver sends this run's bridge key itself, read from the file that a test names in
// LUMENPAGE_TEST_BRIDGE_KEY_FILE; nothing adds it for anyone else, so the page and its frames
// meet the bridge as in the shipped program.
void write_bridge_key(const std::string& key) {
  const char* file = std::getenv("LUMENPAGE_TEST_BRIDGE_KEY_FILE");
  if (file == nullptr || *file == '\0') return;
  GError* error = nullptr;
  if (!g_file_set_contents_full(
          file, key.data(), static_cast<gssize>(key.size()),
          GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
          &error)) {
    g_warning("cannot write the bridge key for the test driver: %s", error->message);
    g_error_free(error);
  }
}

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
  hooks.bridge_key_made = write_bridge_key;
  return hooks;
}

}  // namespace lumenpage::platform
