#pragma once

// Table-driven checks of typed JSON records: each case names an input, and
// either the record it reads as, its compact form written back, or the exact
// failure text.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/json_record.hpp"
#include "model/json_text_reader.hpp"

namespace tessary::model {

// Shows a record in failure messages as its compact JSON form.
template <json::Record T>
void PrintTo(const T& record, std::ostream* os) {
  std::string out;
  json::Writer w(out, false);
  json::Kind<T>::write(w, record);
  *os << out;
}

}  // namespace tessary::model

namespace tessary::testing {

// The read succeeds and the record, written compact, is exactly this text.
struct WritesBack {
  std::string compact;
};

// The read fails with exactly this text (in the text form without the position suffix).
struct Fails {
  std::string text;
};

template <class T>
using Outcome = std::variant<T, WritesBack, Fails>;

// One input read in one form.
template <class T>
struct ReadCase {
  std::string name;
  std::string input;
  Outcome<T> expected;
};

// One input read in both forms; `at` is the position of a text-form failure
// ("line L column C").
template <class T>
struct BothFormsCase {
  std::string name;
  std::string input;
  Outcome<T> expected;
  std::string at;
};

// Members given as key and JSON text.
using Members = std::vector<std::pair<std::string_view, std::string_view>>;

// The compact text of an object with every key of `keys` in order, each with
// its value from `set` (JSON text) or null.
inline std::string compact_object(const std::vector<std::string_view>& keys, const Members& set) {
  std::string out = "{";
  for (std::string_view key : keys) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    std::string_view value = "null";
    for (const auto& [k, v] : set) {
      if (k == key) value = v;
    }
    out += value;
  }
  return out + "}";
}

// Parses JSON text whole into an untyped value, as command arguments and web
// API replies are parsed before a record is read from them.
inline json::Value parse_value(std::string_view text) {
  auto v = json::parse(text);
  if (!v) {
    ADD_FAILURE() << "test input is not JSON: " << v.error().text();
    return json::Value();
  }
  return std::move(*v);
}

template <class T>
json::JsonResult<T> read_value_form(std::string_view input) {
  return json::from_value<T>(parse_value(input));
}

// `suffix` is appended to the expected failure text of a text-form read; a
// value-form read (no suffix) fails without a position.
template <class T>
void expect_outcome(const json::JsonResult<T>& got, const Outcome<T>& expected,
                    std::optional<std::string_view> suffix) {
  if (const auto* failure = std::get_if<Fails>(&expected)) {
    ASSERT_FALSE(got.has_value()) << "read succeeded, expected: " << failure->text;
    EXPECT_EQ(got.error().text(), failure->text + std::string(suffix.value_or("")));
    if (!suffix) {
      EXPECT_FALSE(got.error().position.has_value()) << "a value-form failure has no position";
    }
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().text();
  if (const auto* record = std::get_if<T>(&expected)) {
    EXPECT_EQ(*got, *record);
  } else if constexpr (requires { json::to_compact_text(*got); }) {
    EXPECT_EQ(json::to_compact_text(*got), std::get<WritesBack>(expected).compact);
  } else {
    ADD_FAILURE() << "this record has no compact form to compare";
  }
}

template <class T>
void run_value_cases(const std::vector<ReadCase<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.input);
    expect_outcome(read_value_form<T>(c.input), c.expected, std::nullopt);
  }
}

template <class T>
void run_text_cases(const std::vector<ReadCase<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.input);
    expect_outcome(json::from_text<T>(c.input), c.expected, "");
  }
}

template <class T>
void run_both_forms_cases(const std::vector<BothFormsCase<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.input);
    {
      SCOPED_TRACE("value form");
      expect_outcome(read_value_form<T>(c.input), c.expected, std::nullopt);
    }
    {
      SCOPED_TRACE("text form");
      expect_outcome(json::from_text<T>(c.input), c.expected, c.at.empty() ? "" : " at " + c.at);
    }
  }
}

// The operations that can be called on a record type, as a mask of json::Ops.
template <class T>
constexpr unsigned offered_ops() {
  unsigned ops = 0;
  if constexpr (requires(const json::Value& v) { json::from_value<T>(v); }) ops |= json::kFromValue;
  if constexpr (requires(std::string_view t) { json::from_text<T>(t); }) ops |= json::kFromText;
  if constexpr (requires(const T& r) { json::to_compact_text(r); }) ops |= json::kWriteCompact;
  if constexpr (requires(const T& r) { json::to_pretty_text(r); }) ops |= json::kWritePretty;
  if constexpr (requires(const T& r) { json::to_value(r); }) ops |= json::kToValue;
  return ops;
}

}  // namespace tessary::testing
