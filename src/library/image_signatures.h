// Cover formats and the first-bytes test that stored covers must pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumenpage::library {

inline constexpr std::array<std::string_view, 6> kCoverExtensions = {"avif", "gif", "jpg",
                                                                     "jpeg", "png", "webp"};

// True when `bytes` start with the signature of `extension` (compared as given, lower case).
bool cover_matches_extension(std::string_view extension, std::span<const std::uint8_t> bytes);

// True for one of kCoverExtensions (exact bytes).
bool is_cover_extension(std::string_view extension);

}  // namespace lumenpage::library
