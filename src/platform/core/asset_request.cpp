/*
 * Answers the page's asset requests from the embedded asset set. The URL is cut to its path,
 * stripped of query and fragment, percent-decoded into valid UTF-8, and resolved to an embedded
 * file with fallbacks. The type comes from leading-byte signatures before the extension, and HTML
 * answers carry a Content-Security-Policy extended with the page's script hashes.
 */
#include "platform/core/asset_request.h"

#include <array>
#include <cstdint>

#include "base/text_encoding.h"

namespace lumenpage::platform {
namespace {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two bytes after '%'; one cut short or holding a non-hex digit is copied as
    // it stands, so "%4" stays "%4" while "%41" gives "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_digit_value(text[i + 1]);
      int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Each longest start of a sequence that is not well-formed becomes one replacement character.
std::string replace_invalid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    int n = utf8_sequence(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // A positive result is the length of a well-formed sequence to copy; otherwise -n bytes are
      // skipped under one U+FFFD.
      i += -n;
    }
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

// Signatures of the binary formats a built page may hold.
constexpr std::array<Signature, 10> kSignatures{{
    {0, std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
    {0, std::string_view("\xFF\xD8\xFF", 3), "image/jpeg"},
    {0, "GIF87a", "image/gif"},
    {0, "GIF89a", "image/gif"},
    {8, "WEBP", "image/webp"},
    {4, "ftypavif", "image/avif"},
    {0, std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    {0, "wOFF", "font/woff"},
    {0, "wOF2", "font/woff2"},
    {0,
     std::string_view("\x00"
                      "asm",
                      4),
     "application/wasm"},
}};

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  return replace_invalid_utf8(percent_decode(text));
}

std::string_view url_path_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return uri;
  std::string_view rest = uri.substr(scheme_end + 3);
  auto path_start = rest.find_first_of("/?#");
  return path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
}

std::string normalize_request_path(std::string_view url_path) {
  if (auto cut = url_path.find_first_of("?#"); cut != std::string_view::npos)
    url_path = url_path.substr(0, cut);
  // Only one trailing slash is dropped, before decoding, so "/docs/" and "/docs" both become
  // "docs", and "/" becomes "index.html".
  if (ends_with(url_path, "/")) url_path.remove_suffix(1);
  std::string path = percent_decode_lossy(url_path);
  if (starts_with(path, "/")) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

std::string resolve_asset_path(const EmbeddedAssetSet& assets, std::string_view normalized) {
  const std::string base = "/" + std::string(normalized);
  for (const std::string& candidate :
       {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (find_embedded_file(assets, candidate) != nullptr) return candidate;
  }
  return {};
}

std::string content_type_for(std::string_view path, std::string_view content) {
  for (const Signature& sig : kSignatures) {
    if (content.size() >= sig.offset + sig.bytes.size() &&
        content.substr(sig.offset, sig.bytes.size()) == sig.bytes) {
      // The WEBP signature sits at offset 8, so it counts only when the data also starts with
      // "RIFF".
      if (sig.type == "image/webp" && !starts_with(content, "RIFF")) continue;
      return std::string(sig.type);
    }
  }
  // Content with no signature is typed by extension, and anything neither .js nor .css is served
  // as text/html.
  if (ends_with(path, ".js")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  return "text/html";
}

std::string csp_header_for(const std::vector<CspDirective>& policy,
                           const std::vector<std::string>& script_hashes) {
  std::string header;
  for (const CspDirective& directive : policy) {
    std::vector<std::string> sources = directive.sources;
    if (directive.name == "script-src") {
      auto self = sources.begin();
      while (self != sources.end() && *self != "'self'") ++self;
      // The hashes go right after 'self' in script-src, or at the end when 'self' is absent; for
      // example, 'self' 'unsafe-eval' with hash H gives 'self' H 'unsafe-eval'.
      auto at = self == sources.end() ? sources.end() : self + 1;
      sources.insert(at, script_hashes.begin(), script_hashes.end());
    }
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const std::string& source : sources) header += " " + source;
  }
  return header;
}

AssetAnswer answer_asset_request(const EmbeddedAssetSet& assets,
                                 const std::vector<CspDirective>& policy,
                                 std::string_view url_path) {
  AssetAnswer answer;
  // The allow-origin header is added first, so error answers carry it too.
  answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
  const std::string path = resolve_asset_path(assets, normalize_request_path(url_path));
  const EmbeddedFile* file = path.empty() ? nullptr : find_embedded_file(assets, path);
  std::optional<std::string> body = file ? decompress_file(*file) : std::nullopt;
  // A path that resolves to nothing and a file that fails to decompress both answer status 500
  // with a plain-text body.
  if (!body) {
    answer.status = 500;
    answer.content_type = "text/plain";
    answer.body = "asset not found";
    return answer;
  }
  answer.content_type = content_type_for(path, *body);
  if (ends_with(path, ".html"))
    answer.headers.emplace_back("Content-Security-Policy",
                                csp_header_for(policy, script_hashes_for(assets, path)));
  answer.body = std::move(*body);
  return answer;
}

}  // namespace lumenpage::platform
