// The context generated from config/: the values the window, the scheme and the services read.
#include <gtest/gtest.h>

#include "platform/core/context.h"

namespace lumenpage::platform {
namespace {

TEST(GeneratedContext, CarriesTheFixedConfiguration) {
  const ApplicationContext c = generated_context(generated_assets(), generated_window_icon());
  EXPECT_EQ(c.identity.product_name, "LUMENPAGE");
  EXPECT_EQ(c.identity.version, "0.1.5");
  EXPECT_EQ(c.identity.identifier, "com.lumenpage.epubreader");

  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "LUMENPAGE");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1120, 760));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(720, 520));
  EXPECT_FALSE(w.max_width || w.max_height);
  EXPECT_TRUE(w.center && w.create && w.resizable && w.visible && w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.incognito || w.fullscreen || w.maximized);

  std::vector<std::string> names;
  for (const auto& d : c.security.csp) names.push_back(d.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src",
                                      "font-src", "media-src", "connect-src", "frame-src",
                                      "worker-src", "object-src", "base-uri", "form-action"}));
  EXPECT_EQ(c.security.csp[1].sources, std::vector<std::string>{"'self'"});

  EXPECT_EQ(c.services_config.dump(), R"({"sql":{"preload":["sqlite:reader.db"]}})");
  EXPECT_EQ(c.build.frontend_dist, "../dist");
  EXPECT_EQ(c.bundle.icons.size(), 4u);
  EXPECT_EQ(c.package.package_name, "lumenpage-epub-reader");
  EXPECT_EQ(c.package.description, "A lightweight, offline-first EPUB reader");
  EXPECT_FALSE(c.permissions.grants.empty());

  EXPECT_EQ(c.window_icon.width, 32);
  EXPECT_EQ(c.window_icon.height, 32);
  EXPECT_EQ(c.window_icon.rgba.size(), 4096u);
}

}  // namespace
}  // namespace lumenpage::platform
