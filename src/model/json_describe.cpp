/*
 * Builds the wording of decode failures: one group of functions names the value that was found,
 * another puts that name and the expected kind into a sentence. It also quotes text for debug
 * output, either into a string or straight into a fmt output. The quoting functions share one
 * escaping helper, while the formatter at the end does the same work run by run and must give the
 * same text.
 */
#include "model/json_describe.hpp"

#include <fmt/core.h>

#include "base/text_escape.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace tessary::model::json {

void append_debug_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  base::append_escaping_controls_and_quotes(out, s);
  out.push_back('"');
}

std::string debug_quoted(std::string_view s) {
  std::string out;
  // Room for the text and its two quotes; escapes make the string grow beyond this.
  out.reserve(s.size() + 2);
  append_debug_quoted(out, s);
  return out;
}

void append_debug_optional(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    out += "None";
    return;
  }
  out += "Some(";
  append_debug_quoted(out, *text);
  out.push_back(')');
}

std::string debug_optional(const std::optional<std::string>& text) {
  std::string out;
  append_debug_optional(out, text);
  return out;
}

std::string describe_string(std::string_view s) { return "string " + debug_quoted(s); }

std::string describe_uint(std::uint64_t u) { return fmt::format("integer `{}`", u); }
std::string describe_int(std::int64_t i) { return fmt::format("integer `{}`", i); }
std::string describe_double(double d) { return fmt::format("floating point `{}`", format_double(d)); }

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::Type::kNull: return "null";
    // bool_if gives a pointer, which the type check in the switch makes fit to dereference here.
    case Value::Type::kBool: return *v.bool_if() ? "boolean `true`" : "boolean `false`";
    case Value::Type::kUInt: return describe_uint(*v.uint_if());
    case Value::Type::kInt: return describe_int(*v.int_if());
    case Value::Type::kDouble: return describe_double(*v.double_if());
    case Value::Type::kString: return describe_string(*v.string_if());
    case Value::Type::kArray: return "sequence";
    case Value::Type::kObject: return "map";
  }
  // Reached only by a type outside the cases above; the switch has no default.
  return "value";
}

// Names a number read from text exactly as the overload above names the same number held in a
// Value, so both forms fail with equal words.
std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::UInt: return describe_uint(n.u);
    case Number::Kind::Int: return describe_int(n.i);
    case Number::Kind::Double: return describe_double(n.d);
  }
  return "number";
}

// For input of the wrong kind, such as text where a boolean belongs.
std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

// For input of the right kind but out of range: 300 read as an 8-bit field gives "invalid value:
// integer `300`, expected u8".
std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

}  // namespace tessary::model::json

fmt::format_context::iterator fmt::formatter<tessary::model::json::DebugOptional>::format(
    const tessary::model::json::DebugOptional& value, format_context& ctx) const {
  if (!value.text) return fmt::format_to(ctx.out(), "None");
  // Plain runs, the common case, go to the output as they stand.
  const std::string_view text = *value.text;
  auto out = fmt::format_to(ctx.out(), "Some(\"");
  std::size_t run = 0;
  std::string escaped;
  // Each round writes the run up to the next quote or backslash, then that character behind a
  // backslash. For a"b the first round finds stop = 1, writes a and \", and sets run = 2; the
  // second finds no stop, writes b and ends.
  while (true) {
    const std::size_t stop = text.find_first_of("\"\\", run);
    const std::string_view plain = text.substr(run, stop == std::string_view::npos ? stop : stop - run);
    // Only a run with control characters goes through the buffer, which is cleared first because
    // it is reused between rounds.
    if (tessary::base::has_control_chars(plain)) {
      escaped.clear();
      tessary::base::append_escaping_controls(escaped, plain);
      out = fmt::format_to(out, "{}", escaped);
    } else {
      out = fmt::format_to(out, "{}", plain);
    }
    // The last run must be written before leaving, so this test stands after the output;
    // text[stop] below needs a real index.
    if (stop == std::string_view::npos) break;
    out = fmt::format_to(out, "\\{}", text[stop]);
    run = stop + 1;
  }
  return fmt::format_to(out, "\")");
}
