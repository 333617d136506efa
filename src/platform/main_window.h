// The GTK window with its web view, made from a WindowConfig.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/context.h"

namespace lumenpage::platform {

struct MainWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Shows the window and loads its page; `open_windows` counts it until it is destroyed, and the
// main loop quits when the count reaches zero.
MainWindow create_window(const WindowConfig& config, const WindowIcon& icon,
                         WebKitWebContext* web_context, bool controlled_by_automation,
                         int* open_windows);

}  // namespace lumenpage::platform
