// Where the application keeps its data: the local folder (library/) and the roaming folder
// (reader.db). Linux has no roaming profile, so both are the same folder.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace lumenpage::platform {

inline constexpr const char* kAppIdentifier = "com.lumenpage.epubreader";

// $XDG_DATA_HOME (default ~/.local/share) joined with the identifier; "unknown path" when the
// system names no such folder. Nothing is created.
Result<std::filesystem::path> local_data_folder();
Result<std::filesystem::path> roaming_data_folder();

}  // namespace lumenpage::platform
