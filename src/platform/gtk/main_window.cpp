#include "platform/gtk/main_window.h"

#include <string>

#include "platform/core/render_policy.h"
#include "platform/gtk/view_policy.h"

namespace lumenpage::platform {

namespace {

// Added ahead of the page's own scripts when compositing falls back to software, so the page can
// read the attribute from its first line.
constexpr char kSoftwareRenderingMark[] =
    "document.documentElement.dataset.rendering = 'software';";

// `counter` is the caller's open_windows; the window that brings it to zero quits the main loop.
void on_window_destroyed(GtkWidget*, gpointer counter) {
  int* open_windows = static_cast<int*>(counter);
  if (--*open_windows == 0) gtk_main_quit();
}

// window.close() of the page or a driver's "close window" ends the window.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  // An icon whose pixel buffer is not exactly width × height × 4 RGBA bytes is left out; a 16 × 16
  // icon needs 1024 bytes.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return;
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  // Rows are tightly packed: the stride is width × 4 bytes, with an alpha channel and 8 bits per
  // sample.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

MainWindow create_window(const WindowConfig& config, const WindowIcon& icon,
                         WebKitWebContext* web_context, bool controlled_by_automation,
                         const std::vector<std::string>& top_frame_scripts, int* open_windows) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_width > 0 || config.min_height > 0) {
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    // A side left unset gets G_MAXSHORT, so giving only max_width 800 caps the width and leaves
    // the height in effect unbounded.
    geometry.max_width = config.max_width.value_or(G_MAXSHORT);
    geometry.max_height = config.max_height.value_or(G_MAXSHORT);
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Hints go to GTK only when a minimum or maximum was given.
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focus);
  set_icon(window, icon);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "is-controlled-by-automation", controlled_by_automation,
                                            nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  // Asked once, so the acceleration setting and the page mark below always agree.
  const bool software_rendering = !gpu_compositing_available();
  if (software_rendering) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The web view has no zoom keys of its own; the page's text size is the reader's setting.
  webkit_web_view_set_zoom_level(view, 1.0);
  // A file dropped on the window must not navigate the page to it or reach the page at all.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  guard_web_view(view);
  for (const std::string& script : top_frame_scripts) add_top_frame_script(view, script);
  // Drawn that way the engine blurs no backdrop, so the page makes its translucent sheets opaque.
  if (software_rendering) add_top_frame_script(view, kSoftwareRenderingMark);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  // Counted before the destroy handler is connected, so each destroy lowers a count this call
  // raised.
  ++*open_windows;
  g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroyed), open_windows);

  const std::string uri = "lumenpage://localhost/" + config.url;
  webkit_web_view_load_uri(view, uri.c_str());
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (config.visible) {
    gtk_widget_show_all(widget);
    // Focus goes to the view rather than the window; a hidden window takes none.
    if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  return MainWindow{widget, view};
}

}  // namespace lumenpage::platform
