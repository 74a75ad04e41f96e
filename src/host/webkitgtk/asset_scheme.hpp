#pragma once

#include <webkit2/webkit2.h>

#include "app/task_pool.hpp"
#include "host/embedded_assets.hpp"

namespace tessary::host {

// Serves the app origin from the asset table (serve_asset) in every web view
// of the context, the scheme registered as secure and CORS-enabled. The table
// must outlive the context. The answers to the origin's own addresses (the
// root and each file of the table) are made ahead by a task of `pool`, so
// that the page's first load does not wait for its files to be decompressed
// on the main loop; an address whose answer is not ready yet is answered
// from the table as it comes, with the same answer.
void register_app_scheme(WebKitWebContext* context, const EmbeddedAssetTable& assets, app::TaskPool& pool);

}  // namespace tessary::host
