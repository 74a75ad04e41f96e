#include "host/embedded_assets.hpp"

#include <brotli/decode.h>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "base/utf8_lossy.hpp"
#include "host/app_origin.hpp"
#include "host/content_type.hpp"

namespace tessary::host {

namespace {

// Decompresses one whole Brotli stream into a buffer that starts at the
// stream's size and grows. A corrupt or truncated stream, or bytes after the
// end of the stream, give nothing.
std::optional<std::string> brotli_decompress(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out(std::max<std::size_t>(stream.size(), 64), '\0');
  std::size_t written = 0;
  auto available_in = stream.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  while (true) {
    std::size_t available_out = out.size() - written;
    auto next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    const auto result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      default:
        return std::nullopt;
    }
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The request's path below the app origin, decoded, without its leading "/":
// "index.html" for the root and for any address outside the origin.
std::string request_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path;
  if (url.starts_with(kAppOrigin)) {
    const auto rest = url.substr(kAppOrigin.size());
    if (rest.empty() || rest.front() == '/') path = rest;
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = base::utf8_lossy(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

// The table key of a path: "/" and "\" separate segments, empty and "."
// segments drop out, ".." stays a segment of its own.
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find_first_of("/\\", start), path.size());
    const auto segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
  const auto found = assets.find(key);
  if (found == assets.end()) return std::nullopt;
  return brotli_decompress(found->second);
}

std::vector<std::pair<std::string, std::string>> EmbeddedAssetTable::entries() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, stream] : assets) {
    if (auto plain = brotli_decompress(stream)) out.emplace_back(key, std::move(*plain));
  }
  return out;
}

Result<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view url, std::string_view window_origin) {
  const std::string path = request_path(url);
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    if (auto body = table.get(asset_key(candidate))) {
      const auto type = content_type_for(path, *body);
      return ServedAsset{std::move(*body), std::string(type), std::string(window_origin)};
    }
  }
  return fail(fmt::format("asset not found: {}", path));
}

}  // namespace tessary::host
