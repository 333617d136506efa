#include "platform/core/page_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace lumenpage::platform {
namespace {

struct UriCase {
  const char* name;
  const char* uri;
  bool page;
  bool frame;
};

const UriCase kUris[] = {
    {"page_root", "lumenpage://localhost/", true, true},
    {"page_file", "lumenpage://localhost/index.html?x#y", true, true},
    {"origin_only", "lumenpage://localhost", true, true},
    {"other_host", "lumenpage://localhost.example/", false, false},
    {"host_with_port", "lumenpage://localhost:80/", false, false},
    {"book_section", "blob:lumenpage://localhost/3f0c-11", false, true},
    {"blob_of_elsewhere", "blob:https://example.invalid/3f0c", false, false},
    {"data_document", "data:text/html,<p>x</p>", false, true},
    {"blank", "about:blank", false, true},
    {"srcdoc", "about:srcdoc", false, true},
    {"other_about", "about:config", false, false},
    {"bridge", "ipc://localhost/plugin%3Asql%7Cload", false, false},
    {"outside", "https://example.invalid/", false, false},
    {"file", "file:///etc/passwd", false, false},
    {"javascript", "javascript:alert(1)", false, false},
    {"empty", "", false, false},
};

class UriRules : public testing::TestWithParam<UriCase> {};

TEST_P(UriRules, PageAndFrameNavigation) {
  EXPECT_EQ(is_page_uri(GetParam().uri), GetParam().page);
  EXPECT_EQ(frame_may_navigate(GetParam().uri), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(Uris, UriRules, testing::ValuesIn(kUris),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeKey, RandomHexOfSixtyFourDigitsEachRun) {
  const std::string first = make_bridge_key();
  const std::string second = make_bridge_key();
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

TEST(BridgeKey, OnlyTheSameKeyMatches) {
  const std::string key = make_bridge_key();
  EXPECT_TRUE(keys_equal(key, key));
  std::string other = key;
  other.back() = other.back() == '0' ? '1' : '0';
  EXPECT_FALSE(keys_equal(key, other));
  EXPECT_FALSE(keys_equal(key, key.substr(1)));
  EXPECT_FALSE(keys_equal(key, ""));
  // A host without a key admits nothing, not even an empty one.
  EXPECT_FALSE(keys_equal("", ""));
}

TEST(BridgeKey, ScriptLeavesTheKeyWhereThePageTakesIt) {
  EXPECT_EQ(bridge_key_script("ab12"),
            "Object.defineProperty(window, \"__lumenpageBridgeKey\", {value: \"ab12\", "
            "configurable: true});");
}

}  // namespace
}  // namespace lumenpage::platform
