// The worker thread that builds the application context: the context's tables are large, so
// it gets a bigger stack than the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumenpage::app {

// The kernel shows the first 15 characters ("lumen-ctx-build").
inline constexpr std::string_view kContextThreadName = "lumen-ctx-build gen. app context";
static_assert(kContextThreadName.size() == 32);
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Runs `work` on a named thread with `stack_bytes` of stack and waits for it to end. The error
// text when the thread cannot be started.
Status run_on_thread(std::string_view name, std::size_t stack_bytes, std::function<void()> work);

}  // namespace lumenpage::app
