/*
 * Runs a function to completion on a new named thread with a chosen stack size, blocks the caller
 * until it ends, and returns a message if the thread cannot be started.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <memory>

namespace lumenpage::app {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> work;
};

void* thread_main(void* data) {
  auto* start = static_cast<ThreadStart*>(data);
  // The kernel keeps 15 characters of a thread name.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->work();
  return nullptr;
}

}  // namespace

Status run_on_thread(std::string_view name, std::size_t stack_bytes, std::function<void()> work) {
  const std::string failure =
      "unable to create thread with " + std::to_string(stack_bytes / (1024 * 1024)) + "MiB stack";
  ThreadStart start{std::string(name), std::move(work)};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return failure;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       pthread_create(&thread, &attributes, thread_main, &start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return failure;
  // Joining before returning keeps start, which lives on this stack and is read by the thread
  // through a pointer, alive for the thread's whole run.
  pthread_join(thread, nullptr);
  return std::nullopt;
}

}  // namespace lumenpage::app
