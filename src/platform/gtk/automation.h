// Browser automation for the test build only: with "--automation" the program lets
// WebKitWebDriver drive the main window's web view.
#pragma once

#include "platform/gtk/web_view_hooks.h"

namespace lumenpage::platform {

// Empty hooks unless the arguments hold "--automation".
WebViewHooks automation_hooks(int argc, char** argv);

}  // namespace lumenpage::platform
