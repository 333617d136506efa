#include "platform/gtk/bridge_scheme.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/core/asset_request.h"
#include "platform/core/page_guard.h"
#include "platform/gtk/body_reader.h"
#include "platform/gtk/web_process_watch.h"
#include "platform/services/command_arguments.h"

namespace lumenpage::platform {
namespace {

// The answer's bytes, handed to GLib without a copy: the GBytes owns the moved string.
GBytes* take_bytes(std::string&& text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
}

void finish(WebKitURISchemeRequest* request, CommandResponse answer) {
  const auto length = static_cast<gint64>(answer.body.size());
  page_is_sent(answer.body.size());
  GBytes* body = take_bytes(std::move(answer.body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, answer.status,
                                        soup_status_get_phrase(answer.status));
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // the headers set here replace the response's own, the content type among them
  if (!answer.content_type.empty()) {
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  }
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin.data());
  if (answer.status == 204) {
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                                "Content-Type, Lumenpage-Path, Lumenpage-Options, Lumenpage-Key");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// The page's word to the web-process watch that it starts laying out a section of {"bytes": n}
// bytes of markup, or that it is done ({"bytes": 0}). Answered at once, before any command.
constexpr std::string_view kLayoutNotice = "watch|section_layout";

CommandResponse take_layout_notice(const std::string& body) {
  // Checked by the strict reader first, as every body is.
  const auto parsed = parse_bounded(body);
  const nlohmann::json notice = parsed ? parsed.value() : nlohmann::json();
  const auto bytes = notice.is_object() ? notice.find("bytes") : notice.end();
  if (!notice.is_object() || bytes == notice.end() || !bytes->is_number_unsigned()) {
    return error_response("the notice names no byte count");
  }
  page_lays_out(bytes->get<std::size_t>());
  return json_response("null");
}

// "ipc://localhost/plugin%3Asql%7Cselect" -> "plugin:sql|select"
std::string command_name_of(const char* uri) {
  std::string_view path = url_path_of(uri ? uri : "");
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos)
    path = path.substr(0, cut);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return percent_decode_lossy(path);
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

}  // namespace

void BridgeScheme::handle(WebKitURISchemeRequest* request) {
  const std::string name = command_name_of(webkit_uri_scheme_request_get_uri(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string verb = method ? method : "GET";
  if (verb == "OPTIONS") {
    finish(request, CommandResponse{204, "text/plain", ""});
    return;
  }
  // Only the page of the main window, from its own origin and its top-level document (which
  // alone holds the key), may send commands.
  if (main_view_ == nullptr || webkit_uri_scheme_request_get_web_view(request) != main_view_ ||
      header(request, "Origin") != kPageOrigin ||
      !keys_equal(page_key_, header(request, kBridgeKeyHeader.data()))) {
    finish(request, error_response("Command " + name + " not allowed by ACL"));
    return;
  }
  if (verb != "POST") {
    auto answer = error_response("Command " + name + " must be sent with POST");
    answer.status = 405;
    finish(request, answer);
    return;
  }
  // The page sends a book as a raw body and everything else as JSON.
  const bool raw = header(request, "Content-Type").rfind("application/octet-stream", 0) == 0;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    dispatch(request, name, raw, "");
    return;
  }
  auto* pending = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  read_body(body, raw ? kMaxRawBody : kMaxJsonBody,
            [this, pending, name, raw](Result<std::string> bytes) {
              if (bytes) {
                dispatch(pending, name, raw, std::move(bytes.value()));
              } else {
                auto answer = error_response(bytes.error());
                answer.status = 413;
                finish(pending, std::move(answer));
              }
              g_object_unref(pending);
            });
  g_object_unref(body);
}

void BridgeScheme::dispatch(WebKitURISchemeRequest* request, const std::string& name, bool raw,
                            std::string body) {
  if (name == kLayoutNotice) {
    finish(request, take_layout_notice(body));
    return;
  }
  CommandRequest command;
  command.name = name;
  command.body = std::move(body);
  command.raw_body = raw;
  command.window_label = "main";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* header_name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &header_name, &value)) {
      std::string key = header_name;
      std::transform(key.begin(), key.end(), key.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      command.headers[key] = value;
    }
  }

  // The responder may outlive this call (services answer later); it keeps the request alive.
  // route_command lets only its first answer through.
  auto pending =
      std::shared_ptr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                              [](WebKitURISchemeRequest* r) { g_object_unref(r); });
  route_command(routes_, command, [pending](CommandResponse response) {
    finish(pending.get(), std::move(response));
  });
}

}  // namespace lumenpage::platform
