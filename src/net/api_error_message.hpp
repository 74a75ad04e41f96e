#pragma once

#include <string>
#include <string_view>

#include "model/json_value.hpp"

namespace tessary::net {

// The readable message of a web API's error reply, by the first rule that
// applies: the string "message" of an object "detail"; a string "detail"; a
// string "message"; a string "error"; in an object "errors", in byte order of
// its keys, the first member that is a string or an array holding a string
// (its first string). Else the fallback. A member of another kind counts as
// missing. Sign-in, registration and the game launch's own sign-in use it.
std::string api_error_message(const json::Value& reply, std::string_view fallback);

}  // namespace tessary::net
