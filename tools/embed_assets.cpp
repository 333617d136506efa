// Writes the embedded-asset set: every file of the built page as one Brotli stream, the
// SHA-256 hash of every script, and the 32x32 RGBA window icon.
#include "embed_assets.h"

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "cpp_writer.h"

namespace fs = std::filesystem;

namespace lumenpage::tools {
namespace {

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::optional<std::string> brotli(const std::string& plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

std::string sha256_source(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// Hashes of the scripts written inline in an HTML file (a <script> element without src).
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  std::string lower = html;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t at = lower.find("<script"); at != std::string::npos;
       at = lower.find("<script", at + 1)) {
    std::size_t tag_end = lower.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string tag = lower.substr(at, tag_end - at);
    std::size_t close = lower.find("</script", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src=") == std::string::npos && tag.find("\tsrc=") == std::string::npos &&
        tag.find("\nsrc=") == std::string::npos)
      hashes.push_back(
          sha256_source(std::string_view(html).substr(tag_end + 1, close - tag_end - 1)));
  }
  return hashes;
}

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> icon_rgba(const fs::path& png, std::string& error) {
  GError* gerror = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(png.c_str(), &gerror);
  if (loaded == nullptr) {
    error = gerror ? gerror->message : "cannot read icon";
    if (gerror) g_error_free(gerror);
    return std::nullopt;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width != 32 || height != 32) {
    g_object_unref(pixbuf);
    error = "the window icon must be 32x32";
    return std::nullopt;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::string rgba;
  for (int y = 0; y < height; ++y)
    rgba.append(reinterpret_cast<const char*>(pixels + y * stride), width * 4);
  g_object_unref(pixbuf);
  return rgba;
}

}  // namespace

int write_embedded_assets(const fs::path& dist, const fs::path& icon_png, const fs::path& out_cpp) {
  if (!fs::is_regular_file(dist / "index.html")) {
    std::cerr << dist.string() << "/index.html is missing: build the page first (make web)\n";
    return 1;
  }
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file())
      paths.push_back("/" + fs::relative(entry.path(), dist).generic_string());
  }
  std::sort(paths.begin(), paths.end());

  std::ostringstream cpp;
  cpp << "// Generated from the built page by lumen_embed; do not edit.\n"
         "#include \"platform/core/context.h\"\n\nnamespace lumenpage::platform {\nnamespace {\n\n";
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> inline_hashes;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto plain = read_file(dist / paths[i].substr(1));
    if (!plain) {
      std::cerr << "cannot read " << paths[i] << "\n";
      return 1;
    }
    auto packed = brotli(*plain);
    if (!packed) {
      std::cerr << "cannot compress " << paths[i] << "\n";
      return 1;
    }
    if (ends_with(paths[i], ".js")) script_hashes.push_back(sha256_source(*plain));
    if (ends_with(paths[i], ".html"))
      inline_hashes.emplace_back(paths[i], inline_script_hashes(*plain));
    cpp << "// " << paths[i] << ": " << plain->size() << " bytes plain\n"
        << "const unsigned char kFile" << i << "[] = {\n"
        << cpp_byte_list(*packed) << "};\n\n";
  }
  cpp << "const EmbeddedFile kFiles[] = {\n";
  for (std::size_t i = 0; i < paths.size(); ++i)
    cpp << "    {" << cpp_string(paths[i]) << ", {kFile" << i << ", sizeof kFile" << i << "}},\n";
  cpp << "};\n\n";

  std::string icon_error;
  auto icon = icon_rgba(icon_png, icon_error);
  if (!icon) {
    std::cerr << icon_png.string() << ": " << icon_error << "\n";
    return 1;
  }
  cpp << "const unsigned char kIcon[] = {\n" << cpp_byte_list(*icon) << "};\n\n}  // namespace\n\n";

  cpp << "EmbeddedAssetSet generated_assets() {\n  EmbeddedAssetSet set;\n  set.files = kFiles;\n";
  for (const auto& hash : script_hashes)
    cpp << "  set.script_hashes.push_back(" << cpp_string(hash) << ");\n";
  for (const auto& [path, hashes] : inline_hashes) {
    cpp << "  set.inline_hashes[" << cpp_string(path) << "] = {";
    for (const auto& hash : hashes) cpp << cpp_string(hash) << ", ";
    cpp << "};\n";
  }
  cpp << "  return set;\n}\n\n"
         "WindowIcon generated_window_icon() { return WindowIcon{32, 32, kIcon}; }\n\n"
         "}  // namespace lumenpage::platform\n";
  return write_text_file(out_cpp, cpp.str());
}

int write_text_file(const fs::path& out, const std::string& text) {
  fs::create_directories(out.parent_path());
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) {
    std::cerr << "cannot write " << out.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace lumenpage::tools
