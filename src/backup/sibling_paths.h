// Unique sibling names for a file or folder that is about to replace another, and the test
// that a folder is a real directory.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace lumenpage::backup {

// The wall clock as seconds and nanoseconds since 1970; tests pass a fixed one.
using WallClock = std::timespec (*)();
std::timespec system_wall_clock();

inline constexpr int kSiblingAttempts = 100;
inline constexpr const char* kNoFreeSibling =
    "Não foi possível reservar um caminho temporário seguro.";

// "<prefix>-<pid>-<nanoseconds since 1970>-<attempt>", attempt 0 to 99: the first at which
// nothing stands (links followed). Creates nothing.
Result<std::filesystem::path> reserve_temporary_path(const std::filesystem::path& folder,
                                                     std::string_view prefix,
                                                     WallClock clock = system_wall_clock);

// The name for one attempt, as reserve_temporary_path builds it.
std::string sibling_name(std::string_view prefix, const std::timespec& now, int attempt);

// The process id that `name` carries when it is one that sibling_name gives for `prefix`
// (decimal numbers without leading zeros, a process id above 0, an attempt of 0 to 99); nothing
// for any other name.
std::optional<pid_t> sibling_name_process(std::string_view name, std::string_view prefix);

inline constexpr const char* kUnsafeLibrary = "A biblioteca local não é um diretório seguro.";

// The library folder (or its covers folder) is a directory reached from the data folder
// without a link anywhere on the way; the text for anything else is kUnsafeLibrary.
Status check_safe_directory(const std::filesystem::path& local_data_folder, bool covers);

}  // namespace lumenpage::backup
