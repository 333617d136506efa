// The connections of one database, each with a thread of its own. A transaction that a
// statement begins keeps every later statement on its connection, in order, until it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/core/command.h"
#include "platform/services/sql_connection.h"

namespace lumenpage::platform {

struct PoolSettings {
  std::size_t max_connections = 10;
  std::chrono::seconds acquire_timeout{30};
  std::chrono::seconds idle_timeout{600};
  std::chrono::seconds max_lifetime{1800};
};

class SqlPool {
 public:
  // Runs on a connection thread; its answer goes to the job's `done`.
  using Work = std::function<CommandResponse(SqlConnection&)>;
  using Done = std::function<void(CommandResponse)>;  // called on a connection thread

  SqlPool(std::filesystem::path path, PoolSettings settings = {});
  ~SqlPool();
  SqlPool(const SqlPool&) = delete;
  SqlPool& operator=(const SqlPool&) = delete;

  // `query` is only looked at to see whether it begins a transaction.
  void submit(std::string_view query, Work work, Done done);
  // Rolls back the open transaction, if any, once the statements already queued in it have run;
  // later statements run outside it. For a page that ended within a transaction.
  void abandon_transaction();
  // Ends every thread; queued work is answered with an error. Waits for running statements.
  void close();

 private:
  struct Job {
    Work work;
    Done done;
    std::chrono::steady_clock::time_point queued;
  };
  // The statements of one page transaction, from its BEGIN on.
  struct Lane {
    std::deque<Job> jobs;
  };
  using Item = std::variant<Job, std::shared_ptr<Lane>>;

  void worker();
  void run_job(Job& job, std::unique_ptr<SqlConnection>& connection,
               std::chrono::steady_clock::time_point& opened);

  const std::filesystem::path path_;
  const PoolSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::shared_ptr<Lane> open_lane_;
  std::vector<std::thread> threads_;
  std::size_t idle_workers_ = 0;
  bool stopping_ = false;
};

// True when `query` begins with BEGIN (any case), after blanks and comments.
bool begins_transaction(std::string_view query);

}  // namespace lumenpage::platform
