// Start-up: wires the host together and runs it; the result is the process exit code.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/context.h"
#include "platform/gtk/web_view_hooks.h"

namespace lumenpage::app {

inline constexpr int kExitFatal = 101;

// Builds the context from the embedded files and icon; nothing on failure.
using ContextBuilder = std::function<std::optional<platform::ApplicationContext>(
    platform::EmbeddedAssetSet, platform::WindowIcon)>;

// What only tests and the automation-enabled test build change.
struct StartupSeams {
  ContextBuilder build_context;           // empty: the generated context
  platform::WebViewHooks web_view_hooks;  // empty in the shipped program
};

// 0 after the last window has closed, 101 after a fatal start-up failure (one line on stderr).
int run();
int run(StartupSeams seams);

}  // namespace lumenpage::app
