/*
 * Turns JSON values into text by appending to a string, so what the string already holds is kept.
 * Scalars are written at once, while an open array or object keeps a frame with its kind and the
 * number of entries so far; that count decides the commas and, in the pretty form, the line
 * breaks. Inside an object each value has to follow its own key call, because the key writes the
 * separator for the pair. Each begin call needs the matching end call.
 */
#include "model/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/byte_scan.hpp"

namespace tessary::model::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void write_escaped_string(std::string& out, std::string_view text) {
  using namespace base::byte_scan;
  // Plain runs go out whole; only a quote, a backslash or a control byte is
  // looked at on its own.
  const auto marks = [](std::uint64_t w) { return bytes_below(w, 0x20) | bytes_equal(w, '"') | bytes_equal(w, '\\'); };
  // The single-byte form of `marks`; the two have to pick the same bytes. The unsigned type
  // matters: UTF-8 bytes from 0x80 up would be negative as signed chars and pass for control
  // bytes.
  const auto is_stop = [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; };
  out.push_back('"');
  std::size_t run = 0;
  // `run` is the first byte not yet copied. For the text a"b the stop is i = 1: a goes out, `run`
  // becomes 2, the escaped quote follows, and b is left for the append after the loop.
  for (std::size_t i = find_stop(text, 0, marks, is_stop); i < text.size(); i = find_stop(text, run, marks, is_stop)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void write_double(std::string& out, double value) {
  // JSON has no spelling for NaN or the infinities. They leave here because the code below relies
  // on finding an 'e' in the digits.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Negative zero also compares equal to 0.0, so only the sign bit tells the two apart.
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)XX
  char buf[40];
  // The longest shortest-form double takes 24 characters, so the buffer cannot run out and the
  // error code needs no check.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  const std::size_t e_at = sci.find('e');
  char digits_buf[24];
  int n = 0;
  // Keeps the significant digits alone, at most 17 for a double: 1.2345e+03 gives 12345.
  for (std::size_t i = pos; i < e_at; ++i) {
    if (sci[i] != '.') digits_buf[n++] = sci[i];
  }
  const std::string_view digits(digits_buf, static_cast<std::size_t>(n));
  int exp10 = 0;
  // from_chars accepts a minus but not a plus, so a plus is stepped over.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  const int kk = exp10 + 1;  // the decimal point stands after kk digits
  if (kk > 0 && kk <= 16) {
    // Whole number: 100.0 has the digit 1 and kk = 3, so two zeros are added, giving 100.0. The
    // ".0" keeps it from reading back as an integer. With more digits than kk the point falls
    // among them: 12345 with kk = 4 gives 1234.5.
    if (n <= kk) {
      out += digits;
      out.append(static_cast<std::size_t>(kk - n), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(kk));
      out.push_back('.');
      out += digits.substr(static_cast<std::size_t>(kk));
    }
  } else if (kk > -5 && kk <= 0) {
    // Here -kk zeros stand between the point and the digits: 1.2e-04 has kk = -3 and gives
    // 0.00012.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    // The exponent is written anew from kk - 1, without the plus sign or padding zero of to_chars:
    // 1e+16 becomes 1e16.
    out.push_back('e');
    char exp_buf[8];
    auto res_exp = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, kk - 1);
    out.append(exp_buf, res_exp.ptr);
  }
}

std::string format_double(double value) {
  std::string out;
  write_double(out, value);
  return out;
}

void Writer::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

// Has to run before any text of a value, and before a container pushes its own frame, so that the
// value is counted in its parent. With no frame open it is a top-level value and gets no
// separator.
void Writer::before_value() {
  if (frames_.empty()) return;
  Frame& top = frames_.back();
  if (top.object) return;  // key() wrote the separator
  if (top.count > 0) out_.push_back(',');
  if (pretty_) newline_indent(frames_.size());
  ++top.count;
}

void Writer::null_value() {
  before_value();
  out_ += "null";
}

void Writer::bool_value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::uint_value(std::uint64_t u) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, res.ptr);
}

void Writer::int_value(std::int64_t i) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, res.ptr);
}

void Writer::double_value(double d) {
  before_value();
  write_double(out_, d);
}

void Writer::string_value(std::string_view s) {
  before_value();
  write_escaped_string(out_, s);
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  frames_.push_back(Frame{true, 0});
}

// Needs an open object, as it reads the last frame without a check. The count rises here rather
// than in before_value(), so a pair counts once.
void Writer::key(std::string_view k) {
  Frame& top = frames_.back();
  if (top.count > 0) out_.push_back(',');
  if (pretty_) newline_indent(frames_.size());
  ++top.count;
  write_escaped_string(out_, k);
  out_ += pretty_ ? ": " : ":";
}

void Writer::end_object() {
  const bool any = frames_.back().count > 0;
  frames_.pop_back();
  // The frame is already gone, so the closing brace lines up with the line that opened it. An
  // empty object stays {} in the pretty form too.
  if (pretty_ && any) newline_indent(frames_.size());
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  frames_.push_back(Frame{false, 0});
}

void Writer::end_array() {
  const bool any = frames_.back().count > 0;
  frames_.pop_back();
  if (pretty_ && any) newline_indent(frames_.size());
  out_.push_back(']');
}

// Walks the tree depth first through the same calls a streaming caller uses. Each `_if` result can
// be dereferenced because the case has already matched its kind.
void Writer::value(const Value& v) {
  switch (v.type()) {
    case Value::Type::kNull:
      null_value();
      break;
    case Value::Type::kBool:
      bool_value(*v.bool_if());
      break;
    case Value::Type::kUInt:
      uint_value(*v.uint_if());
      break;
    case Value::Type::kInt:
      int_value(*v.int_if());
      break;
    case Value::Type::kDouble:
      double_value(*v.double_if());
      break;
    case Value::Type::kString:
      string_value(*v.string_if());
      break;
    case Value::Type::kArray:
      begin_array();
      for (const Value& item : *v.array_if()) value(item);
      end_array();
      break;
    case Value::Type::kObject:
      begin_object();
      for (const auto& [k, item] : *v.object_if()) {
        key(k);
        value(item);
      }
      end_object();
      break;
  }
}

std::string to_compact(const Value& v) {
  std::string out;
  Writer(out, false).value(v);
  return out;
}

std::string to_pretty(const Value& v) {
  std::string out;
  Writer(out, true).value(v);
  return out;
}

}  // namespace tessary::model::json
