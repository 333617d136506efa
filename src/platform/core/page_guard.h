// What the main window's web view may load, and the per-run key that tells the page's own
// top-level document from any frame inside it. Pure rules; the GTK glue is view_policy.
#pragma once

#include <string>
#include <string_view>

namespace lumenpage::platform {

// The page's own documents: lumenpage://localhost/ and any path below it.
bool is_page_uri(std::string_view uri);

// What a frame inside the page may hold: the page's own blob: documents (book sections) and
// about:blank. Nothing else, not data:, about:srcdoc or the page itself; a data: image or font
// is a resource of a document, not a navigation, and is not decided here.
bool frame_may_hold(std::string_view uri);

// Where a navigation may go in whichever frame it happens (the engine's navigation decision
// does not say which): the page, what a frame may hold, and data: documents, which
// document_may_show then refuses in every frame. Refused here, a data: load that the view itself
// was asked for (a driver's "go to") would wait for good: the engine reports no failed load then.
bool navigation_may_go_to(std::string_view uri);

// Whether a document may be shown once its answer arrives, when it is known which frame it is
// for: the top frame shows only the page, any other frame only what frame_may_hold admits.
bool document_may_show(bool top_frame, std::string_view uri);

// 32 random bytes as 64 lower-case hexadecimal digits; empty when no random bytes were had.
std::string make_bridge_key();

// Script run at the start of the page's top-level document only: it leaves the key where the
// page's bridge module takes it (and deletes it) before any other script of the page runs.
std::string bridge_key_script(std::string_view key);

// Compares in time independent of where the texts differ.
bool keys_equal(std::string_view expected, std::string_view given);

inline constexpr std::string_view kBridgeKeyHeader = "Lumenpage-Key";

}  // namespace lumenpage::platform
