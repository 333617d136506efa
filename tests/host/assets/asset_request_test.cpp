// The page's scheme answered from the embedded set that the build generated from dist/.
#include "platform/core/asset_request.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumenpage::platform {
namespace {

// Built once and shared by every test, so all cases read the same embedded set and policy.
const ApplicationContext& context() {
  static const ApplicationContext built =
      generated_context(generated_assets(), generated_window_icon());
  return built;
}

AssetAnswer answer(std::string_view url) {
  // The URL is reduced to its path first, and the configured policy is passed along so HTML
  // answers can carry it.
  return answer_asset_request(context().assets, context().security.csp, url_path_of(url));
}

std::string header(const AssetAnswer& a, std::string_view name) {
  // Returns the first header with exactly this name, or an empty string when none matches, which
  // the tests read as absent.
  for (const auto& [key, value] : a.headers)
    if (key == name) return value;
  return {};
}

// The first embedded path that starts with `prefix` ("/assets/view-" ...).
std::string embedded(std::string_view prefix, std::string_view suffix = "") {
  // Takes the first match in assets.files order; when nothing matches it records a failure but
  // lets the test go on with an empty path.
  for (const auto& file : context().assets.files)
    if (file.path.starts_with(prefix) && file.path.ends_with(suffix)) return std::string(file.path);
  ADD_FAILURE() << "no embedded file " << prefix << "*" << suffix;
  return {};
}

std::string read_dist(std::string_view path) {
  // Reads the file from the dist folder on disk, so bodies are compared with the source bytes and
  // not with the embedded copy; an unreadable file gives an empty string.
  std::ifstream in(std::string(LUMENPAGE_DIST_DIR) + std::string(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string sha256_source(const std::string& bytes) {
  // The 32-byte digest base64-encodes to 44 characters plus a terminating zero, hence 45 bytes;
  // the result "'sha256-" + 44 characters + "'" is 53 characters long.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char base64[45];
  EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

struct RequestCase {
  const char* name;
  std::string url;
  std::string served;  // path whose bytes come back
  const char* type;
};

class AssetRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(AssetRequestTest, AnswersTheFile) {
  const RequestCase& c = GetParam();
  const AssetAnswer a = answer(c.url);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, c.type);
  EXPECT_EQ(a.body, read_dist(c.served));
  // Every answer names the page's own origin as the allowed origin.
  EXPECT_EQ(header(a, "Access-Control-Allow-Origin"), "lumenpage://localhost");
  // Only HTML answers carry a Content-Security-Policy header; scripts, stylesheets and images must
  // have none.
  EXPECT_EQ(header(a, "Content-Security-Policy").empty(), !c.served.ends_with(".html"));
}

std::vector<RequestCase> request_cases() {
  const std::string view = embedded("/assets/view-", ".js");
  std::string view_escaped = view;
  // Escapes the first "-" of a real script path, e.g. "/assets/view-abc.js" becomes
  // "/assets/view%2Dabc.js", so the case shows the escape is decoded before lookup.
  view_escaped.replace(view_escaped.find('-'), 1, "%2D");
  const std::string css = embedded("/assets/index-", ".css");
  // A missing script falls back to index.html instead of an error, and a query and fragment are
  // cut before lookup.
  return {
      {"Root", "lumenpage://localhost/", "/index.html", "text/html"},
      {"NoPath", "lumenpage://localhost", "/index.html", "text/html"},
      {"IndexByName", "lumenpage://localhost/index.html", "/index.html", "text/html"},
      {"HtmlFallback", "lumenpage://localhost/index", "/index.html", "text/html"},
      {"FolderFallsBackToIndex", "lumenpage://localhost/assets/", "/index.html", "text/html"},
      {"StylesheetWithQuery", "lumenpage://localhost" + css + "?v=2#top", css, "text/css"},
      {"PercentEscapeDecoded", "lumenpage://localhost" + view_escaped, view, "text/javascript"},
      {"MissingScriptGivesIndex", "lumenpage://localhost/assets/missing-1234.js", "/index.html",
       "text/html"},
      {"PngBySignature", "lumenpage://localhost" + embedded("/assets/", ".png"),
       embedded("/assets/", ".png"), "image/png"},
  };
}

// The last argument turns each case's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Requests, AssetRequestTest, testing::ValuesIn(request_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AssetRequest, HtmlPolicyHasTwelveDirectivesAndEveryScriptHashAfterSelf) {
  const std::string policy = header(answer("lumenpage://localhost/"), "Content-Security-Policy");
  std::vector<std::string> directives;
  std::istringstream parts(policy);
  // Splitting on ';' leaves the following space at the front of every directive but the first,
  // which the comparisons below add back.
  for (std::string part; std::getline(parts, part, ';');) directives.push_back(part);
  ASSERT_EQ(directives.size(), 12u);

  std::vector<std::string> expected_hashes;
  for (const auto& file : context().assets.files)
    if (file.path.ends_with(".js")) expected_hashes.push_back(sha256_source(read_dist(file.path)));
  ASSERT_FALSE(expected_hashes.empty());
  EXPECT_EQ(context().assets.script_hashes, expected_hashes);

  std::string script_src = "script-src 'self'";
  for (const auto& hash : expected_hashes) {
    // 8 characters for "'sha256-", 44 of base64 and a closing quote make 53.
    EXPECT_EQ(hash.size(), 53u);
    script_src += " " + hash;
  }
  // script-src must list 'self' and then every script hash; the leading space means it is not the
  // first directive.
  EXPECT_NE(std::find(directives.begin(), directives.end(), " " + script_src), directives.end())
      << policy;
  const std::vector<CspDirective>& config = context().security.csp;
  // Each other directive must sit at the same index as in the configuration, with its sources
  // joined by single spaces.
  for (std::size_t i = 0; i < config.size(); ++i) {
    if (config[i].name == "script-src") continue;
    std::string text = (i == 0 ? "" : " ") + config[i].name;
    for (const auto& source : config[i].sources) text += " " + source;
    EXPECT_EQ(directives[i], text);
  }
}

TEST(EmbeddedAssets, HoldEveryFileOfDistAndOneInlineEntryForTheIndex) {
  std::vector<std::string> on_disk;
  const std::filesystem::path dist(LUMENPAGE_DIST_DIR);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist))
    if (entry.is_regular_file())
      on_disk.push_back("/" + std::filesystem::relative(entry.path(), dist).generic_string());
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> embedded_paths;
  for (const auto& file : context().assets.files) embedded_paths.emplace_back(file.path);
  // The disk list is sorted, so equality also requires the embedded paths to be in sorted order.
  EXPECT_EQ(embedded_paths, on_disk);
  ASSERT_EQ(context().assets.inline_hashes.size(), 1u);
  // The single inline-hash entry belongs to /index.html and holds no hashes.
  EXPECT_TRUE(context().assets.inline_hashes.at("/index.html").empty());
}

TEST(EmbeddedAssets, CorruptStreamDecompressesToNothing) {
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0x00, 0x12};
  // Bytes that are not a valid compressed stream must give no value at all, not a partial body.
  EXPECT_FALSE(decompress_file(EmbeddedFile{"/x.js", garbage}).has_value());
}

