#pragma once

#include <filesystem>
#include <string>

namespace lumenpage::tools {

// Both return a process exit code and print their error on stderr.
int write_embedded_assets(const std::filesystem::path& dist, const std::filesystem::path& icon_png,
                          const std::filesystem::path& out_cpp);
int write_generated_context(const std::filesystem::path& config_json,
                            const std::filesystem::path& out_cpp);

int write_text_file(const std::filesystem::path& out, const std::string& text);

}  // namespace lumenpage::tools
