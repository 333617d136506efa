/*
 * Runs host command work on one background thread and delivers each answer on the main loop. The
 * worker starts on first submit or through start_command_worker. Jobs queue under one mutex and
 * run one at a time in submission order, and stop_command_worker drops queued jobs and joins the
 * thread.
 */
#include "dispatch/command_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/services/main_loop.h"

namespace lumenpage::dispatch {

namespace {

struct Job {
  std::function<platform::CommandResponse()> work;
  platform::Responder respond;
};

class CommandWorker {
 public:
  void start() {
    std::lock_guard lock(mutex_);
    if (!stopping_ && !thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }

  void submit(Job job) {
    start();
    std::lock_guard lock(mutex_);
    // Once stopping, the job is dropped and its responder is never called; start() does not
    // restart a stopped worker.
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop() {
    pthread_setname_np(pthread_self(), kCommandWorkerName);
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Stopping is checked before the queue, so jobs still waiting are not run.
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      platform::CommandResponse response;
      // An exception derived from std::exception becomes an error response, so the responder still
      // gets an answer.
      try {
        response = job.work();
      } catch (const std::exception& error) {
        response = platform::error_response(error.what());
      }
      // The responder runs on the main loop, not on this worker thread.
      platform::post_to_main_loop(
          [respond = std::move(job.respond), response = std::move(response)]() mutable {
            respond(std::move(response));
          });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::thread thread_;
  bool stopping_ = false;
};

CommandWorker& worker() {
  static CommandWorker* instance = new CommandWorker();  // never destroyed: stop() ends it
  return *instance;
}

}  // namespace

void run_on_command_worker(std::function<platform::CommandResponse()> job,
                           platform::Responder respond) {
  worker().submit(Job{std::move(job), std::move(respond)});
}

void start_command_worker() { worker().start(); }

void stop_command_worker() { worker().stop(); }

}  // namespace lumenpage::dispatch
