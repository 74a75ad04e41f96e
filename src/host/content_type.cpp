/*
 * Picks the content type of a served file in two steps: first by the signature at the start of its
 * bytes, then by a table of extensions. The signature wins, so a PNG requested as "logo.txt" is
 * still served as image/png.
 */
#include "host/content_type.hpp"

#include <array>
#include <optional>
#include <utility>

namespace tessary::host {

namespace {

std::optional<std::string_view> sniffed_type(std::string_view bytes) {
  // The WebAssembly entry needs its explicit length: read as a plain C string it would end at its
  // leading NUL, and the resulting empty prefix would match every file.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMagic{{
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {std::string_view("\0asm", 4), "application/wasm"},
  }};
  for (const auto& [magic, type] : kMagic) {
    if (bytes.starts_with(magic)) return type;
  }
  // RIFF also wraps other formats, so the four bytes after its size field, at offset 8, must match
  // too.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::string_view type_of_extension(std::string_view extension) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::string_view path, std::string_view bytes) {
  if (!path.ends_with(".svg")) {
    if (auto sniffed = sniffed_type(bytes)) return *sniffed;
  }
  const auto dot = path.rfind('.');
  // "assets/app.js" gives "js"; "a.b/c" gives "b/c", which is in no table row and so becomes
  // text/html. Case counts: "CSS" is unknown as well.
  return type_of_extension(dot == std::string_view::npos ? path : path.substr(dot + 1));
}

}  // namespace tessary::host
