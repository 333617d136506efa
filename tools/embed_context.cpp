// Writes the application context builder from config/app.json.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cpp_writer.h"
#include "embed_assets.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace lumenpage::tools {
namespace {

std::string str(const json& j) { return cpp_string(j.get<std::string>()); }
std::string flag(const json& j) { return j.get<bool>() ? "true" : "false"; }

std::string string_list(const json& list) {
  std::string out = "{";
  for (const auto& item : list) out += str(item) + ", ";
  return out + "}";
}

// "'self' blob: data:" -> {"'self'", "blob:", "data:"}
std::string source_list(const std::string& sources) {
  std::istringstream words(sources);
  std::string out = "{", word;
  while (words >> word) out += cpp_string(word) + ", ";
  return out + "}";
}

void write_window(std::ostream& cpp, const json& w) {
  cpp << "  {\n    WindowConfig w;\n"
      << "    w.label = " << str(w.at("label")) << ";\n"
      << "    w.create = " << flag(w.at("create")) << ";\n"
      << "    w.url = " << str(w.at("url")) << ";\n"
      << "    w.title = " << str(w.at("title")) << ";\n"
      << "    w.width = " << w.at("width").get<int>() << ";\n"
      << "    w.height = " << w.at("height").get<int>() << ";\n"
      << "    w.min_width = " << w.at("minWidth").get<int>() << ";\n"
      << "    w.min_height = " << w.at("minHeight").get<int>() << ";\n";
  if (w.contains("maxWidth")) cpp << "    w.max_width = " << w["maxWidth"].get<int>() << ";\n";
  if (w.contains("maxHeight")) cpp << "    w.max_height = " << w["maxHeight"].get<int>() << ";\n";
  const std::pair<const char*, const char*> flags[] = {
      {"center", "center"},
      {"resizable", "resizable"},
      {"maximizable", "maximizable"},
      {"minimizable", "minimizable"},
      {"closable", "closable"},
      {"fullscreen", "fullscreen"},
      {"maximized", "maximized"},
      {"focus", "focus"},
      {"visible", "visible"},
      {"decorations", "decorations"},
      {"transparent", "transparent"},
      {"alwaysOnTop", "always_on_top"},
      {"skipTaskbar", "skip_taskbar"},
      {"dragDropEnabled", "drag_drop_enabled"},
      {"zoomHotkeysEnabled", "zoom_hotkeys_enabled"},
      {"incognito", "incognito"},
      {"javascriptDisabled", "javascript_disabled"},
  };
  for (const auto& [key, field] : flags)
    if (w.contains(key)) cpp << "    w." << field << " = " << flag(w[key]) << ";\n";
  cpp << "    context.windows.push_back(std::move(w));\n  }\n";
}

}  // namespace

int write_generated_context(const fs::path& config_json, const fs::path& out_cpp) {
  std::ifstream in(config_json);
  json config;
  try {
    config = json::parse(in);
  } catch (const std::exception& error) {
    std::cerr << config_json.string() << ": " << error.what() << "\n";
    return 1;
  }
  std::ostringstream cpp;
  try {
    const json& security = config.at("app").at("security");
    const json& package = config.at("package");
    cpp << "// Generated from config/app.json by lumen_embed; do not edit.\n"
           "#include \"platform/core/context.h\"\n\nnamespace lumenpage::platform {\n\n"
           "ApplicationContext generated_context(EmbeddedAssetSet assets, WindowIcon icon) {\n"
           "  ApplicationContext context;\n"
        << "  context.identity = {" << str(config.at("productName")) << ", "
        << str(config.at("version")) << ", " << str(config.at("identifier")) << "};\n";
    for (const auto& window : config.at("app").at("windows")) write_window(cpp, window);
    cpp << "  context.security.csp = {\n";
    for (const auto& [name, sources] : security.at("csp").items())
      cpp << "      {" << cpp_string(name) << ", " << source_list(sources.get<std::string>())
          << "},\n";
    cpp << "  };\n"
        << "  context.security.freeze_prototype = " << flag(security.at("freezePrototype")) << ";\n"
        << "  context.security.isolation = " << flag(security.at("isolation")) << ";\n"
        << "  context.security.asset_protocol = " << flag(security.at("assetProtocol")) << ";\n"
        << "  context.security.global_page_interface = " << flag(security.at("globalPageInterface"))
        << ";\n"
        << "  context.security.dangerous_disable_asset_csp_modification = "
        << flag(security.at("dangerousDisableAssetCspModification")) << ";\n"
        << "  context.build = {" << str(config.at("build").at("devUrl")) << ", "
        << str(config.at("build").at("frontendDist")) << "};\n"
        << "  context.bundle.icons = " << string_list(config.at("bundle").at("icon")) << ";\n"
        << "  context.services_config = nlohmann::json::parse("
        << cpp_string(config.at("plugins").dump()) << ");\n"
        << "  context.package = {" << str(package.at("name")) << ", " << str(package.at("version"))
        << ", " << string_list(package.at("authors")) << ", " << str(package.at("description"))
        << ", " << str(package.at("packageName")) << "};\n"
        << "  context.permissions = default_permissions();\n"
           "  context.window_icon = icon;\n"
           "  context.assets = std::move(assets);\n"
           "  return context;\n}\n\n}  // namespace lumenpage::platform\n";
  } catch (const std::exception& error) {
    std::cerr << config_json.string() << ": " << error.what() << "\n";
    return 1;
  }
  return write_text_file(out_cpp, cpp.str());
}

}  // namespace lumenpage::tools
