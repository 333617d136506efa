// What the main window's web view may load, and the per-run key that tells the page's own
// top-level document from any frame inside it. Pure rules; the GTK glue is view_policy.
#pragma once

#include <string>
#include <string_view>

namespace lumenpage::platform {

// The page's own documents: lumenpage://localhost/ and any path below it.
bool is_page_uri(std::string_view uri);

// What a frame of the page may be navigated to: the page itself, the page's blob: documents
// (book sections), data: documents (the policy's frame-src admits them) and about:blank or
// about:srcdoc. The top frame is held to is_page_uri when its answer arrives.
bool frame_may_navigate(std::string_view uri);

// 32 random bytes as 64 lower-case hexadecimal digits; empty when no random bytes were had.
std::string make_bridge_key();

// Script run at the start of the page's top-level document only: it leaves the key where the
// page's bridge module takes it (and deletes it) before any other script of the page runs.
std::string bridge_key_script(std::string_view key);

// Compares in time independent of where the texts differ.
bool keys_equal(std::string_view expected, std::string_view given);

inline constexpr std::string_view kBridgeKeyHeader = "Lumenpage-Key";

}  // namespace lumenpage::platform
