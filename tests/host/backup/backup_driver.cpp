// Test-only program: runs one backup command body without a window, for the crash test.
//   backup_driver create <data-folder> <destination> <manifest-file>
//   backup_driver restore <data-folder> <archive> <manifest-file>
//   backup_driver recover <data-folder>
// A restore stages the archive, writes the record that the page commits with its rows (here a
// file, "record", written whole under a temporary name), swaps and clears the record; recover is
// what start-up does after a kill.
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "backup/commands.h"
#include "backup/file_io.h"
#include "backup/restore_swap.h"

namespace {

namespace fs = std::filesystem;
using lumenpage::Status;

Status write_record(const fs::path& data, const std::string& staging) {
  const fs::path temporary = data / "record.tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << staging;
  }
  if (::rename(temporary.c_str(), (data / "record").c_str()) != 0) return "record not written";
  return lumenpage::backup::sync_directory(data);
}

std::optional<std::string> read_record(const fs::path& data) {
  std::ifstream in(data / "record", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Status finish(const fs::path& data) {
  const auto record = read_record(data);
  if (Status failure = lumenpage::backup::finish_library_restore(data, record)) return failure;
  ::unlink((data / "record").c_str());
  ::unlink((data / "record.tmp").c_str());
  return std::nullopt;
}

Status restore(const fs::path& data, const std::string& archive, const std::string& manifest) {
  auto staging = lumenpage::backup::restore_local_backup_files(data, archive, manifest);
  if (!staging) return staging.error();
  if (Status failure = write_record(data, staging.value())) return failure;
  return finish(data);
}

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  Status failure;
  if (command == "create" && argc == 5) {
    failure = lumenpage::backup::create_local_backup(argv[2], argv[3], read_text(argv[4]));
  } else if (command == "restore" && argc == 5) {
    failure = restore(argv[2], argv[3], read_text(argv[4]));
  } else if (command == "recover" && argc == 3) {
    failure = finish(argv[2]);
  } else {
    std::fprintf(stderr, "usage: %s create|restore <data-folder> <path> <manifest-file>\n",
                 argv[0]);
    std::fprintf(stderr, "       %s recover <data-folder>\n", argv[0]);
    return 2;
  }
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return 1;
  }
  return 0;
}
