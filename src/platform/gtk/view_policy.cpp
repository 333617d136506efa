#include "platform/gtk/view_policy.h"

#include "platform/core/page_guard.h"

namespace lumenpage::platform {
namespace {

// A missing request or URI becomes "", so the checks below always get a string.
const char* request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Any decision type not named below stays refused.
  bool allowed = false;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      // A link, a form's submission or a refresh, in the top frame or in any other.
      allowed = navigation_may_go_to(request_uri(webkit_navigation_action_get_request(action)));
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      allowed = false;
      break;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
      // Asked only for a frame's document, never for its images or fonts; here it is known
      // which frame. A type the view cannot show would become a download.
      allowed = webkit_response_policy_decision_is_mime_type_supported(response) &&
                document_may_show(
                    webkit_response_policy_decision_is_main_frame_main_resource(response), uri);
      break;
    }
    default:
      allowed = false;
  }
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    // Only the kind of refusal is logged, never the address.
    g_message("refused to load %s", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                        ? "a new window"
                                        : "a document outside the page");
    webkit_policy_decision_ignore(decision);
  }
  // TRUE tells WebKit the decision was made here, so its default handling does not run.
  return TRUE;
}

// Returning no widget means WebKit opens no window for window.open or links aimed at a new one.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

}  // namespace

void guard_web_view(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

void add_top_frame_script(WebKitWebView* view, const std::string& source) {
  // The allow list is null-terminated; the script runs on no document outside the page's origin.
  static const char* const kPageOnly[] = {"lumenpage://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPageOnly, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  // The content manager keeps its own reference, so this one can be dropped.
  webkit_user_script_unref(script);
}

void refuse_downloads(WebKitWebContext* web_context) {
  g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace lumenpage::platform
