/*
 * Checks read_body, which reads a GLib input stream and passes the bytes or an error to a
 * callback, refusing a body past a byte limit. read_all feeds it an in-memory stream and turns the
 * default main context until the callback has run. It then records how far the stream was read, so
 * each row can check both the result and that reading stopped one byte past the limit.
 */
#include "platform/gtk/body_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumenpage::platform {
namespace {

struct Read {
  std::optional<Result<std::string>> result;
  goffset position = 0;  // how far the stream was read
};

Read read_all(std::size_t size, std::size_t limit) {
  std::string content(size, 'x');
  // A repeating a-z pattern rather than one letter, so bytes lost, repeated or out of order fail
  // the equality below.
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
  GInputStream* stream =
      g_memory_input_stream_new_from_data(content.data(), content.size(), nullptr);
  Read read;
  // The callback only stores its result; the loop below blocks on the default main context until
  // it has run.
  read_body(stream, limit, [&read](Result<std::string> bytes) { read.result = bytes; });
  while (!read.result) g_main_context_iteration(nullptr, TRUE);
  read.position = g_seekable_tell(G_SEEKABLE(stream));
  g_object_unref(stream);
  if (read.result->ok()) {
    EXPECT_EQ(read.result->value(), content);
  }
  return read;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct LimitCase {
  const char* name;
  std::size_t size;
  std::size_t limit;
  bool accepted;
};

class BodyLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(BodyLimit, ReadsUpToTheLimitAndNotBeyond) {
  const auto& row = GetParam();
  const Read read = read_all(row.size, row.limit);
  ASSERT_TRUE(read.result.has_value());
  EXPECT_EQ(read.result->ok(), row.accepted);
  if (!row.accepted) {
    EXPECT_EQ(read.result->error(), "the request body is larger than " + std::to_string(row.limit) +
                                        " bytes, the most the host reads for one command");
    // Refused after one byte more than the limit: the rest stays unread.
    EXPECT_EQ(read.position, static_cast<goffset>(row.limit + 1));
  }
}

// far_over shows the reading stops early: position 2 MiB + 6 of a 24 MiB stream.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BodyLimit,
    testing::Values(LimitCase{"empty", 0, 10, true}, LimitCase{"at_the_limit", 10, 10, true},
                    LimitCase{"one_byte_over", 11, 10, false},
                    LimitCase{"several_steps_at_the_limit", 3 * kMiB, 3 * kMiB, true},
                    LimitCase{"several_steps_and_one_byte_over", 3 * kMiB + 1, 3 * kMiB, false},
                    LimitCase{"far_over", 24 * kMiB, 2 * kMiB + 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BodyLimit, TheLimitsHoldWhatThePageSends) {
  // A 10 MiB cover written as "[255,255,...]" and a 16 MiB manifest fit in a JSON body.
  EXPECT_GT(kMaxJsonBody, std::size_t{10485760} * 4 + 2);
  EXPECT_GT(kMaxJsonBody, std::size_t{16777216} * 2);
  // 2147483648 is 2^31 bytes, 2 GiB.
  EXPECT_EQ(kMaxRawBody, std::size_t{2147483648});
}

}  // namespace
}  // namespace lumenpage::platform
