/*
 * Runs the GTK application. It opens the display, initialises the services and builds a persistent
 * web context carrying the asset and bridge schemes. It then opens the configured windows, runs
 * the main loop while any is open, and shuts the services down in reverse order. The builder
 * methods only store what run uses.
 */
#include "platform/gtk/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/core/page_guard.h"
#include "platform/gtk/main_window.h"
#include "platform/gtk/page_schemes.h"
#include "platform/gtk/view_policy.h"
#include "platform/gtk/web_process_watch.h"
#include "platform/services/data_paths.h"
#include "platform/services/router.h"

namespace lumenpage::platform {
namespace {

// The web view keeps its storage (local storage included) in the data folder, so it survives
// restarts and belongs to the page's fixed origin.
WebKitWebContext* make_web_context(const ApplicationContext& context,
                                   const std::filesystem::path& data_folder) {
  // Storage goes under the data folder's "webview" subfolder, and the cache goes under the user
  // cache folder in a subfolder named by the identifier.
  const std::string data = (data_folder / "webview").string();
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

Status ApplicationBuilder::run(ApplicationContext context) {
  // The display is checked first, so no service initialises when no window could open.
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open a display for the window";
  if (auto error = initialize_services(services_, context)) return error;

  auto data_folder = local_data_folder();
  if (!data_folder) return data_folder.error();
  WebKitWebContext* web_context = make_web_context(context, data_folder.value());
  AssetScheme assets(context.assets, context.security.csp);
  CommandRoutes routes{handler_, &services_, &context.permissions};
  // Only the page's top-level document gets this run's key; the bridge answers no request
  // without it, so no frame inside the page (a book's section) can send a command.
  const std::string bridge_key = make_bridge_key();
  if (bridge_key.empty()) return "cannot make the command bridge's key: no random bytes";
  BridgeScheme bridge(routes, bridge_key);
  register_page_schemes(web_context, assets, bridge);
  refuse_downloads(web_context);
  if (hooks_.configure_context) hooks_.configure_context(web_context);
  if (hooks_.bridge_key_made) hooks_.bridge_key_made(bridge_key);
  const std::vector<std::string> page_scripts{bridge_key_script(bridge_key)};

  // create_window counts the windows it opens through this pointer. When none opened, run goes
  // straight to shutdown.
  int open_windows = 0;
  std::vector<MainWindow> windows;
  windows.reserve(context.windows.size());
  for (const WindowConfig& config : context.windows) {
    if (!config.create) continue;
    windows.push_back(create_window(config, context.window_icon, web_context,
                                    hooks_.controlled_by_automation, page_scripts, &open_windows));
    if (config.label == "main") {
      bridge.set_main_view(windows.back().view);
      watch_web_process(windows.back().view, "lumenpage://localhost/" + config.url, [this] {
        for (auto& service : services_) service->page_ended();
      });
      if (hooks_.main_view_created) hooks_.main_view_created(windows.back().view);
    }
  }
  if (open_windows > 0) gtk_main();

  // Services shut down in reverse registration order once the loop has returned, and only then is
  // the web context released.
  for (auto it = services_.rbegin(); it != services_.rend(); ++it) (*it)->shutdown();
  g_object_unref(web_context);
  return std::nullopt;
}

}  // namespace lumenpage::platform
