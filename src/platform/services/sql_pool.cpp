/*
 * Runs submitted statements on worker threads, each of which owns at most one connection. A worker
 * opens its connection when a job needs it, drops it after an idle wait, and replaces it once it
 * is older than max_lifetime while no transaction is open. submit puts a lone Job on the shared
 * queue, or, when the text begins a transaction, a Lane that collects that statement and every
 * later one until the lane is released, and the worker that takes a Lane serves only that Lane.
 * All queue, lane and counter state is guarded by mutex_, and wake_ is notified after each change.
 * close stops the workers, joins them and answers whatever is still queued with the closed-pool
 * error.
 */
#include "platform/services/sql_pool.h"

#include <cctype>
#include <exception>

namespace lumenpage::platform {

namespace {

constexpr const char* kClosedPool = "attempted to acquire a connection on a closed pool";
constexpr const char* kTimedOut = "pool timed out while waiting for an open connection";

std::string_view skip_blanks_and_comments(std::string_view text) {
  for (;;) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    }
    if (text.starts_with("--")) {
      const auto end = text.find('\n');
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    } else if (text.starts_with("/*")) {
      const auto end = text.find("*/");
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    } else {
      return text;
    }
  }
}

// Nothing a statement throws may end its connection's thread, and so the program.
CommandResponse run_work(const SqlPool::Work& work, SqlConnection& connection) {
  try {
    return work(connection);
  } catch (const std::exception& error) {
    // Either way the job's done still receives an answer, since run_job passes this result on.
    return error_response(std::string("the statement failed: ") + error.what());
  } catch (...) {
    return error_response("the statement failed");
  }
}

}  // namespace

// Compares the first five characters against BEGIN without regard to case, then requires the end
// or a non-alphanumeric character after them, so "BEGIN TRANSACTION" and "begin;" pass while
// "BEGINNING" is refused.
bool begins_transaction(std::string_view query) {
  const auto text = skip_blanks_and_comments(query);
  // Fewer than five characters cannot hold BEGIN, and this check also keeps text[i] in range in
  // the loop.
  if (text.size() < 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != "BEGIN"[i]) return false;
  }
  return text.size() == 5 || !std::isalnum(static_cast<unsigned char>(text[5]));
}

SqlPool::SqlPool(std::filesystem::path path, PoolSettings settings)
    : path_(std::move(path)), settings_(settings) {}

SqlPool::~SqlPool() { close(); }

void SqlPool::submit(std::string_view query, Work work, Done done) {
  // The queued time is taken before the lock, so the acquire timeout also counts any wait for the
  // mutex.
  Job job{std::move(work), std::move(done), std::chrono::steady_clock::now()};
  std::unique_lock lock(mutex_);
  // Once close has begun nothing is queued, and done is called with the lock released so a done
  // that calls back into the pool cannot deadlock.
  if (stopping_) {
    lock.unlock();
    job.done(error_response(kClosedPool));
    return;
  }
  // While a lane is open every submission joins it, whatever its text, so statements after a BEGIN
  // reach the same connection in order.
  if (open_lane_) {
    open_lane_->jobs.push_back(std::move(job));
  } else if (begins_transaction(query)) {
    open_lane_ = std::make_shared<Lane>();
    open_lane_->jobs.push_back(std::move(job));
    queue_.push_back(open_lane_);
  } else {
    queue_.push_back(std::move(job));
  }
  // A thread is added only when no worker is waiting, up to max_connections; e.g. with 10 threads
  // all busy the job simply waits in the queue. Threads leave threads_ only in close, so its size
  // counts every thread started.
  if (idle_workers_ == 0 && threads_.size() < settings_.max_connections) {
    threads_.emplace_back([this] { worker(); });
  }
  wake_.notify_all();
}

void SqlPool::abandon_transaction() {
  std::lock_guard lock(mutex_);
  if (!open_lane_) return;
  // The rollback is queued behind every statement already in the lane and runs only if the
  // connection is still inside a transaction; its done discards the answer.
  open_lane_->jobs.push_back(Job{[](SqlConnection& connection) {
                                   if (!connection.in_transaction()) return CommandResponse{};
                                   auto failed = connection.run_script("ROLLBACK");
                                   return failed ? error_response(*failed) : CommandResponse{};
                                 },
                                 [](CommandResponse) {}, std::chrono::steady_clock::now()});
  // Later submissions now go to the shared queue, and the worker that holds the lane releases it
  // once the rollback has run and the lane is empty.
  open_lane_.reset();
  wake_.notify_all();
}

