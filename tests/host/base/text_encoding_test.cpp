// The one rule of well-formed UTF-8 that the JSON reader, the archive reader and the asset paths
// apply: each case the length of the sequence at the start, or minus the part a lossy reading
// replaces by one character.
#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace lumenpage {
namespace {

struct SequenceCase {
  const char* label;
  std::string bytes;
  int length;
};

class Utf8Sequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Utf8Sequence, MeasuresTheSequenceAtTheStart) {
  EXPECT_EQ(utf8_sequence(GetParam().bytes, 0), GetParam().length);
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().length == int(GetParam().bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Utf8Sequence,
    ::testing::Values(SequenceCase{"ascii", "a", 1}, SequenceCase{"two_bytes", "\xC3\xA7", 2},
                      SequenceCase{"three_bytes", "\xE2\x82\xAC", 3},
                      SequenceCase{"four_bytes", "\xF0\x9F\x98\x80", 4},
                      SequenceCase{"last_code_point", "\xF4\x8F\xBF\xBF", 4},
                      SequenceCase{"overlong_two", "\xC0\xAF", -1},
                      SequenceCase{"overlong_three", "\xE0\x9F\xBF", -1},
                      SequenceCase{"overlong_four", "\xF0\x8F\xBF\xBF", -1},
                      SequenceCase{"surrogate", "\xED\xA0\x80", -1},
                      SequenceCase{"past_last_code_point", "\xF4\x90\x80\x80", -1},
                      SequenceCase{"lead_f5", "\xF5\x80\x80\x80", -1},
                      SequenceCase{"lone_continuation", "\x80", -1},
                      SequenceCase{"cut_after_two_of_three", "\xE2\x82", -2},
                      SequenceCase{"broken_third_of_four", "\xF0\x9F\x41\x80", -2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HexDigitValue, ReadsEitherCaseAndRefusesTheRest) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('g'), -1);
  EXPECT_EQ(hex_digit_value('/'), -1);
}

}  // namespace
}  // namespace lumenpage
