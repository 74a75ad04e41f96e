/*
 * Picks one readable message out of an error reply by trying known members in a fixed order, and
 * copies it out so that the result does not depend on the reply's lifetime.
 */
#include "net/api_error_message.hpp"

#include "model/json_members.hpp"

namespace tessary::net {

namespace {

// The first string that an "errors" member gives: itself, or an array's first string.
std::optional<std::string_view> first_string_of(const json::Value& member) {
  if (const auto s = member.string_if()) return s;
  if (const json::Array* items = member.array_if()) {
    for (const json::Value& item : *items) {
      // Items that are not strings are skipped: [1, "a"] gives "a".
      if (const auto s = item.string_if()) return s;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string api_error_message(const json::Value& reply, std::string_view fallback) {
  // A "detail" object without a string "message" does not end the search; the keys below are still
  // tried.
  if (const json::Value* detail = reply.get("detail"); detail != nullptr && detail->is_object()) {
    if (const auto message = json::string_member(*detail, "message")) return std::string(*message);
  }
  // The order of this list is the precedence.
  for (std::string_view key : {"detail", "message", "error"}) {
    if (const auto text = json::string_member(reply, key)) return std::string(*text);
  }
  if (const json::Value* errors = reply.get("errors"); errors != nullptr) {
    if (const json::Object* members = errors->object_if()) {
      for (const auto& [key, member] : *members) {
        if (const auto text = first_string_of(member)) return std::string(*text);
      }
    }
  }
  return std::string(fallback);
}

}  // namespace tessary::net
