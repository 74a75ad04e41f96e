/*
 * Fills a table of libcurl functions, either from the linked library or by opening it at run time,
 * and initialises libcurl once. curl_library makes the table on demand through `loaded`, and
 * loaded_curl_library reads it afterwards.
 */
#include "net/curl_library.hpp"

#include <fmt/core.h>

#include "base/made_once.hpp"

#if !TESSARY_CURL_LINKED
#include "platform/shared_library.hpp"
#endif

namespace tessary::net {

namespace {

Result<CurlLibrary> resolve() {
  CurlLibrary library;
#if TESSARY_CURL_LINKED
#define TESSARY_CURL_BIND(name) library.name = &::curl_##name;
  TESSARY_CURL_FUNCTIONS(TESSARY_CURL_BIND)
#undef TESSARY_CURL_BIND
#else
  const platform::SharedLibrary opened = TRY(platform::SharedLibrary::open(TESSARY_CURL_LIBRARY_NAME));
// A missing symbol ends resolve with an error, so a table with gaps is never returned.
#define TESSARY_CURL_BIND(name) \
  library.name = reinterpret_cast<decltype(library.name)>(TRY(opened.symbol("curl_" #name)));
  TESSARY_CURL_FUNCTIONS(TESSARY_CURL_BIND)
#undef TESSARY_CURL_BIND
#endif
  if (const CURLcode code = library.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return fail(fmt::format("failed to initialise libcurl: {}", library.easy_strerror(code)));
  }
  return library;
}

base::MadeOnce<CurlLibrary>& loaded() {
  static base::MadeOnce<CurlLibrary> state("libcurl was not set up");
  return state;
}

}  // namespace

Result<const CurlLibrary*> curl_library() { return loaded().get(resolve); }

// if_made() is dereferenced untested, so curl_library() must have succeeded before this call.
const CurlLibrary& loaded_curl_library() { return *loaded().if_made(); }

}  // namespace tessary::net
