// The compiled-in configuration that start-up builds once and hands to the application.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/embedded_assets.h"
#include "platform/core/permissions.h"

namespace lumenpage::platform {

struct AppIdentity {
  std::string product_name;  // "LUMENPAGE"
  std::string version;       // "0.1.5"
  std::string identifier;    // "com.lumenpage.epubreader": names the data folder
};

// The settings of one window; sizes in logical pixels.
struct WindowConfig {
  std::string label;  // "main"
  bool create = true;
  std::string url;  // page path inside the embedded set
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::optional<int> max_width;
  std::optional<int> max_height;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;  // drops are the window's, never the page's
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;  // false: the web view keeps its storage between runs
  bool javascript_disabled = false;
};

// One directive of the content-security policy with its sources in order.
struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct SecurityConfig {
  std::vector<CspDirective> csp;  // in the order of config/app.json, which the header keeps
  bool freeze_prototype = false;
  bool isolation = false;
  bool asset_protocol = false;
  bool global_page_interface = false;
  bool dangerous_disable_asset_csp_modification = false;
};

struct BuildConfig {
  std::string dev_url;        // development server, development builds only
  std::string frontend_dist;  // the built page that the program embeds
};

struct BundleConfig {
  std::vector<std::string> icons;  // packaging only
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

struct ApplicationContext {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  nlohmann::json services_config;  // service name -> its settings: {"sql":{"preload":[...]}}
  PackageInfo package;
  Permissions permissions;
  WindowIcon window_icon;
  EmbeddedAssetSet assets;
};

// Generated from config/ at build time: the context around the given asset set and icon.
ApplicationContext generated_context(EmbeddedAssetSet assets, WindowIcon icon);

// Generated from dist/ and icons/ at build time.
EmbeddedAssetSet generated_assets();
WindowIcon generated_window_icon();

}  // namespace lumenpage::platform
