#include "model/json_describe.hpp"

#include <fmt/core.h>

#include "base/text_escape.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace tessary::model::json {

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t run = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != '"' && s[i] != '\\') continue;
    base::append_escaping_controls(out, s.substr(run, i - run));
    if (i < s.size()) {
      out.push_back('\\');
      out.push_back(s[i]);
    }
    run = i + 1;
  }
  out.push_back('"');
  return out;
}

std::string debug_optional(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_quoted(*text) + ")" : "None";
}

std::string describe_string(std::string_view s) { return "string " + debug_quoted(s); }

std::string describe_uint(std::uint64_t u) { return fmt::format("integer `{}`", u); }
std::string describe_int(std::int64_t i) { return fmt::format("integer `{}`", i); }
std::string describe_double(double d) { return fmt::format("floating point `{}`", format_double(d)); }

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::Type::kNull: return "null";
    case Value::Type::kBool: return *v.bool_if() ? "boolean `true`" : "boolean `false`";
    case Value::Type::kUInt: return describe_uint(*v.uint_if());
    case Value::Type::kInt: return describe_int(*v.int_if());
    case Value::Type::kDouble: return describe_double(*v.double_if());
    case Value::Type::kString: return describe_string(*v.string_if());
    case Value::Type::kArray: return "sequence";
    case Value::Type::kObject: return "map";
  }
  return "value";
}

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::UInt: return describe_uint(n.u);
    case Number::Kind::Int: return describe_int(n.i);
    case Number::Kind::Double: return describe_double(n.d);
  }
  return "number";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

}  // namespace tessary::model::json
