#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "model/json_value.hpp"

namespace tessary::model::json {

struct Number;

// How a found value is named in the reader's failure texts:
// "null", "boolean `true`", "integer `42`", "floating point `2.5`",
// "string \"5\"", "sequence", "map".
std::string describe(const Value& v);
std::string describe(const Number& n);
std::string describe_string(std::string_view s);
// The text between double quotes with '"', '\\' and control characters escaped
// by a backslash ("\n", "\u{1b}"); every printable character unchanged.
std::string debug_quoted(std::string_view s);
// An optional text as log lines show it: None, or Some("...") with debug_quoted.
std::string debug_optional(const std::optional<std::string>& text);
// debug_quoted(s) and debug_optional(text) appended to `out`.
void append_debug_quoted(std::string& out, std::string_view s);
void append_debug_optional(std::string& out, const std::optional<std::string>& text);

// An optional text that a format writes as debug_optional writes it.
struct DebugOptional {
  const std::optional<std::string>& text;
};
std::string describe_uint(std::uint64_t u);
std::string describe_int(std::int64_t i);
std::string describe_double(double d);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

}  // namespace tessary::model::json

template <>
struct fmt::formatter<tessary::model::json::DebugOptional> {
  constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
  format_context::iterator format(const tessary::model::json::DebugOptional& value, format_context& ctx) const;
};
