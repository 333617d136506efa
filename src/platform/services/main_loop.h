// Hands work from a worker thread back to the main loop (the GLib default main context).
#pragma once

#include <functional>

namespace lumenpage::platform {

// Runs `task` on the thread that iterates the default main context, at default priority.
void post_to_main_loop(std::function<void()> task);

}  // namespace lumenpage::platform
