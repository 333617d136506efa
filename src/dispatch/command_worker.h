// The thread that runs the backup commands and reads books for the page, so that the window keeps
// painting and answering while a large archive is written, verified or unpacked, or a large book
// is read and encoded. Jobs run one at a time, in the order given;
// each answer goes back to the main loop, where the bridge sends it to the page.
#pragma once

#include <functional>

#include "platform/core/command.h"

namespace lumenpage::dispatch {

// The thread's name, as tests find it in /proc.
inline constexpr const char* kCommandWorkerName = "lumen-backup";

// Starts the thread; start-up does so, so that it is there before the first command.
void start_command_worker();

// Runs `job` on the worker thread and hands its response to `respond` on
// the main loop.
void run_on_command_worker(std::function<platform::CommandResponse()> job,
                           platform::Responder respond);

// Lets the running job end, drops the waiting ones and joins the thread; for the end of the
// program, once the main loop has stopped.
void stop_command_worker();

}  // namespace lumenpage::dispatch
