/*
 * Checks whether GPU compositing is chosen, given a device folder and a software-GL setting. Each
 * case fills a fresh temporary folder with empty files named after device nodes, then asks
 * gpu_compositing_available. The GPU is used only when some render node (renderDnnn) exists and
 * the setting is absent, empty, "0" or "false". A card node alone does not count.
 */
#include "platform/core/render_policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace lumenpage::platform {
namespace {

struct RenderCase {
  const char* name;
  std::vector<std::string> nodes;  // files made in the folder
  // nullptr stands for an unset setting; "1" and "true" force software rendering.
  const char* software_gl;
  bool gpu;
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

const RenderCase kCases[] = {
    {"render_node", {"card0", "renderD128"}, nullptr, true},
    {"second_render_node", {"renderD129"}, nullptr, true},
    {"only_a_card_node", {"card0"}, nullptr, false},
    {"empty_folder", {}, nullptr, false},
    {"software_gl_asked", {"renderD128"}, "1", false},
    {"software_gl_true", {"renderD128"}, "true", false},
    {"software_gl_off", {"renderD128"}, "0", true},
    {"software_gl_false", {"renderD128"}, "false", true},
    {"software_gl_empty", {"renderD128"}, "", true},
};

class RenderPolicy : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderPolicy, CompositesWithTheGpuOnlyWhereARenderNodeCanBeOpened) {
  const RenderCase& c = GetParam();
  lumenpage::testing::TempFolder dri;
  // Each node file is created with a single NUL byte; only its name matters to the check.
  for (const std::string& node : c.nodes) std::ofstream(dri.path() / node).put('\0');
  EXPECT_EQ(gpu_compositing_available(dri.path(), c.software_gl), c.gpu);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderPolicy, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderPolicyFolder, AMissingFolderMeansNoGpu) {
  lumenpage::testing::TempFolder root;
  // The dri folder is never created, so the function must answer false rather than fail on a
  // missing path.
  EXPECT_FALSE(gpu_compositing_available(root.path() / "dri", nullptr));
}

}  // namespace
}  // namespace lumenpage::platform
