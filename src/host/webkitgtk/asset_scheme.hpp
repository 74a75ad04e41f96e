#pragma once

#include <webkit2/webkit2.h>

#include "host/embedded_assets.hpp"

namespace tessary::host {

// Serves the app origin from the asset table (serve_asset) in every web view
// of the context, the scheme registered as secure and CORS-enabled. The table
// must outlive the context.
void register_app_scheme(WebKitWebContext* context, const EmbeddedAssetTable& assets);

}  // namespace tessary::host
