#include "model/json_describe.hpp"

#include <fmt/format.h>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace tessary::model::json {

std::string debug_optional(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_quoted(*text) + ")" : "None";
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
          // The C1 control characters U+0080 to U+009F.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[++i]));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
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
