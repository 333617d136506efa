/*
 * Chooses whether the web view may composite with the GPU. It checks the software-GL variable,
 * then looks for a render node this process can open.
 */
#include "platform/core/render_policy.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace lumenpage::platform {

bool gpu_compositing_available(const std::filesystem::path& dri_folder, const char* software_gl) {
  // Mesa reads any value but "0" and "false" as a request for software GL.
  if (software_gl != nullptr) {
    const std::string_view value(software_gl);
    // An unset or empty variable, "0" and "false" leave the decision to the render nodes.
    if (!value.empty() && value != "0" && value != "false") return false;
  }
  std::error_code error;
  // The error_code overloads never throw. A missing or unreadable folder ends the loop at once and
  // gives false.
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

bool gpu_compositing_available() {
  return gpu_compositing_available("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
}

}  // namespace lumenpage::platform