struct PathCase {
  const char* name;
  const char* url_path;
  const char* normalized;
};

class NormalizePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(NormalizePathTest, Normalizes) {
  EXPECT_EQ(normalize_request_path(GetParam().url_path), GetParam().normalized);
}

// "/a//" keeps one trailing slash, a '/' inside the query is cut with it, and an incomplete escape
// such as "%2" is kept as written.
INSTANTIATE_TEST_SUITE_P(Paths, NormalizePathTest,
                         testing::Values(PathCase{"Empty", "", "index.html"},
                                         PathCase{"Slash", "/", "index.html"},
                                         PathCase{"OneTrailingSlashOnly", "/a//", "a/"},
                                         PathCase{"QueryAndFragmentCut", "/a.css?x=/y#z", "a.css"},
                                         PathCase{"EscapeDecoded", "/view%2Dx.js", "view-x.js"},
                                         PathCase{"BrokenEscapeKept", "/a%2", "a%2"},
                                         PathCase{"InvalidUtf8Replaced", "/a%FFb",
                                                  "a\xEF\xBF\xBD"
                                                  "b"},
                                         PathCase{"ValidUtf8Kept", "/%C3%A7", "\xC3\xA7"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TypeCase {
  const char* name;
  const char* path;
  std::string content;
  const char* type;
};

class ContentTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, SignatureFirstThenExtension) {
  EXPECT_EQ(content_type_for(GetParam().path, GetParam().content), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ContentTypeTest,
    testing::Values(TypeCase{"PngSignatureWins", "/a.js", std::string("\x89PNG\r\n\x1a\n..", 10),
                             "image/png"},
                    TypeCase{"Script", "/a.js", "export {}", "text/javascript"},
                    TypeCase{"Stylesheet", "/a.css", "a{}", "text/css"},
                    TypeCase{"Html", "/a.html", "<!doctype html>", "text/html"},
                    TypeCase{"OtherExtensionIsHtml", "/a.txt", "plain", "text/html"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpage::platform

namespace lumenpage::platform {
namespace {

TEST(PageFile, LoadsItsFilesFromAssetsAndCarriesTheConfiguredPolicy) {
  const std::string html = answer("lumenpage://localhost/").body;
  const std::string main_script = embedded("/assets/index-", ".js");
  const std::string preload = embedded("/assets/preload-helper-", ".js");
  const std::string stylesheet = embedded("/assets/index-", ".css");
  // Each reference must appear with exactly these attributes and the hashed file name that was
  // embedded.
  EXPECT_NE(html.find("<script type=\"module\" crossorigin src=\"" + main_script + "\"></script>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<link rel=\"modulepreload\" crossorigin href=\"" + preload + "\">"),
            std::string::npos);
  EXPECT_NE(html.find("<link rel=\"stylesheet\" crossorigin href=\"" + stylesheet + "\">"),
            std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(html.find("<html lang=\"pt-BR\">"), std::string::npos);

  std::string policy;
  for (const auto& directive : context().security.csp) {
    // Rebuilds the policy as "name sources; name sources" in configuration order, the form the
    // page's meta content attribute must hold.
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    for (const auto& source : directive.sources) policy += " " + source;
  }
  EXPECT_NE(html.find("content=\"" + policy + "\""), std::string::npos) << policy;
}

}  // namespace
}  // namespace lumenpage::platform
