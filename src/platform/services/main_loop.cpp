#include "platform/services/main_loop.h"

#include <glib.h>

#include <exception>

namespace lumenpage::platform {

void post_to_main_loop(std::function<void()> task) {
  // An idle source always runs on the context's owner, never on the posting thread.
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        // Nothing may be thrown through GLib.
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& error) {
          g_warning("a main-loop task failed: %s", error.what());
        } catch (...) {
          g_warning("a main-loop task failed");
        }
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace lumenpage::platform
