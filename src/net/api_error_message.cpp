#include "net/api_error_message.hpp"

#include "model/json_members.hpp"

namespace tessary::net {

namespace {

// The first string that an "errors" member gives: itself, or an array's first string.
const std::string* first_string_of(const json::Value& member) {
  if (const std::string* s = member.string_if()) return s;
  if (const json::Array* items = member.array_if()) {
    for (const json::Value& item : *items) {
      if (const std::string* s = item.string_if()) return s;
    }
  }
  return nullptr;
}

}  // namespace

std::string api_error_message(const json::Value& reply, std::string_view fallback) {
  if (const json::Value* detail = reply.get("detail"); detail != nullptr && detail->is_object()) {
    if (const std::string* message = json::string_member(*detail, "message")) return *message;
  }
  for (std::string_view key : {"detail", "message", "error"}) {
    if (const std::string* text = json::string_member(reply, key)) return *text;
  }
  if (const json::Value* errors = reply.get("errors"); errors != nullptr) {
    if (const json::Object* members = errors->object_if()) {
      for (const auto& [key, member] : *members) {
        if (const std::string* text = first_string_of(member)) return *text;
      }
    }
  }
  return std::string(fallback);
}

}  // namespace tessary::net
