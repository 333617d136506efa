// The "lumenpage" scheme: answers the page from the embedded files.
#pragma once

#include <webkit2/webkit2.h>

#include <vector>

#include "platform/core/context.h"

namespace lumenpage::platform {

class AssetScheme {
 public:
  AssetScheme(const EmbeddedAssetSet& assets, const std::vector<CspDirective>& policy)
      : assets_(assets), policy_(policy) {}
  // Decompresses on a worker thread and finishes the request back on the main loop.
  void handle(WebKitURISchemeRequest* request) const;

 private:
  const EmbeddedAssetSet& assets_;
  const std::vector<CspDirective>& policy_;
};

}  // namespace lumenpage::platform
