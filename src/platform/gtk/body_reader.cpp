#include "platform/gtk/body_reader.h"

#include <algorithm>
#include <memory>

namespace lumenpage::platform {
namespace {

// Large steps: each read costs a main-loop turn (or a worker hop), so small ones make big
// uploads crawl.
constexpr std::size_t kBodyStep = std::size_t{1} << 20;

struct BodyRead {
  GInputStream* body;  // owned
  std::size_t limit;
  BodyDone done;
  std::string bytes;  // the first `filled` bytes are read
  std::size_t filled = 0;
  std::size_t asked = 0;
};

void on_step(GObject* source, GAsyncResult* result, gpointer data);

void read_step(BodyRead* read) {
  // One byte beyond the limit is enough to know that the body is too large.
  read->asked = std::min(kBodyStep, read->limit + 1 - read->filled);
  read->bytes.resize(read->filled + read->asked);
  g_input_stream_read_all_async(read->body, read->bytes.data() + read->filled, read->asked,
                                G_PRIORITY_DEFAULT, nullptr, on_step, read);
}

void on_step(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<BodyRead*>(data);
  GError* error = nullptr;
  gsize count = 0;
  const bool ok = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &count, &error);
  read->filled += count;
  // A full step may be followed by more; a short one is the end of the body.
  if (ok && count == read->asked && read->filled <= read->limit) {
    read_step(read);
    return;
  }
  std::unique_ptr<BodyRead> done(read);
  g_input_stream_close(done->body, nullptr, nullptr);
  g_object_unref(done->body);
  if (!ok) {
    const std::string message = std::string("cannot read the request body: ") + error->message;
    g_error_free(error);
    done->done(Error{message});
  } else if (done->filled > done->limit) {
    done->bytes = std::string();
    done->done(Error{body_too_large(done->limit)});
  } else {
    done->bytes.resize(done->filled);
    done->done(std::move(done->bytes));
  }
}

}  // namespace

std::string body_too_large(std::size_t limit) {
  return "the request body is larger than " + std::to_string(limit) +
         " bytes, the most the host reads for one command";
}

void read_body(GInputStream* body, std::size_t limit, BodyDone done) {
  read_step(new BodyRead{G_INPUT_STREAM(g_object_ref(body)), limit, std::move(done), {}, 0, 0});
}

}  // namespace lumenpage::platform
