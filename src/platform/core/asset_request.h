// How the page's own scheme answers one request from the embedded files.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/context.h"

namespace lumenpage::platform {

inline constexpr std::string_view kPageOrigin = "lumenpage://localhost";

struct AssetAnswer {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What follows the scheme and authority of `uri` ("lumenpage://localhost/a?b" -> "/a?b").
std::string_view url_path_of(std::string_view uri);

// %XX escapes decoded; a result that is not valid UTF-8 gets replacement characters.
std::string percent_decode_lossy(std::string_view text);

// The URL path (query and fragment cut, one trailing "/" removed, percent-decoded with invalid
// UTF-8 replaced, one leading "/" removed; empty means "index.html"), without a leading "/".
std::string normalize_request_path(std::string_view url_path);

// The path of the file that answers `normalized` ("/index.html" as the last fallback), or empty
// when not even that exists.
std::string resolve_asset_path(const EmbeddedAssetSet& assets, std::string_view normalized);

// By a known signature of the content first, then by the extension; anything else is HTML.
std::string content_type_for(std::string_view path, std::string_view content);

// The policy header value for an HTML file: the hashes join "script-src" after "'self'".
std::string csp_header_for(const std::vector<CspDirective>& policy,
                           const std::vector<std::string>& script_hashes);

// The whole answer to a request for `url_path`; decompresses, so run it off the main thread.
AssetAnswer answer_asset_request(const EmbeddedAssetSet& assets,
                                 const std::vector<CspDirective>& policy,
                                 std::string_view url_path);

}  // namespace lumenpage::platform
