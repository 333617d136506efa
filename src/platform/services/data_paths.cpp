/*
 * Finds the application's data folder under GLib's user data directory; the local and roaming
 * folders both come from the same helper, so they are always the same path.
 */
#include "platform/services/data_paths.h"

#include <glib.h>

namespace lumenpage::platform {

namespace {

Result<std::filesystem::path> user_data_folder() {
  const char* base = g_get_user_data_dir();
  // A null or empty base is refused rather than joined into a relative path.
  if (base == nullptr || *base == '\0') return Error{"unknown path"};
  return std::filesystem::path(base) / kAppIdentifier;
}

}  // namespace

Result<std::filesystem::path> local_data_folder() { return user_data_folder(); }

Result<std::filesystem::path> roaming_data_folder() { return user_data_folder(); }

}  // namespace lumenpage::platform
