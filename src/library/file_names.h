// Name rules for the entries of the library folder.
#pragma once

#include <string>
#include <string_view>

namespace lumenpage::library {

// 1 to 128 bytes of ASCII letters, digits, "-", "." and "_".
bool is_safe_file_name(std::string_view name);

// 36 bytes: "-" at 8, 13, 18 and 23, hexadecimal digits (either case) elsewhere.
bool is_book_id(std::string_view text);

// ASCII letters to lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace lumenpage::library
