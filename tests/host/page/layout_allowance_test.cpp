/*
 * Checks how long layout of a given number of bytes may take. The table's rows follow one rule:
 * 100,000 bytes per second, capped at 120 seconds. For example, 600 bytes gives 0.006 s, 2,000,000
 * bytes gives 20 s, and 12,000,000 bytes reaches the cap exactly.
 */
#include "platform/core/layout_allowance.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace lumenpage::platform {
namespace {

struct AllowanceCase {
  const char* name;
  std::size_t bytes;
  double seconds;
};

void PrintTo(const AllowanceCase& c, std::ostream* out) { *out << c.name; }

// Every size from 12,000,000 bytes up lands on the 120-second cap, so the last three rows differ
// only in how far past it they go. The 2^40 row also shows that a very large count still yields
// the cap.
const AllowanceCase kCases[] = {
    {"nothing_laid_out", 0, 0},
    {"the_short_page_of_a_refused_section", 600, 0.006},
    {"the_smallest_section_announced", 384 * 1024, 3.93216},
    {"a_2_mb_section_of_notes", 2'000'000, 20},
    {"a_section_just_within_the_longest_wait", 12'000'000, 120},
    {"the_largest_section_the_page_lays_out", 16 * 1024 * 1024, 120},
    {"a_notice_past_any_section", std::size_t{1} << 40, 120},
};

class LayoutAllowance : public ::testing::TestWithParam<AllowanceCase> {};

TEST_P(LayoutAllowance, IsTheBytesAtTheSlowestRateWithinTheLongestWait) {
  const AllowanceCase& c = GetParam();
  // The 1e-9 tolerance absorbs floating-point error in the division, such as 393216 / 100000 =
  // 3.93216.
  EXPECT_NEAR(layout_allowance_seconds(c.bytes), c.seconds, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutAllowance, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpage::platform
