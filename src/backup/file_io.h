// Files behind small fixed buffers, with the operating system's error texts, and SHA-256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/result.h"
#include "library/file.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace lumenpage::backup {

inline constexpr std::size_t kBufferBytes = 8'192;
inline constexpr std::size_t kChunkBytes = 65'536;
inline constexpr const char* kUnexpectedEnd = "failed to fill whole buffer";

using library::File;
using library::sync_file;

// Read-only; a link at the final name is refused, a FIFO does not block.
Result<File> open_for_reading(const std::filesystem::path& path);
// Created new: fails when anything, a dangling link included, stands at the name.
Result<File> create_new_file(const std::filesystem::path& path);

// The folder's entries (a new, renamed or removed name) to the disk.
Status sync_directory(const std::filesystem::path& path);

// Reads through an 8,192-byte buffer; a request at least that large with the buffer empty goes
// straight to the file.
class BufferedReader {
 public:
  explicit BufferedReader(const File& file) : fd_(file.fd()), buffer_(kBufferBytes) {}

  // Up to `size` bytes; 0 at the end of the file.
  Result<std::size_t> read(std::uint8_t* out, std::size_t size);
  // Exactly `size` bytes; kUnexpectedEnd when the file ends first.
  Status read_exact(std::uint8_t* out, std::size_t size);

 private:
  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

// Writes through an 8,192-byte buffer; a write at least that large goes straight to the file.
class BufferedWriter {
 public:
  explicit BufferedWriter(const File& file) : fd_(file.fd()) { buffer_.reserve(kBufferBytes); }

  Status write(const std::uint8_t* data, std::size_t size);
  Status flush();

 private:
  int fd_;
  std::vector<std::uint8_t> buffer_;
};

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const std::uint8_t* data, std::size_t size);
  Sha256Digest finish();

 private:
  EVP_MD_CTX* context_;
};

}  // namespace lumenpage::backup
