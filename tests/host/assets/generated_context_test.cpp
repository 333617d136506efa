// The context generated from config/: each value the window, the scheme and the services read is
// the one config/app.json states, read from the file rather than written again here.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/context.h"

namespace lumenpage::platform {
namespace {

nlohmann::ordered_json app_config() {
  // Parsed as ordered_json so the csp object keeps the file's key order, which the directive order
  // check relies on; a malformed file throws and fails the test.
  std::ifstream in(LUMENPAGE_CONFIG_DIR "/app.json");
  return nlohmann::ordered_json::parse(in);
}

TEST(GeneratedContext, CarriesTheFixedConfiguration) {
  const auto config = app_config();
  const ApplicationContext c = generated_context(generated_assets(), generated_window_icon());
  EXPECT_EQ(c.identity.product_name, config.at("productName"));
  EXPECT_EQ(c.identity.version, config.at("version"));
  EXPECT_EQ(c.identity.identifier, config.at("identifier"));

  const auto& windows = config.at("app").at("windows");
  ASSERT_EQ(c.windows.size(), windows.size());
  // Only the first window is compared field by field; the size check above covers the count.
  const WindowConfig& w = c.windows[0];
  const auto& expected = windows.at(0);
  EXPECT_EQ(w.label, expected.at("label"));
  EXPECT_EQ(w.url, expected.at("url"));
  EXPECT_EQ(w.title, expected.at("title"));
  EXPECT_EQ(w.width, expected.at("width"));
  EXPECT_EQ(w.height, expected.at("height"));
  EXPECT_EQ(w.min_width, expected.at("minWidth"));
  EXPECT_EQ(w.min_height, expected.at("minHeight"));
  // The optional limits are compared only as present or absent.
  EXPECT_EQ(w.max_width.has_value(), expected.contains("maxWidth"));
  EXPECT_EQ(w.max_height.has_value(), expected.contains("maxHeight"));
  EXPECT_EQ(w.center, expected.at("center"));
  EXPECT_EQ(w.create, expected.at("create"));
  EXPECT_EQ(w.resizable, expected.at("resizable"));
  EXPECT_EQ(w.visible, expected.at("visible"));
  EXPECT_EQ(w.drag_drop_enabled, expected.at("dragDropEnabled"));
  EXPECT_EQ(w.zoom_hotkeys_enabled, expected.at("zoomHotkeysEnabled"));
  EXPECT_EQ(w.incognito, expected.at("incognito"));
  EXPECT_EQ(w.fullscreen, expected.at("fullscreen"));
  EXPECT_EQ(w.maximized, expected.at("maximized"));

  // The policy keeps the configuration's directive order.
  const auto& csp = config.at("app").at("security").at("csp");
  ASSERT_EQ(c.security.csp.size(), csp.size());
  std::size_t i = 0;
  for (const auto& [name, sources] : csp.items()) {
    EXPECT_EQ(c.security.csp[i].name, name);
    std::string joined;
    for (const auto& source : c.security.csp[i].sources)
      joined += (joined.empty() ? "" : " ") + source;
    EXPECT_EQ(joined, sources.get<std::string>()) << name;
    ++i;
  }

  // services_config is dumped and parsed again as ordered_json so both sides of the comparison
  // have the same type.
  EXPECT_EQ(nlohmann::ordered_json::parse(c.services_config.dump()), config.at("plugins"));
  EXPECT_EQ(c.build.frontend_dist, config.at("build").at("frontendDist"));
  EXPECT_EQ(c.bundle.icons.size(), config.at("bundle").at("icon").size());
  EXPECT_EQ(c.package.package_name, config.at("package").at("packageName"));
  EXPECT_EQ(c.package.description, config.at("package").at("description"));
  // Only the presence of grants is checked, not their content.
  EXPECT_FALSE(c.permissions.grants.empty());

  EXPECT_EQ(c.window_icon.width, 32);
  EXPECT_EQ(c.window_icon.height, 32);
  // 32 by 32 pixels at four bytes each make 4096 bytes.
  EXPECT_EQ(c.window_icon.rgba.size(), 4096u);
}

}  // namespace
}  // namespace lumenpage::platform
