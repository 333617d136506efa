/*
 * Checks that JSON nesting is capped at kMaxDepth containers. check_json sorts whole texts into
 * well-formed, too deep or malformed, and JsonCursor::skip_value shows that containers already
 * open around the cursor count toward the same cap. Rows probe exactly the limit and one level
 * past it, plus very deep texts that are refused as too deep rather than malformed, even when they
 * are never closed.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json_cursor.h"

namespace lumenpage::json {
namespace {

// Wraps `inner` in `depth` matching brackets, so nested(2) is "[[1]]" and nested(3, '[', ']', "")
// is "[[[]]]"; depth counts containers, not characters.
std::string nested(std::size_t depth, char open = '[', char close = ']', std::string inner = "1") {
  return std::string(depth, open) + inner + std::string(depth, close);
}

struct DepthCase {
  const char* name;
  std::string text;
  JsonCheck expected;
};

class Depth : public testing::TestWithParam<DepthCase> {};

TEST_P(Depth, CheckJson) { EXPECT_EQ(check_json(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Depth,
    testing::Values(DepthCase{"scalar", " 7 ", JsonCheck::well_formed},
                    DepthCase{"arrays_at_the_limit", nested(kMaxDepth), JsonCheck::well_formed},
                    DepthCase{"arrays_one_deeper", nested(kMaxDepth + 1), JsonCheck::too_deep},
                    DepthCase{"empty_array_one_deeper", nested(kMaxDepth + 1, '[', ']', ""),
                              JsonCheck::too_deep},
                    DepthCase{"objects_one_deeper",
                              [] {
                                std::string text;
                                // Runs kMaxDepth + 1 times, opening one object per pass, so the
                                // text sits one level past the limit.
                                for (std::size_t i = 0; i <= kMaxDepth; ++i) text += "{\"a\":";
                                return text + "1" + std::string(kMaxDepth + 1, '}');
                              }(),
                              JsonCheck::too_deep},
                    // 200,000 levels: refused as soon as the limit is passed, without reading on.
                    DepthCase{"two_hundred_thousand", nested(200000), JsonCheck::too_deep},
                    DepthCase{"unclosed_deep", std::string(200000, '['), JsonCheck::too_deep},
                    DepthCase{"unclosed_shallow", "[[1]", JsonCheck::malformed},
                    DepthCase{"trailing_text", "[1] x", JsonCheck::malformed},
                    DepthCase{"empty", "", JsonCheck::malformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Depth, EnclosingContainersCount) {
  const std::string deeper = nested(kMaxDepth);
  const std::string limit = nested(kMaxDepth - 1);
  JsonCursor inside(deeper);
  // skip_value(1) counts one enclosing container, so kMaxDepth arrays inside it total one past the
  // cap, while the kMaxDepth - 1 case lands exactly on it.
  EXPECT_FALSE(inside.skip_value(1));
  EXPECT_TRUE(inside.too_deep());
  JsonCursor at_limit(limit);
  EXPECT_TRUE(at_limit.skip_value(1));
  EXPECT_FALSE(at_limit.too_deep());
}

}  // namespace
}  // namespace lumenpage::json
