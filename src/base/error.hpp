#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tessary::base {

// An error value: one text and an optional cause. Lower layers add context as
// the error travels up ("failed to read {}" around the system's own message).
// Commands hand the page the whole chain, outermost first, as logs do.
//
// An error of the system keeps its kind and errno beside its text, and work
// that was told to stop says so by its kind, so that callers decide by them
// and never by comparing texts.
enum class ErrorKind : std::uint8_t {
  Other,
  System,   // a failed system call; os_code() is its errno
  Stopped,  // the work was cancelled or passed its limit before it finished
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  static Error system(std::string message, int os_code) {
    Error error(std::move(message));
    error.kind_ = ErrorKind::System;
    error.os_code_ = os_code;
    return error;
  }
  static Error stopped(std::string message) {
    Error error(std::move(message));
    error.kind_ = ErrorKind::Stopped;
    return error;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  // This error's own kind and errno (0 unless the kind is System).
  ErrorKind kind() const { return kind_; }
  int os_code() const { return os_code_; }

  // The message followed by each cause in turn, joined by ": ".
  std::string chain() const;

  // This error as the cause of a new outer one.
  Error wrap(std::string outer) const& { return Error(std::move(outer), *this); }
  Error wrap(std::string outer) && { return Error(std::move(outer), std::move(*this)); }

  // Equal when their chains read alike and they carry the same kinds and
  // errnos, level by level (an error of the system is not a plain text).
  friend bool operator==(const Error& a, const Error& b);

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  ErrorKind kind_ = ErrorKind::Other;
  int os_code_ = 0;
};

// std::expected that may not be dropped: a call whose result is ignored fails
// the build (-Werror=unused-result). It converts to and from std::expected, so
// the standard library's monadic operations and TRY work on it alike.
template <class T, class E>
class [[nodiscard]] Checked : public std::expected<T, E> {
  using Base = std::expected<T, E>;

 public:
  using Base::Base;
  constexpr Checked() = default;
  constexpr Checked(const Base& other) : Base(other) {}
  constexpr Checked(Base&& other) : Base(std::move(other)) {}
};

template <class T>
using Result = Checked<T, Error>;

using Status = Checked<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

inline std::unexpected<Error> fail(std::string message, Error cause) {
  return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}

// Adds an outer context text to a failed result; a success passes unchanged.
template <class T>
Result<T> with_context(Result<T> result, std::string outer) {
  if (result) return result;
  return std::unexpected<Error>(std::move(result.error()).wrap(std::move(outer)));
}

}  // namespace tessary::base

// The error vocabulary is used by every layer; it is named without the base prefix.
namespace tessary {
using base::Error;
using base::ErrorKind;
using base::fail;
using base::Result;
using base::Status;
using base::with_context;
}  // namespace tessary

namespace tessary::base::detail {
// TRY moves the value out of what it is given; a named, modifiable result would
// be left empty behind the caller's back, so TRY refuses it (a const one is
// copied from and stays whole).
template <class R>
inline constexpr bool empties_lvalue =
    std::is_lvalue_reference_v<R> && !std::is_const_v<std::remove_reference_t<R>>;
}  // namespace tessary::base::detail

// TRY(expr): the value of a successful Result, or returns its error from the
// enclosing function (whose Result may hold another value type; any
// std::expected works alike, the JSON reader's results too). A statement
// expression, as g++ and clang allow (marked as their extension, so that
// -Wpedantic accepts it). A Status yields nothing. A named result that TRY
// would empty is refused when compiling: write TRY(std::move(result)).
#define TESSARY_TRY_CONCAT_(a, b) a##b
#define TESSARY_TRY_NAME_(n) TESSARY_TRY_CONCAT_(tessary_try_result_, n)
#define TESSARY_TRY_(name, ...)                                                       \
  __extension__({                                                                     \
    auto&& name = (__VA_ARGS__);                                                      \
    static_assert(!tessary::base::detail::empties_lvalue<decltype(name)>,              \
                  "TRY empties what it is given: pass a call's result or std::move"); \
    if (!name) return std::unexpected(std::move(name).error());                       \
    std::move(name).value();                                                          \
  })
#define TRY(...) TESSARY_TRY_(TESSARY_TRY_NAME_(__COUNTER__), __VA_ARGS__)
