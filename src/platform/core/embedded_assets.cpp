/*
 * Finds, decompresses and collects the script hashes of the files compiled into the program.
 * Lookup is a binary search that relies on the files being sorted by path, and each file is one
 * Brotli stream decoded into memory.
 */
#include "platform/core/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace lumenpage::platform {

const EmbeddedFile* find_embedded_file(const EmbeddedAssetSet& assets, std::string_view path) {
  // lower_bound gives the first file whose path is not less than `path`, so an exact match must
  // still be checked.
  auto it =
      std::lower_bound(assets.files.begin(), assets.files.end(), path,
                       [](const EmbeddedFile& file, std::string_view p) { return file.path < p; });
  if (it == assets.files.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> decompress_file(const EmbeddedFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = file.brotli.data();
  std::size_t available_in = file.brotli.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // With no output buffer, the decoder keeps what it produces and reports NEEDS_MORE_OUTPUT. Each
  // pass takes that output, until it reports success, an error or that input ran out.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr,
                                           nullptr);
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated stream ends as NEEDS_MORE_INPUT, and bytes after the stream's end leave
  // available_in nonzero. Both count as corrupt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::vector<std::string> script_hashes_for(const EmbeddedAssetSet& assets,
                                           std::string_view html_path) {
  std::vector<std::string> hashes = assets.script_hashes;
  // The map's keys are std::string, so the path is copied for the lookup. An HTML file without an
  // entry gets only the shared list.
  if (auto it = assets.inline_hashes.find(std::string(html_path)); it != assets.inline_hashes.end())
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return hashes;
}

}  // namespace lumenpage::platform
