/*
 * Decides where the main view may navigate and what it may show. It also makes, injects and checks
 * the per-run key of the command bridge.
 */
#include "platform/core/page_guard.h"

#include <sys/random.h>

#include <array>
#include <cstdint>

namespace lumenpage::platform {

bool is_page_uri(std::string_view uri) {
  return uri == "lumenpage://localhost" || uri.starts_with("lumenpage://localhost/");
}

bool frame_may_hold(std::string_view uri) {
  return uri.starts_with("blob:lumenpage://localhost/") || uri == "about:blank";
}

bool navigation_may_go_to(std::string_view uri) {
  return is_page_uri(uri) || frame_may_hold(uri) || uri.starts_with("data:");
}

bool document_may_show(bool top_frame, std::string_view uri) {
  return top_frame ? is_page_uri(uri) : frame_may_hold(uri);
}

std::string make_bridge_key() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, so the loop fills the rest. A failure gives the
  // empty key, which start-up refuses.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) return "";
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // High nibble first: the byte 0xa7 becomes "a7".
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 0xf]);
  }
  return key;
}

std::string bridge_key_script(std::string_view key) {
  // A key from make_bridge_key holds only hex digits, so it goes into the string literal
  // unescaped. configurable lets the page delete the property.
  return "Object.defineProperty(window, \"__lumenpageBridgeKey\", {value: \"" + std::string(key) +
         "\", configurable: true});";
}

bool keys_equal(std::string_view expected, std::string_view given) {
  // An empty expected key never matches, not even an empty given one. Differing lengths return
  // early, and otherwise every byte pair is compared and the differences are OR-ed together.
  if (expected.empty() || expected.size() != given.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    differ |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return differ == 0;
}

}  // namespace lumenpage::platform
