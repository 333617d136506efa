// The library commands: read one book or cover by its bare name, store a book's cover.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumenpage::library {

inline constexpr std::uint64_t kMaxCoverBytes = 10'485'760;

// Whether a bare name asks for a book ("<name>.epub", any case) rather than a cover.
bool names_a_book(std::string_view file_name);

// `local_data_folder` holds "library" and "library/covers".
Result<std::vector<std::uint8_t>> read_library_file(const std::filesystem::path& local_data_folder,
                                                    std::string_view file_name);

// Answers the stored cover path "library/covers/<bookId>.<extension in lower case>".
Result<std::string> write_library_cover(const std::filesystem::path& local_data_folder,
                                        std::string_view book_id, std::string_view extension,
                                        std::span<const std::uint8_t> bytes);

}  // namespace lumenpage::library
