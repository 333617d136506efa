// bench_backup [total MiB, default 1024] [fixture folder]: a library of the fixture books padded
// to many sizes; each command runs in a child process so its own peak RSS can be read.
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "backup/commands.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as binary; the fixture books are kept in memory so each generated book can
// begin with one of them.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each digest byte becomes two lowercase hex digits, high nibble first, so 0xAB gives "ab" and a
// 32-byte SHA-256 gives 64 characters.
std::string hex(const unsigned char* digest, unsigned length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

// One child's outcome: the wall time from before the fork until the child was reaped, its peak
// resident set as wait4 reports it, and whether it exited with 0.
struct Measured {
  double seconds = 0;
  long peak_rss_kib = 0;
  bool ok = false;
};

// Runs `work` in a child; its exit code says whether it succeeded.
Measured in_child(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  // _exit skips the parent's copied atexit handlers and stdio buffers; a true result from work
  // becomes exit code 0 and false becomes 1.
  if (child == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  Measured measured;
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // wait4 fills usage for this child alone, so ru_maxrss is the child's own peak, in KiB on Linux,
  // not the parent's.
  measured.peak_rss_kib = usage.ru_maxrss;
  measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return measured;
}

// The reference: every library byte read once, hashed, written in 64 KiB blocks, fsync.
bool hash_and_write(const std::vector<fs::path>& files, const fs::path& out_path) {
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return false;
  // One 64 KiB buffer is reused for every file, so the reference's memory stays flat whatever the
  // library's size.
  std::vector<unsigned char> block(65'536);
  for (const fs::path& file : files) {
    const int in = ::open(file.c_str(), O_RDONLY);
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    ssize_t count = 0;
    while ((count = ::read(in, block.data(), block.size())) > 0) {
      EVP_DigestUpdate(sha, block.data(), static_cast<std::size_t>(count));
      if (::write(out, block.data(), static_cast<std::size_t>(count)) != count) return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(sha, digest, &length);
    EVP_MD_CTX_free(sha);
    ::close(in);
  }
  // fsync comes before close and both must succeed, so a failed flush fails the reference even
  // when close works.
  const bool synced = ::fsync(out) == 0;
  return ::close(out) == 0 && synced;
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument is in MiB: 2 gives 2 × 1024 × 1024 × 1024 = 2147483648 bytes, covers
  // included.
  const std::uint64_t total = (argc > 1 ? std::stoull(argv[1]) : 1024) * 1024 * 1024;
  const fs::path fixtures = argc > 2 ? fs::path(argv[2]) : fs::path(LUMENPAGE_FIXTURES);
  std::string pattern = (fs::temp_directory_path() / "lumenpage-bench-backup-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside pattern's own buffer, which is why a mutable string is
  // passed.
  const fs::path work = ::mkdtemp(pattern.data());
  const fs::path data = work / "data";
  fs::create_directories(data / "library" / "covers");

  std::vector<std::string> fixture_bytes;
  for (const auto& entry : fs::directory_iterator(fixtures)) {
    if (entry.path().extension() == ".epub") fixture_bytes.push_back(read_all(entry.path()));
  }
  if (fixture_bytes.empty()) {
    std::fprintf(stderr, "no fixture books in %s\n", fixtures.c_str());
    return 1;
  }

  // Sizes from 64 KiB to 128 MiB, each fixture book padded with random bytes.
  std::mt19937_64 random(11);
  std::vector<fs::path> files;
  std::string rows;
  std::uint64_t written = 0;
  for (int n = 0; written < total; ++n) {
    // 64 KiB shifted left by 0 to 11 gives sizes from 64 KiB to 128 MiB, capped at what is left of
    // total plus 4 bytes, so the last book is usually short.
    const std::uint64_t size =
        std::min<std::uint64_t>(total - written + 4, std::uint64_t{65'536} << (random() % 12));
    std::string bytes = fixture_bytes[n % fixture_bytes.size()];
    bytes.resize(std::max<std::uint64_t>(size, 4));
    // Padding starts where the fixture ends and goes 8 random bytes at a time; the last word is
    // cut to what remains, e.g. 5 bytes when 13 are padded.
    for (std::size_t i = fixture_bytes[n % fixture_bytes.size()].size(); i < bytes.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, bytes.size() - i));
    }
    char id[37];
    // For n = 5 the id is 00000005-0000-4000-8000-000000000005: 36 characters, which with the
    // terminator fill id's 37 bytes.
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", n, n);
    const fs::path book = data / "library" / (std::string(id) + ".epub");
    std::ofstream(book, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files.push_back(book);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string cover = "null";
    // Only even-numbered books get a cover: an 8-byte PNG signature and 30000 bytes, 30008 in all,
    // also counted in written.
    if (n % 2 == 0) {
      const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(30'000, 'c');
      const fs::path cover_file = data / "library" / "covers" / (std::string(id) + ".png");
      std::ofstream(cover_file, std::ios::binary)
          .write(png.data(), static_cast<std::streamsize>(png.size()));
      files.push_back(cover_file);
      written += png.size();
      cover = "\"library/covers/" + std::string(id) + ".png\"";
    }
    if (!rows.empty()) rows += ",";
    rows += "{\"id\":\"" + std::string(id) + "\",\"storedPath\":\"library/" + id +
            ".epub\",\"fileHash\":\"" + hex(digest, length) +
            "\",\"fileSize\":" + std::to_string(bytes.size()) + ",\"coverPath\":" + cover + "}";
    written += bytes.size();
  }
  const std::string manifest =
      "{\"format\":\"lumenpage-backup\",\"version\":1,\"data\":{\"books\":[" + rows + "]}}";
  std::vector<std::string>().swap(fixture_bytes);  // children start small
  ::sync();

  const fs::path archive = work / "library.lumenpage-backup";
  // The reference runs first; inspect and restore read the archive that create writes, so create
  // must run before them.
  const Measured reference =
      in_child([&] { return hash_and_write(files, work / "reference.bin"); });
  // A create counts as successful when its result tests false, hence the negation.
  const Measured create = in_child(
      [&] { return !lumenpage::backup::create_local_backup(data, archive.string(), manifest); });
  const Measured inspect =
      in_child([&] { return lumenpage::backup::inspect_local_backup(archive.string()).ok(); });
  const Measured restore = in_child([&] {
    return lumenpage::backup::restore_local_backup_files(work / "restored", archive.string(),
                                                         manifest)
        .ok();
  });

  std::printf("library: %zu files, %.1f MiB\n", files.size(),
              static_cast<double>(written) / (1 << 20));
  std::printf("reference (hash + 64 KiB writes + fsync): %.2f s, peak RSS %ld KiB\n",
              reference.seconds, reference.peak_rss_kib);
  const std::pair<const char*, const Measured*> rows_out[] = {
      {"create_local_backup", &create},
      {"inspect_local_backup", &inspect},
      {"restore_local_backup_files", &restore}};
  // The exit code is 0 only when the reference and all three commands succeed; failed rows are
  // still printed, marked FAILED.
  bool all_ok = reference.ok;
  for (const auto& [name, measured] : rows_out) {
    std::printf("%-28s %.2f s  ratio %.2f  peak RSS %ld KiB%s\n", name, measured->seconds,
                measured->seconds / reference.seconds, measured->peak_rss_kib,
                measured->ok ? "" : "  FAILED");
    all_ok = all_ok && measured->ok;
  }
  fs::remove_all(work);
  return all_ok ? 0 : 1;
}
