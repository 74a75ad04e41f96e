#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace tessary::host {

// The page's files as the program carries them. Each key is the file's path
// from the root of the app origin ("/index.html", "/assets/index-….js") and
// maps to one complete Brotli stream of the file; lookups match keys byte for
// byte. The streams live in static storage, so the table only views them.
struct EmbeddedAssetTable {
  std::map<std::string, std::string_view, std::less<>> assets;

  // The plain bytes of one asset; nothing when the key is absent or its stream
  // does not decompress. Decompresses on every call.
  std::optional<std::string> get(std::string_view key) const;
  // Every asset whose stream decompresses, by key, with its plain bytes.
  std::vector<std::pair<std::string, std::string>> entries() const;
};

// The table built from the page at build time (the generated source of the
// tessary_assets library).
EmbeddedAssetTable embedded_asset_table();

// The answer to one request of a window's web view.
struct ServedAsset {
  std::string body;
  std::string content_type;
  // Always the requesting window's origin.
  std::string access_control_allow_origin;
};

// Answers a request for `url` from the asset table: query and fragment are
// ignored, the path is percent-decoded and normalised into a key, and a miss
// falls back to the path with ".html", the path with "/index.html" and last
// the entry page. Fails with "asset not found: {path}" only when even the
// entry page is missing.
Result<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view url, std::string_view window_origin);

}  // namespace tessary::host
