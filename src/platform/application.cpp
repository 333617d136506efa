/*
 * Builds the application from a command handler, services and web view hooks, then runs it. GTK
 * starts, the services initialize, one web context gets the asset and bridge schemes, the
 * configured windows are created, and the GTK loop runs. After the loop returns, services shut
 * down in reverse order of registration.
 */
#include "platform/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/asset_scheme.h"
#include "platform/bridge_scheme.h"
#include "platform/main_window.h"
#include "platform/services/router.h"

namespace lumenpage::platform {
namespace {

// The per-user data folder of the identifier; the web view keeps its storage below it.
std::string data_folder(const AppIdentity& identity) {
  return std::string(g_get_user_data_dir()) + "/" + identity.identifier;
}

WebKitWebContext* make_web_context(const ApplicationContext& context) {
  const std::string data = data_folder(context.identity) + "/webview";
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + context.identity.identifier;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return web_context;
}

}  // namespace

ApplicationBuilder::ApplicationBuilder()
    : handler_([](const CommandRequest&, const Responder&) { return false; }) {}

ApplicationBuilder& ApplicationBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::register_service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::web_view_hooks(WebViewHooks hooks) {
  hooks_ = std::move(hooks);
  return *this;
}

std::optional<std::string> ApplicationBuilder::run(ApplicationContext context) {
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open a display for the window";
  // A failing service stops startup before any web context or window exists, and its message is
  // returned.
  if (auto error = initialize_services(services_, context)) return error;

  WebKitWebContext* web_context = make_web_context(context);
  // assets and bridge live in this frame, so they stay valid for as long as gtk_main runs and the
  // schemes use them.
  AssetScheme assets(context.assets, context.security.csp);
  CommandRoutes routes{handler_, &services_, &context.permissions};
  BridgeScheme bridge(routes);
  register_page_schemes(web_context, assets, bridge);
  if (hooks_.configure_context) hooks_.configure_context(web_context);

  int open_windows = 0;
  std::vector<MainWindow> windows;
  windows.reserve(context.windows.size());
  for (const WindowConfig& config : context.windows) {
    if (!config.create) continue;
    windows.push_back(create_window(config, context.window_icon, web_context,
                                    hooks_.controlled_by_automation, &open_windows));
    // Only the window labelled "main" becomes the bridge's main view and is passed to
    // main_view_created.
    if (config.label == "main") {
      bridge.set_main_view(windows.back().view);
      if (hooks_.main_view_created) hooks_.main_view_created(windows.back().view);
    }
  }
  // When no window is counted in open_windows, gtk_main is skipped and shutdown follows at once.
  if (open_windows > 0) gtk_main();

  for (auto it = services_.rbegin(); it != services_.rend(); ++it) (*it)->shutdown();
  g_object_unref(web_context);
  return std::nullopt;
}

}  // namespace lumenpage::platform
