// Whether the web view composites its page with the GPU. Where no GPU can be reached, the
// engine's compositing runs on software GL, and there every frame of the page's blurs, shadows
// and thousands of cards costs seconds; drawing without compositing is then far faster.
#pragma once

#include <filesystem>

namespace lumenpage::platform {

// True when `dri_folder` holds a GPU render node ("renderD…") that this process may open for
// reading and writing, and `software_gl` (the value of LIBGL_ALWAYS_SOFTWARE, or null) does not
// ask for software GL.
bool gpu_compositing_available(const std::filesystem::path& dri_folder, const char* software_gl);

// The same for this machine: /dev/dri and the environment.
bool gpu_compositing_available();

}  // namespace lumenpage::platform