void SqlPool::close() {
  std::deque<Item> abandoned;
  {
    std::lock_guard lock(mutex_);
    // A second close, such as the destructor's after an explicit close, returns here.
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    wake_.notify_all();
  }
  // Joined without the lock because workers need it to see stopping_ and leave; threads_ does not
  // grow meanwhile, since submit adds nothing once stopping_ is set.
  for (auto& thread : threads_) thread.join();
  {
    std::lock_guard lock(mutex_);
    threads_.clear();
    // Queued items are swapped out under the lock and answered after it is released.
    abandoned.swap(queue_);
    open_lane_.reset();
  }
  for (auto& item : abandoned) {
    if (auto* job = std::get_if<Job>(&item)) {
      job->done(error_response(kClosedPool));
    } else {
      // A lane still in the queue was never taken by a worker, so each of its jobs is answered
      // here.
      for (auto& lane_job : std::get<std::shared_ptr<Lane>>(item)->jobs) {
        lane_job.done(error_response(kClosedPool));
      }
    }
  }
}

void SqlPool::run_job(Job& job, std::unique_ptr<SqlConnection>& connection,
                      std::chrono::steady_clock::time_point& opened) {
  const auto now = std::chrono::steady_clock::now();
  // The timeout counts from submission; e.g. with acquire_timeout at 30 s, a job that waited 31 s
  // behind others gets the timeout error without running.
  if (now - job.queued > settings_.acquire_timeout) {
    job.done(error_response(kTimedOut));
    return;
  }
  // An old connection is replaced only between transactions, since closing it would end the
  // transaction it holds.
  if (connection && !connection->in_transaction() && now - opened > settings_.max_lifetime) {
    connection.reset();
  }
  if (!connection) {
    // A failed open answers this job only; the worker keeps running and tries again for its next
    // job.
    auto opening = SqlConnection::open(path_, false);
    if (!opening) {
      job.done(error_response(opening.error()));
      return;
    }
    connection = std::move(opening.value());
    opened = now;
  }
  job.done(run_work(job.work, *connection));
}

void SqlPool::worker() {
  std::unique_ptr<SqlConnection> connection;
  std::chrono::steady_clock::time_point opened;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (queue_.empty()) {
      ++idle_workers_;
      // wait_for returns false only when idle_timeout passed with no work and no stop.
      const bool woken = wake_.wait_for(lock, settings_.idle_timeout,
                                        [&] { return stopping_ || !queue_.empty(); });
      --idle_workers_;
      if (!woken) connection.reset();  // idle too long: close the connection, keep the thread
      continue;
    }
    Item item = std::move(queue_.front());
    queue_.pop_front();
    if (auto* job = std::get_if<Job>(&item)) {
      // The lock is released while the statement runs, so submit and other workers can go on.
      lock.unlock();
      run_job(*job, connection, opened);
      lock.lock();
      continue;
    }
    // A transaction: serve its lane until it has ended and nothing more waits in it.
    auto lane = std::get<std::shared_ptr<Lane>>(std::move(item));
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !lane->jobs.empty(); });
      if (stopping_) break;
      Job job = std::move(lane->jobs.front());
      lane->jobs.pop_front();
      lock.unlock();
      run_job(job, connection, opened);
      lock.lock();
      // A missing connection, as after a failed open, counts as ended, so the worker does not stay
      // with a lane it cannot serve.
      const bool ended = !connection || !connection->in_transaction();
      if (ended && lane->jobs.empty()) {
        // Only this lane is cleared: after abandon_transaction a later BEGIN may have opened
        // another lane, which must stay.
        if (open_lane_ == lane) open_lane_.reset();
        break;
      }
    }
    if (stopping_) {
      // On close, the lane's statements that did not run get the closed-pool error, with the lock
      // released around each done.
      for (auto& job : lane->jobs) {
        lock.unlock();
        job.done(error_response(kClosedPool));
        lock.lock();
      }
      lane->jobs.clear();
    }
  }
}

}  // namespace lumenpage::platform
