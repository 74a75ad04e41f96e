#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::model::json {

// Line counted from 1; column counted in bytes within the line, 0 before its first byte.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

enum class ErrorCode {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  ExpectedDoubleQuote,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view error_code_text(ErrorCode code);

// A failure of the JSON reader. Text-form failures carry the position where
// reading stopped; value-form failures carry none.
struct JsonError {
  std::string message;
  std::optional<Position> position;

  // The message, with " at line L column C" when a position is known.
  std::string text() const;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;
using JsonStatus = std::expected<void, JsonError>;

inline std::unexpected<JsonError> json_fail(std::string message) {
  return std::unexpected<JsonError>(JsonError{std::move(message), std::nullopt});
}

}  // namespace tessary::model::json
