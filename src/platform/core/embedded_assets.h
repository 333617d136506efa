// The front-end files and the window icon compiled into the program.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumenpage::platform {

// One file of the built page, stored as a single Brotli stream.
struct EmbeddedFile {
  std::string_view path;  // begins with "/"
  std::span<const unsigned char> brotli;
};

struct EmbeddedAssetSet {
  std::span<const EmbeddedFile> files;     // ascending by path
  std::vector<std::string> script_hashes;  // "'sha256-<base64>'" of every ".js" file, by path
  std::map<std::string, std::vector<std::string>> inline_hashes;  // per HTML file
};

// Raw 32x32 image, rows from the top, four bytes per pixel (red, green, blue, alpha).
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;
};

// Exact-path lookup; nullptr when no file has that path.
const EmbeddedFile* find_embedded_file(const EmbeddedAssetSet& assets, std::string_view path);

// The plain bytes of one file, or nothing when its stream is corrupt.
std::optional<std::string> decompress_file(const EmbeddedFile& file);

// The script hash list followed by the inline hashes of `html_path`.
std::vector<std::string> script_hashes_for(const EmbeddedAssetSet& assets,
                                           std::string_view html_path);

}  // namespace lumenpage::platform
