#pragma once

#include <curl/curl.h>

#include "base/error.hpp"

namespace tessary::net {

// The libcurl functions this program calls, each named as in libcurl without
// its "curl_" prefix.
#define TESSARY_CURL_FUNCTIONS(X)                                                                                  \
  X(global_init)                                                                                                   \
  X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_cleanup) X(easy_strerror)                                     \
  X(multi_init) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_info_read)       \
  X(multi_setopt) X(multi_cleanup) X(multi_strerror)                                                               \
  X(share_init) X(share_setopt) X(share_cleanup) X(share_strerror)                                                 \
  X(slist_append) X(slist_free_all)                                                                                \
  X(url) X(url_set) X(url_get) X(url_cleanup) X(url_strerror) X(free)

struct CurlLibrary {
#define TESSARY_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  TESSARY_CURL_FUNCTIONS(TESSARY_CURL_MEMBER)
#undef TESSARY_CURL_MEMBER
};

// libcurl, set up (curl_global_init) by the first call from any thread; every
// later call returns the same table, or the same error. Where the build does
// not link libcurl into the program (Linux), the first call also opens the
// library: with the thirty libraries it brings along, loading it at the
// program's start took longer than all the rest of a start, and a run that
// sends nothing has no need of it.
Result<const CurlLibrary*> curl_library();

// The table once curl_library() has succeeded: for code that holds a handle
// libcurl made, which proves it.
const CurlLibrary& loaded_curl_library();

}  // namespace tessary::net
