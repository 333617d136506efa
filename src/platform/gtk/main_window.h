// The GTK window with its web view, made from a WindowConfig.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/core/context.h"

namespace lumenpage::platform {

struct MainWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Shows the window and loads its page; `open_windows` counts it until it is destroyed, and the
// main loop quits when the count reaches zero. `top_frame_scripts` run at the start of every
// top-level document of the page, in order, before the page's own scripts.
MainWindow create_window(const WindowConfig& config, const WindowIcon& icon,
                         WebKitWebContext* web_context, bool controlled_by_automation,
                         const std::vector<std::string>& top_frame_scripts, int* open_windows);

}  // namespace lumenpage::platform
