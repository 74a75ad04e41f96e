#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_value.hpp"

namespace tessary::model::json {

// Appends a JSON string: only '"', '\\' and control characters are escaped.
void write_escaped_string(std::string& out, std::string_view text);

// Appends a finite double with the fewest digits that read back to the same
// value: plain notation for zero and magnitudes in [1e-5, 1e16) (a whole value
// keeps ".0"), exponent notation otherwise. Non-finite values become null.
void write_double(std::string& out, double value);
std::string format_double(double value);

// Streaming writer for the compact and the pretty (two-space) forms.
class Writer {
 public:
  Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  void null_value();
  void bool_value(bool b);
  void uint_value(std::uint64_t u);
  void int_value(std::int64_t i);
  void double_value(double d);
  void string_value(std::string_view s);
  void value(const Value& v);

  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();

 private:
  struct Frame {
    bool object;
    std::size_t count;
  };
  void before_value();
  void newline_indent(std::size_t depth);

  std::string& out_;
  bool pretty_;
  std::vector<Frame> frames_;
};

std::string to_compact(const Value& v);
std::string to_pretty(const Value& v);

}  // namespace tessary::model::json
