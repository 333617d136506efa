// Test-only program: runs one backup command body without a window, for the crash test.
//   backup_driver create <data-folder> <destination> <manifest-file>
//   backup_driver restore <data-folder> <archive> <manifest-file>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "backup/commands.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s create|restore <data-folder> <path> <manifest-file>\n",
                 argv[0]);
    return 2;
  }
  const std::string command = argv[1];
  std::ifstream in(argv[4], std::ios::binary);
  std::ostringstream manifest;
  manifest << in.rdbuf();

  lumenpage::library::Status failure;
  if (command == "create") {
    failure = lumenpage::backup::create_local_backup(argv[2], argv[3], manifest.str());
  } else if (command == "restore") {
    failure = lumenpage::backup::restore_local_backup_files(argv[2], argv[3], manifest.str());
  } else {
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return 2;
  }
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return 1;
  }
  return 0;
}
