// The main window's web view holds to the page: its top frame never leaves
// lumenpage://localhost/, no frame goes outside the page's documents, and no new window or
// download is ever made.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace lumenpage::platform {

void guard_web_view(WebKitWebView* view);

// Runs `source` at the start of every top-level document of the page, never in a frame.
void add_top_frame_script(WebKitWebView* view, const std::string& source);

// Cancels every download of the web context before it writes anything.
void refuse_downloads(WebKitWebContext* web_context);

}  // namespace lumenpage::platform
