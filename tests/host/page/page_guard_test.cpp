/*
 * Checks the rules for which URIs a window's top frame, its other frames and its navigations may
 * use, and the key that lets a page reach the bridge. A single URI table drives the first group:
 * every row is checked against all five functions at once. document_may_show must agree with
 * is_page_uri for the top frame and with frame_may_hold for any other frame. The key tests cover
 * its form (64 lowercase hex digits, new each call), an exact-match comparison that admits nothing
 * when the expected key is empty, and the script that hands the key to the page.
 */
#include "platform/core/page_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace lumenpage::platform {
namespace {

// `page`: a document the top frame may show; `frame`: one any other frame may hold;
// `navigation`: where a navigation may go, in a frame not yet known (data: is refused later,
// once the frame is known, by both of the others).
struct UriCase {
  const char* name;
  const char* uri;
  bool page;
  bool frame;
  bool navigation;
};

const UriCase kUris[] = {
    {"page_root", "lumenpage://localhost/", true, false, true},
    {"page_file", "lumenpage://localhost/index.html?x#y", true, false, true},
    {"origin_only", "lumenpage://localhost", true, false, true},
    {"other_host", "lumenpage://localhost.example/", false, false, false},
    {"host_with_port", "lumenpage://localhost:80/", false, false, false},
    {"book_section", "blob:lumenpage://localhost/3f0c-11", false, true, true},
    {"blob_of_elsewhere", "blob:https://example.invalid/3f0c", false, false, false},
    {"blob_without_origin", "blob:null/3f0c", false, false, false},
    {"data_document", "data:text/html,<p>x</p>", false, false, true},
    {"data_image", "data:image/svg+xml,<svg/>", false, false, true},
    {"data_upper_case", "DATA:text/html,x", false, false, false},
    {"blank", "about:blank", false, true, true},
    {"srcdoc", "about:srcdoc", false, false, false},
    {"other_about", "about:config", false, false, false},
    {"bridge", "ipc://localhost/plugin%3Asql%7Cload", false, false, false},
    {"outside", "https://example.invalid/", false, false, false},
    {"file", "file:///etc/passwd", false, false, false},
    {"javascript", "javascript:alert(1)", false, false, false},
    {"empty", "", false, false, false},
};

class UriRules : public testing::TestWithParam<UriCase> {};

TEST_P(UriRules, TopFrameFramesAndNavigation) {
  const UriCase& c = GetParam();
  EXPECT_EQ(is_page_uri(c.uri), c.page);
  // The first argument selects the top frame (true) or any other frame (false).
  EXPECT_EQ(document_may_show(true, c.uri), c.page);
  EXPECT_EQ(frame_may_hold(c.uri), c.frame);
  EXPECT_EQ(document_may_show(false, c.uri), c.frame);
  EXPECT_EQ(navigation_may_go_to(c.uri), c.navigation);
}

INSTANTIATE_TEST_SUITE_P(Uris, UriRules, testing::ValuesIn(kUris),
                         [](const auto& info) { return std::string(info.param.name); });

// Two keys in one run must differ, so a fixed or reused value fails the last check.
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
  // Changing only the final character shows that the comparison checks every position, not a
  // prefix.
  other.back() = other.back() == '0' ? '1' : '0';
  EXPECT_FALSE(keys_equal(key, other));
  // A key one character shorter must also fail, so matching lengths is part of equality.
  EXPECT_FALSE(keys_equal(key, key.substr(1)));
  EXPECT_FALSE(keys_equal(key, ""));
  // A host without a key admits nothing, not even an empty one.
  EXPECT_FALSE(keys_equal("", ""));
}

// The key is embedded verbatim in a JavaScript string. The property is defined on window as
// configurable, under the name the page reads.
TEST(BridgeKey, ScriptLeavesTheKeyWhereThePageTakesIt) {
  EXPECT_EQ(bridge_key_script("ab12"),
            "Object.defineProperty(window, \"__lumenpageBridgeKey\", {value: \"ab12\", "
            "configurable: true});");
}

}  // namespace
}  // namespace lumenpage::platform
