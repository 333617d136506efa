#include "platform/services/main_loop.h"

#include <glib.h>

namespace lumenpage::platform {

void post_to_main_loop(std::function<void()> task) {
  // An idle source always runs on the context's owner, never on the posting thread.
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace lumenpage::platform
