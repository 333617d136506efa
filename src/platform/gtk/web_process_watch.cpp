#include "platform/gtk/web_process_watch.h"

#include <algorithm>

#include "platform/core/layout_allowance.h"

namespace lumenpage::platform {
namespace {

// Until when the page may be busy scanning the answers it was sent (main loop time, in µs).
gint64 busy_until = 0;
// Until when the page may be busy laying out a section it said it lays out (µs), or 0.
gint64 layout_until = 0;

// A world of the host's own, so that the asks touch nothing of the page's scripts.
constexpr char kWatchWorld[] = "lumenpage-watch";

struct Watch {
  WebKitWebView* view = nullptr;
  std::string recovered_uri;
  std::function<void()> page_lost;
  GCancellable* asks = nullptr;  // those sent to the current web process
  unsigned unanswered = 0;       // ticks since the last ask was sent, while it is unanswered
  bool asking = false;
  bool told_layout = false;  // that it waits for a layout, since the last answer
  bool closing = false;
  guint timer = 0;
};

void on_answered(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  // Cancelled: the process it was sent to has ended, or the watch is gone; touch nothing.
  const bool cancelled =
      error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  if (cancelled) return;
  auto* watch = static_cast<Watch*>(data);
  watch->asking = false;
  watch->unanswered = 0;
  watch->told_layout = false;
}

void renew_asks(Watch* watch) {
  if (watch->asks != nullptr) {
    g_cancellable_cancel(watch->asks);
    g_object_unref(watch->asks);
  }
  watch->asks = g_cancellable_new();
  watch->asking = false;
  watch->unanswered = 0;
}

gboolean on_tick(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (!watch->asking) {
    watch->asking = true;
    webkit_web_view_evaluate_javascript(watch->view, "0", -1, kWatchWorld, nullptr, watch->asks,
                                        on_answered, watch);
  } else if (const gint64 now = g_get_monotonic_time(); now < busy_until) {
    watch->unanswered = 0;
  } else if (++watch->unanswered < kUnansweredPings) {
    // not yet
  } else if (now < layout_until) {
    // a layout the page said it starts: waited for up to the time that section may take
    if (!watch->told_layout) {
      g_message(
          "the page has not answered for %u s while it lays out a section: waiting %.0f s more",
          kPingSeconds * kUnansweredPings,
          static_cast<double>(layout_until - now) / G_USEC_PER_SEC);
    }
    watch->told_layout = true;
  } else {
    g_message("the page has not answered for %u s: ending its web process",
              kPingSeconds * kUnansweredPings);
    renew_asks(watch);
    webkit_web_view_terminate_web_process(watch->view);  // emits web-process-terminated
  }
  return G_SOURCE_CONTINUE;
}

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it used too much memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended";
  }
  return "unknown reason";
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->closing) return;
  g_message("the page's web process ended (%s): showing the library again", reason_text(reason));
  renew_asks(watch);
  layout_until = 0;
  if (watch->page_lost) watch->page_lost();
  webkit_web_view_load_uri(view, watch->recovered_uri.c_str());
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->closing = true;
  if (watch->timer != 0) g_source_remove(watch->timer);
  watch->timer = 0;
}

// Runs when the view is finalised: by then no ask is pending, since each holds the view.
void free_watch(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->timer != 0) g_source_remove(watch->timer);
  g_cancellable_cancel(watch->asks);
  g_object_unref(watch->asks);
  delete watch;
}

}  // namespace

void page_is_sent(std::size_t answer_bytes) {
  const auto scan = static_cast<gint64>(static_cast<double>(answer_bytes) /
                                        kSlowestScanBytesPerSecond * G_USEC_PER_SEC);
  busy_until = std::max(busy_until, g_get_monotonic_time() + scan);
}

void page_lays_out(std::size_t section_bytes) {
  if (section_bytes == 0) {
    layout_until = 0;
    return;
  }
  layout_until = g_get_monotonic_time() +
                 static_cast<gint64>(layout_allowance_seconds(section_bytes) * G_USEC_PER_SEC);
}

std::string recovered_page_uri(const std::string& page_uri) {
  return page_uri + (page_uri.find('?') == std::string::npos ? "?" : "&") + "recovered=1";
}

void watch_web_process(WebKitWebView* view, std::string page_uri, std::function<void()> page_lost) {
  auto* watch = new Watch{};
  watch->view = view;
  watch->recovered_uri = recovered_page_uri(page_uri);
  watch->page_lost = std::move(page_lost);
  renew_asks(watch);
  g_object_set_data_full(G_OBJECT(view), "lumenpage-web-process-watch", watch, free_watch);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), watch);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), watch);
  watch->timer = g_timeout_add_seconds(kPingSeconds, on_tick, watch);
}

}  // namespace lumenpage::platform
