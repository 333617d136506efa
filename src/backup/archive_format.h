// The layout of a ".lumenpage-backup" file and the checks that its writer and reader share.
//
//   "LUMENPAGE-BACKUP" 00 01 | manifest length u64 | manifest | entry count u32 | entries
//   entry: path length u16 | path | size u64 | SHA-256 (32 bytes) | content
// Integers are little-endian; nothing follows the last entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace lumenpage::backup {

inline constexpr std::string_view kArchiveMagic = "LUMENPAGE-BACKUP";
inline constexpr std::uint8_t kFormatBytes[2] = {0x00, 0x01};
inline constexpr std::size_t kHeaderBytes = 18;  // magic and format bytes
inline constexpr std::uint64_t kMaxManifestBytes = 16'777'216;
inline constexpr std::uint32_t kMaxArchiveEntries = 20'000;
inline constexpr std::size_t kMaxEntryPathBytes = 256;
inline constexpr std::uint64_t kMaxCoverBytes = 10'485'760;
inline constexpr std::size_t kContentCheckBytes = 12;

// True when the last component's extension is "lumenpage-backup" in any ASCII case.
bool has_backup_extension(const std::filesystem::path& path);

inline constexpr const char* kNotRegularEntry =
    "O backup referencia um item que não é um arquivo regular seguro.";

// The entry's size; links and directories are refused with kNotRegularEntry.
Result<std::uint64_t> check_regular_file(const std::filesystem::path& path);

// A book must start like a ZIP file, a cover like an image of its extension.
Status check_entry_content(std::string_view entry_path, bool is_cover,
                           std::span<const std::uint8_t> first_bytes);

}  // namespace lumenpage::backup
