// Every URL scheme of the page, registered in one place.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/bridge_scheme.h"

namespace lumenpage::platform {

// "lumenpage" serves the page, "ipc" carries its commands; both secure and CORS-enabled, so the
// page's fetch to ipc://localhost is neither mixed content nor blocked. Call before any web view.
void register_page_schemes(WebKitWebContext* web_context, AssetScheme& assets,
                           BridgeScheme& bridge);

}  // namespace lumenpage::platform
