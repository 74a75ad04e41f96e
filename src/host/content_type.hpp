#pragma once

#include <string_view>

namespace tessary::host {

// The content type of a served file: what its bytes reveal when they name a
// type of their own (images, fonts, WebAssembly), else what the text after the
// last "." of the requested path says (the whole path when it has no ".").
// A path ending in ".svg" always goes by its extension.
std::string_view content_type_for(std::string_view path, std::string_view bytes);

}  // namespace tessary::host
