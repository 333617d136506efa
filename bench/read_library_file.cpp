// read_library_file of a 20 MB book: the number-array encoding against a plain memory copy,
// and the whole command (read, encode) against reading the file alone.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "library/library_files.h"
#include "platform/services/command_arguments.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs work the given number of times and returns the middle of the sorted timings, so with 9 runs
// it is the fifth fastest and one slow outlier cannot move it.
double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  constexpr std::size_t kSize = 20 * 1024 * 1024;
  std::string pattern = (std::filesystem::temp_directory_path() / "lumenpage-bench-XXXXXX");
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  std::filesystem::create_directories(folder / "library");

  std::vector<std::uint8_t> bytes(kSize);
  std::mt19937 random(7);
  // The fixed seed 7 makes the 20 MiB the same on every run; each byte is the low 8 bits of a
  // 32-bit draw.
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  std::ofstream(folder / "library" / "book.epub", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(kSize));

  // Both write into freshly allocated memory, as the command's answer does.
  std::size_t sink = 0;
  const double memcpy_ms = median_ms(9, [&] {
    std::string copy(kSize, '\0');
    std::memcpy(copy.data(), bytes.data(), kSize);
    // Folding one byte of each result into sink, which decides the exit code, keeps the compiler
    // from dropping the timed work.
    sink += static_cast<unsigned char>(copy[kSize / 2]);
  });
  std::size_t encoded_size = 0;
  const double encode_ms = median_ms(9, [&] {
    // The encoding is a JSON array of numbers, e.g. bytes 1 and 255 give [1,255]; for random bytes
    // that is about 3.6 characters per byte, near 75 MB of text.
    const auto text = lumenpage::platform::encode_byte_array(bytes);
    encoded_size = text.size();
    sink += static_cast<unsigned char>(text[text.size() / 2]);
  });
  // The floor that the answer's size sets: filling a fresh block as large as the JSON text.
  const double fill_ms = median_ms(9, [&] {
    // encoded_size is set by the encoding step, so this measurement must run after it; run first,
    // it would time an empty block.
    std::string block(encoded_size, '1');
    sink += static_cast<unsigned char>(block[block.size() / 2]);
  });
  const double read_ms = median_ms(9, [&] {
    auto read = lumenpage::library::read_library_file(folder, "book.epub");
    sink += read.value().size();
  });
  // The whole command is a read followed by the encoding; its ratio to read_ms shows how much the
  // encoding adds on top of the file read.
  const double command_ms = median_ms(9, [&] {
    auto read = lumenpage::library::read_library_file(folder, "book.epub");
    sink += lumenpage::platform::encode_byte_array(read.value()).size();
  });

  std::printf("read_library_file, %zu bytes -> %zu bytes of JSON\n", kSize, encoded_size);
  std::printf("  memcpy (new block) %7.2f ms\n", memcpy_ms);
  std::printf("  number array      %8.2f ms   ratio to memcpy: %.1f\n", encode_ms,
              encode_ms / memcpy_ms);
  std::printf("  fill of a fresh block of the JSON's size %7.2f ms   ratio of the encoding: %.1f\n",
              fill_ms, encode_ms / fill_ms);
  std::printf("  read file         %8.2f ms\n", read_ms);
  std::printf("  read + encode     %8.2f ms   ratio to reading alone: %.1f\n", command_ms,
              command_ms / read_ms);
  std::filesystem::remove_all(folder);
  return sink == 0 ? 1 : 0;
}
