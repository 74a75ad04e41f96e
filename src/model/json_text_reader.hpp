#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8_codepoint.hpp"
#include "model/json_error.hpp"
#include "model/json_value.hpp"

namespace tessary::model::json {

// A number as the reader classifies it: a non-negative integer that fits
// 64 bits is unsigned, a negative one that fits is signed, the rest is a double.
struct Number {
  enum class Kind { UInt, Int, Double } kind = Kind::UInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0.0;

  Value to_value() const;
};

// The byte-level reader of the text form. Every failure carries a position:
// "peek" failures point at the offending byte, the others at the last byte read.
// Arrays and objects nest at most 127 levels; values are parsed and skipped
// without recursion.
class TextReader {
 public:
  static constexpr int kMaxDepth = 128;

  explicit TextReader(std::string_view text) : data_(text) {}

  // --- bytes
  bool at_end() const { return index_ >= data_.size(); }
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(data_[index_]); }
  void eat() { ++index_; }
  int next() { return at_end() ? -1 : static_cast<unsigned char>(data_[index_++]); }
  // Skips space, tab, line feed and carriage return; returns the next byte or -1.
  int skip_whitespace();
  std::size_t offset() const { return index_; }

  // --- positions and failures
  Position position() const;
  Position peek_position() const;
  JsonError error(ErrorCode code) const;
  JsonError peek_error(ErrorCode code) const;
  // Gives a failure without a position the current one.
  JsonError fix_position(JsonError err) const;
  std::unexpected<JsonError> fail(ErrorCode code) const { return std::unexpected(error(code)); }
  std::unexpected<JsonError> peek_fail(ErrorCode code) const { return std::unexpected(peek_error(code)); }

  // --- nesting (every array or object read through this reader counts)
  bool enter_nesting() { return --remaining_depth_ > 0; }
  void leave_nesting() { ++remaining_depth_; }

  // --- tokens
  // The rest of a literal whose first byte has been eaten.
  JsonStatus parse_ident(std::string_view rest);
  // A string whose opening quote has been eaten; escapes decoded, UTF-8 checked.
  JsonStatus parse_string(std::string& out);
  // A number; `start` is the offset of its first byte and a leading '-' has been eaten.
  JsonResult<Number> parse_number(bool positive, std::size_t start);
  JsonStatus parse_object_colon();
  // Inside an array whose '[' has been eaten: whether another element follows
  // (the reader then stands at it) or the array ends (at its ']', not eaten).
  JsonResult<bool> next_element(bool& first);
  // Inside an object whose '{' has been eaten: reads the next key, or reports
  // the end (at its '}', not eaten). The ':' after the key is not read; a
  // null `key` skips the key instead of decoding it.
  JsonResult<bool> next_key(bool& first, std::string* key);
  // next_key with the key as a view: of the document when the key holds no
  // escape, else of `decoded`, where it is decoded.
  JsonResult<bool> next_key_view(bool& first, std::string* decoded, std::string_view& key);
  // After the elements or members of a container: its closing bracket.
  JsonStatus end_seq();
  JsonStatus end_map();
  // Only white space may follow the document.
  JsonStatus end();

  // The failure for a value that is not of the expected kind: the value is
  // read to describe it ("invalid type: integer `5`, expected a string").
  JsonError peek_invalid_type(std::string_view expected);

  // --- whole values
  JsonResult<Value> parse_value() { return parse_any(Pass::Build, nullptr, nullptr); }
  JsonStatus skip_value();
  // Reads a value as strictly as parse_value, building nothing: on success
  // `sizes` holds the element or member count of every array and object, in
  // the order their brackets open.
  JsonStatus measure_value(std::vector<std::uint32_t>& sizes);
  // parse_value with the sizes that measure_value found in the same text, so
  // that every array and object is allocated once at its final size.
  JsonResult<Value> parse_measured_value(const std::vector<std::uint32_t>& sizes);

 private:
  // What stands before the next element or member: the comma after an
  // earlier one is passed; kContainerEnd at `close`, else the next byte (or -1
  // at the end of the text).
  static constexpr int kContainerEnd = -2;
  JsonResult<int> before_item(bool& first, char close, ErrorCode comma_or_end, ErrorCode eof);
  enum class Pass { Build, Measure, Skip };
  // Measuring counts into `counted`; building reserves what `sizes` gives.
  JsonResult<Value> parse_any(Pass pass, std::vector<std::uint32_t>* counted, const std::vector<std::uint32_t>* sizes);
  // A string whose opening quote has been eaten: its text, a view of the
  // document when it holds no escape, else decoded into `out` (when `out` is
  // null the string is only checked and the view is empty or partial).
  JsonResult<std::string_view> scan_string(std::string* out);
  // An integer of at most 18 digits at the reader's place: read (into `out`
  // when it is not null) and passed. False, passing nothing, when the number
  // there is of another form.
  bool short_integer(Value* out);
  JsonStatus parse_escape(std::string* out);
  JsonResult<std::uint16_t> decode_hex_escape();
  JsonResult<Number> scan_number(bool positive, std::size_t start, bool convert);

  std::string_view data_;
  std::size_t index_ = 0;
  // The text of the string being read, before it gets a buffer of its own.
  std::string scratch_;
  // The long strings the values built take.
  StringBlocks strings_;
  int remaining_depth_ = kMaxDepth;
};

// The value form's parse of a whole text (command arguments, web API replies):
// one document, white space around it; a repeated key keeps its last value.
JsonResult<Value> parse(std::string_view text);

// Whether the bytes are well-formed UTF-8.
using base::is_valid_utf8;

}  // namespace tessary::model::json
