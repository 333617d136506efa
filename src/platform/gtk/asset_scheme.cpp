#include "platform/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "platform/core/asset_request.h"

namespace lumenpage::platform {
namespace {

// Holds its own copy of the (small) tables: a request still being answered when the window
// closes must not reach into the context that the application is tearing down. The file
// bytes themselves are static.
struct AssetJob {
  EmbeddedAssetSet assets;
  std::vector<CspDirective> policy;
  WebKitURISchemeRequest* request = nullptr;  // owned reference
  std::string uri;
  AssetAnswer answer;
};

void free_job(gpointer data) {
  auto* job = static_cast<AssetJob*>(data);
  g_object_unref(job->request);
  delete job;
}

void answer_off_main_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<AssetJob*>(data);
  job->answer = answer_asset_request(job->assets, job->policy, url_path_of(job->uri));
  g_task_return_boolean(task, TRUE);
}

void finish_on_main_loop(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
  AssetAnswer& answer = job->answer;
  // The bytes move into the GBytes: no copy of the answer.
  auto* owned = new std::string(std::move(answer.body));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, answer.status,
                                        answer.status == 200 ? "OK" : "Internal Server Error");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(job->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void AssetScheme::handle(WebKitURISchemeRequest* request) const {
  auto* job = new AssetJob{assets_,
                           policy_,
                           WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                           webkit_uri_scheme_request_get_uri(request),
                           {}};
  GTask* task = g_task_new(nullptr, nullptr, finish_on_main_loop, nullptr);
  g_task_set_task_data(task, job, free_job);
  g_task_run_in_thread(task, answer_off_main_thread);
  g_object_unref(task);
}

}  // namespace lumenpage::platform
