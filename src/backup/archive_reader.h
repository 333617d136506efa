// Reads a backup archive from start to end, verifying every byte against its manifest, and
// optionally unpacks its library files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace lumenpage::backup {

// Answers the manifest text exactly as stored. With `extraction_folder`, books land in it and
// covers in its "covers" folder, each file forced to the disk; on failure whatever was unpacked
// stays behind for the caller to remove.
Result<std::string> read_backup_archive(
    const std::filesystem::path& archive_path,
    const std::optional<std::filesystem::path>& extraction_folder);

}  // namespace lumenpage::backup
