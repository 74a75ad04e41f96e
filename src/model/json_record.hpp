/*
 * Chooses by C++ type, at compile time, the Kind that reads and writes a value. Lists, optionals
 * and records call the Kind of their parts, so a nested structure is handled by recursion, with a
 * record's table leading from each key to its member. The function templates at the end are the
 * way in and check json_ops before they compile. Failures pass upward as a JsonError, and on the
 * text side fix_position is applied to those raised without a position. Lists and records are
 * built aside and moved into the output only on success.
 */
#pragma once

// Typed JSON forms: how each field kind is read from an untyped value (the
// value form) and from text (the text form), and how it is written. Records
// are declared as ordered field tables; one set of rules serves every record.

#include <bitset>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/json_describe.hpp"
#include "model/json_error.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_value.hpp"
#include "model/json_writer.hpp"

namespace tessary::model::json {

// Left undefined on purpose of the language rule: a member type without a specialization below
// stops the build instead of failing at run time.
template <class T>
struct Kind;

// ---------------------------------------------------------------- text

template <>
struct Kind<std::string> {
  static std::string expected() { return "a string"; }
  static JsonStatus from_value(const Value& v, std::string& out) {
    // Nothing is converted to text: the number 5 fails with "invalid type: integer `5`, expected a
    // string".
    if (const auto s = v.string_if()) {
      out = *s;
      return {};
    }
    return json_fail(invalid_type(describe(v), expected()));
  }
  static JsonStatus from_text(TextReader& r, std::string& out) {
    // The next byte is looked at, not consumed, and a negative result means the end of the text.
    // The type check therefore runs while the reader still stands at the offending byte.
    const int c = r.skip_whitespace();
    if (c < 0) return r.peek_fail(ErrorCode::EofWhileParsingValue);
    if (c != '"') return std::unexpected(r.peek_invalid_type(expected()));
    r.eat();
    return r.parse_string(out);
  }
  static void write(Writer& w, const std::string& v) { w.string_value(v); }
  static Value to_value(const std::string& v) { return Value(v); }
};

// ---------------------------------------------------------------- boolean

template <>
struct Kind<bool> {
  static std::string expected() { return "a boolean"; }
  static JsonStatus from_value(const Value& v, bool& out) {
    if (const bool* b = v.bool_if()) {
      out = *b;
      return {};
    }
    return json_fail(invalid_type(describe(v), expected()));
  }
  static JsonStatus from_text(TextReader& r, bool& out) {
    const int c = r.skip_whitespace();
    if (c < 0) return r.peek_fail(ErrorCode::EofWhileParsingValue);
    if (c == 't' || c == 'f') {
      r.eat();
      // The first letter settles the value and parse_ident checks the rest. `out` is set before
      // that check, so it means something only when the status is a success.
      out = c == 't';
      return r.parse_ident(out ? "rue" : "alse");
    }
    return std::unexpected(r.peek_invalid_type(expected()));
  }
  static void write(Writer& w, bool v) { w.bool_value(v); }
  static Value to_value(bool v) { return Value(v); }
};

// ---------------------------------------------------------------- numbers

namespace detail {

// These names are the "expected" part of failure texts. A type added to the integer Kind's
// constraint needs its name here too.
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
}

// Shared by the value form and the text form, so both apply the same ranges and wording. A
// floating-point number is refused even when it is whole; nothing is rounded.
template <class T>
JsonStatus integer_from_number(const Number& n, T& out) {
  constexpr std::string_view name = integer_name<T>();
  switch (n.kind) {
    case Number::Kind::UInt:
      // For an 8-bit field 255 passes and 300 fails as an invalid value.
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(n.u);
        return {};
      }
      return json_fail(invalid_value(describe_uint(n.u), name));
    case Number::Kind::Int:
      // A signed target needs just the lower bound, since n.i is itself 64-bit signed. For an
      // unsigned target the sign is tested before the cast; otherwise -1 would turn into the
      // largest 64-bit number and fit a u64.
      if (std::is_signed_v<T> ? n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())
                              : n.i >= 0 && static_cast<std::uint64_t>(n.i) <=
                                                static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(n.i);
        return {};
      }
      return json_fail(invalid_value(describe_int(n.i), name));
    case Number::Kind::Double:
      return json_fail(invalid_type(describe_double(n.d), name));
  }
  return json_fail(invalid_type("number", name));
}

// Cannot fail, but integers beyond 2^53 may lose their last digits: 9007199254740993 becomes
// 9007199254740992.
inline JsonStatus double_from_number(const Number& n, double& out) {
  switch (n.kind) {
    case Number::Kind::UInt: out = static_cast<double>(n.u); break;
    case Number::Kind::Int: out = static_cast<double>(n.i); break;
    case Number::Kind::Double: out = n.d; break;
  }
  return {};
}

// Brings an untyped value into the form that the text reader's number tokens have; a value that is
// no number gives none, and the caller reports the type.
inline std::optional<Number> number_of(const Value& v) {
  Number n;
  if (const auto* u = v.uint_if()) {
    n.kind = Number::Kind::UInt;
    n.u = *u;
  } else if (const auto* i = v.int_if()) {
    n.kind = Number::Kind::Int;
    n.i = *i;
  } else if (const auto* d = v.double_if()) {
    n.kind = Number::Kind::Double;
    n.d = *d;
  } else {
    return std::nullopt;
  }
  return n;
}

// Reads a number token as a kind that accepts numbers only.
template <class T, class Visit>
JsonStatus number_from_text(TextReader& r, T& out, std::string_view expected, Visit visit) {
  const int c = r.skip_whitespace();
  if (c < 0) return r.peek_fail(ErrorCode::EofWhileParsingValue);
  // A number starts with a digit or a minus, so +1 and .5 are reported as a wrong type here.
  if (c != '-' && (c < '0' || c > '9')) return std::unexpected(r.peek_invalid_type(expected));
  // Taken before the minus is consumed, so that the token's start includes its sign. For -5 the
  // reader then stands at the 5, and parse_number is told that the number is not positive.
  const std::size_t start = r.offset();
  if (c == '-') r.eat();
  const Number n = TRY(r.parse_number(c != '-', start));
  // A range failure comes from json_fail and has no position; fix_position supplies one from the
  // reader.
  if (auto st = visit(n, out); !st) return std::unexpected(r.fix_position(st.error()));
  return {};
}

}  // namespace detail

// Limited to these four types: a plain int member, on platforms where it is none of them, finds no
// Kind and does not compile.
template <class T>
  requires(std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
           std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint8_t>)
struct Kind<T> {
  static std::string expected() { return std::string(detail::integer_name<T>()); }
  static JsonStatus from_value(const Value& v, T& out) {
    auto n = detail::number_of(v);
    if (!n) return json_fail(invalid_type(describe(v), expected()));
    return detail::integer_from_number(*n, out);
  }
  static JsonStatus from_text(TextReader& r, T& out) {
    return detail::number_from_text(r, out, expected(), detail::integer_from_number<T>);
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
      w.int_value(v);
    } else {
      w.uint_value(v);
    }
  }
  static Value to_value(T v) {
    if constexpr (std::is_signed_v<T>) {
      // A non-negative number is stored as unsigned whatever its field's type, so 5 from a signed
      // and from an unsigned field gives the same value.
      return v < 0 ? Value(static_cast<std::int64_t>(v)) : Value(static_cast<std::uint64_t>(v));
    } else {
      return Value(static_cast<std::uint64_t>(v));
    }
  }
};

template <>
struct Kind<double> {
  static std::string expected() { return "f64"; }
  static JsonStatus from_value(const Value& v, double& out) {
    auto n = detail::number_of(v);
    if (!n) return json_fail(invalid_type(describe(v), expected()));
    return detail::double_from_number(*n, out);
  }
  static JsonStatus from_text(TextReader& r, double& out) {
    return detail::number_from_text(r, out, expected(), detail::double_from_number);
  }
  static void write(Writer& w, double v) { w.double_value(v); }
  // JSON has no NaN or infinity; they turn into the same empty value that an absent optional
  // gives.
  static Value to_value(double v) { return std::isfinite(v) ? Value(v) : Value(); }
};

// ---------------------------------------------------------------- raw values

template <>
struct Kind<Value> {
  static std::string expected() { return "any valid JSON value"; }
  // Accepts whatever is given, null included, so this kind never reports a wrong type.
  static JsonStatus from_value(const Value& v, Value& out) {
    out = v;
    return {};
  }
  static JsonStatus from_text(TextReader& r, Value& out) {
    out = TRY(r.parse_value());
    return {};
  }
  static void write(Writer& w, const Value& v) { w.value(v); }
  static Value to_value(const Value& v) { return v; }
};

// ---------------------------------------------------------------- optional

template <class T>
struct Kind<std::optional<T>> {
  // The inner kind's name stands alone; failure texts do not mention that null is allowed as well.
  static std::string expected() { return Kind<T>::expected(); }
  static JsonStatus from_value(const Value& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    // Starts from a fresh T and not from the value in `out`: defaults that a caller set inside an
    // optional record do not reach its fields.
    T inner{};
    TRY(Kind<T>::from_value(v, inner));
    out = std::move(inner);
    return {};
  }
  static JsonStatus from_text(TextReader& r, std::optional<T>& out) {
    // None of the number, text, boolean, list or record forms starts with n, so one byte decides
    // for null. A misspelt null then fails in parse_ident, not as a wrong type.
    if (r.skip_whitespace() == 'n') {
      r.eat();
      out.reset();
      return r.parse_ident("ull");
    }
    T inner{};
    TRY(Kind<T>::from_text(r, inner));
    out = std::move(inner);
    return {};
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Kind<T>::write(w, *v);
    } else {
      w.null_value();
    }
  }
  static Value to_value(const std::optional<T>& v) { return v ? Kind<T>::to_value(*v) : Value(); }
};

// ---------------------------------------------------------------- lists

template <class T>
struct Kind<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static JsonStatus from_value(const Value& v, std::vector<T>& out) {
    const Array* items = v.array_if();
    if (items == nullptr) return json_fail(invalid_type(describe(v), expected()));
    // The list replaces the old one as a whole, never appending to it, and one bad element leaves
    // `out` as it was.
    std::vector<T> result;
    result.reserve(items->size());
    for (const Value& item : *items) {
      T element{};
      TRY(Kind<T>::from_value(item, element));
      result.push_back(std::move(element));
    }
    out = std::move(result);
    return {};
  }
  static JsonStatus from_text(TextReader& r, std::vector<T>& out) {
    const int c = r.skip_whitespace();
    if (c < 0) return r.peek_fail(ErrorCode::EofWhileParsingValue);
    if (c != '[') return std::unexpected(r.peek_invalid_type(expected()));
    // Guards against deeply nested input using up the stack. It runs before the bracket is
    // consumed, so the failure is reported at the bracket.
    if (!r.enter_nesting()) return r.peek_fail(ErrorCode::RecursionLimitExceeded);
    r.eat();
    std::vector<T> result;
    // The lambda catches the early returns of TRY: a failing element ends the loop but not the
    // function, which must still leave the nesting level and read the closing bracket.
    JsonStatus ret = [&]() -> JsonStatus {
      bool first = true;
      for (;;) {
        if (!TRY(r.next_element(first))) return {};
        T element{};
        TRY(Kind<T>::from_text(r, element));
        result.push_back(std::move(element));
      }
    }();
    r.leave_nesting();
    auto end = r.end_seq();
    // The element's failure takes precedence over one from the closing bracket, which is often
    // just its consequence.
    if (!ret) return std::unexpected(r.fix_position(ret.error()));
    if (!end) return end;
    out = std::move(result);
    return {};
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& item : v) Kind<T>::write(w, item);
    w.end_array();
  }
  static Value to_value(const std::vector<T>& v) {
    Array items;
    items.reserve(v.size());
    for (const T& item : v) items.push_back(Kind<T>::to_value(item));
    return Value(std::move(items));
  }
};

// ---------------------------------------------------------------- records

// How a field behaves when its key is missing (object form) or the array ends
// before it (array form).
enum class Presence {
  Required,   // missing key: "missing field"; short array: "invalid length"
  Optional,   // missing key: absent; short array: "invalid length"
  Defaulted,  // missing key or short array: the member keeps its default
};

// One row of a table. The function pointers hide the member's type, so fields of different types
// fit in one vector for the record R.
template <class R>
struct Field {
  std::string_view key;
  // A second key accepted when reading; empty means none. Writing ignores it.
  std::string_view alias;
  Presence presence;
  JsonStatus (*from_value)(const Value&, R&);
  JsonStatus (*from_text)(TextReader&, R&);
  void (*write)(Writer&, const R&);
  Value (*to_value)(const R&);
};

namespace detail {
// Splits a member pointer type: `std::string AuthSession::*` gives the record AuthSession and the
// type std::string.
template <class M>
struct member_pointer;
template <class C, class T>
struct member_pointer<T C::*> {
  using record = C;
  using type = T;
};
}  // namespace detail

// One field of a record table, bound to a data member.
template <auto Member>
constexpr auto field(std::string_view key, Presence presence, std::string_view alias = {}) {
  using R = typename detail::member_pointer<decltype(Member)>::record;
  using T = typename detail::member_pointer<decltype(Member)>::type;
  // Member is a template argument, so the lambdas capture nothing and convert to plain function
  // pointers. The Kind follows from the member's declared type: changing that type in the struct
  // changes its JSON form with no edit to the table.
  return Field<R>{
      key,
      alias,
      presence,
      [](const Value& v, R& r) { return Kind<T>::from_value(v, r.*Member); },
      [](TextReader& t, R& r) { return Kind<T>::from_text(t, r.*Member); },
      [](Writer& w, const R& r) { Kind<T>::write(w, r.*Member); },
      [](const R& r) { return Kind<T>::to_value(r.*Member); },
  };
}

// Which of the five operations a record offers.
enum Ops : unsigned {
  // One bit for each operation, so a record joins those it offers with |: kFromValue |
  // kWriteCompact is 1 | 4 = 5.
  kFromValue = 1u << 0,
  kFromText = 1u << 1,
  kWriteCompact = 1u << 2,
  kWritePretty = 1u << 3,
  kToValue = 1u << 4,
};

template <class R>
struct RecordTable {
  std::string_view name;
  // The order is both the order of written keys and the positions in the array form. A table may
  // hold at most 32 fields, because the readers mark them in a bitset<32>.
  std::vector<Field<R>> fields;

  std::string expected() const { return "struct " + std::string(name); }
  // The field that a key (or an alias) names; -1 for a key that is skipped.
  int field_id(std::string_view key) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The comparison is exact, case included. Without the test for an empty alias, an empty key
      // in the input would match the first field that has none.
      if (fields[i].key == key || (!fields[i].alias.empty() && fields[i].alias == key)) return static_cast<int>(i);
    }
    return -1;
  }
  // The same, looking at field `likely` first (the one after the last key
  // read, as a record's own writer orders them).
  int field_id(std::string_view key, std::size_t likely) const {
    // Saves the search when keys arrive in table order. Only the main key is tried here; an alias
    // goes through the full search.
    if (likely < fields.size() && fields[likely].key == key) return static_cast<int>(likely);
    return field_id(key);
  }
};

// A record type declares `static const json::RecordTable<R>& json_table();` and
// `static constexpr unsigned json_ops`.
template <class R>
concept Record = requires {
  { R::json_table() } -> std::same_as<const RecordTable<R>&>;
  { R::json_ops } -> std::convertible_to<unsigned>;
};

namespace detail {

template <class R>
std::string array_expectation(const RecordTable<R>& table) {
  return table.expected() + " with " + std::to_string(table.fields.size()) + " elements";
}

// Reports the first missing Required field in table order. Missing fields of the other two kinds
// pass and keep the value they had before the read.
template <class R>
JsonStatus check_missing(const RecordTable<R>& table, const std::bitset<32>& seen) {
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    if (!seen[i] && table.fields[i].presence == Presence::Required) return json_fail(missing_field(table.fields[i].key));
  }
  return {};
}

}  // namespace detail

template <Record R>
struct Kind<R> {
  static std::string expected() { return R::json_table().expected(); }

  // A field that the input does not give keeps the value it has in `out`, so
  // that a read can start from defaults other than the record's own.
  static JsonStatus from_value(const Value& v, R& out) {
    const RecordTable<R>& table = R::json_table();
    // Work goes into a copy, so a failure halfway leaves the caller's record untouched.
    R result = out;
    if (const Object* members = v.object_if()) {
      std::bitset<32> seen;
      for (const auto& [key, value] : *members) {
        const int id = table.field_id(key);
        if (id < 0) continue;
        // Ids are compared, not spellings, so a key together with its alias counts as a duplicate.
        // The text names the main key.
        if (seen[static_cast<std::size_t>(id)]) return json_fail(duplicate_field(table.fields[id].key));
        seen[static_cast<std::size_t>(id)] = true;
        TRY(table.fields[id].from_value(value, result));
      }
      TRY(detail::check_missing(table, seen));
    } else if (const Array* items = v.array_if()) {
      // In the array form position alone selects the field. Two items for a table of four required
      // fields stop at i = 2 with "invalid length 2, expected struct ... with 4 elements".
      for (std::size_t i = 0; i < table.fields.size(); ++i) {
        if (i < items->size()) {
          TRY(table.fields[i].from_value((*items)[i], result));
        } else if (table.fields[i].presence != Presence::Defaulted) {
          return json_fail(invalid_length(i, detail::array_expectation(table)));
        }
      }
      // Surplus items are refused, unlike unknown keys of an object, which are skipped. This comes
      // after the fields, so a bad item is reported first.
      if (items->size() > table.fields.size()) {
        return json_fail(invalid_length(items->size(), "fewer elements in array"));
      }
    } else {
      return json_fail(invalid_type(describe(v), expected()));
    }
    out = std::move(result);
    return {};
  }

  static JsonStatus from_text(TextReader& r, R& out) {
    const int c = r.skip_whitespace();
    if (c < 0) return r.peek_fail(ErrorCode::EofWhileParsingValue);
    if (c != '[' && c != '{') return std::unexpected(r.peek_invalid_type(expected()));
    if (!r.enter_nesting()) return r.peek_fail(ErrorCode::RecursionLimitExceeded);
    r.eat();
    R result = out;
    JsonStatus ret = c == '{' ? object_from_text(r, result) : array_from_text(r, result);
    // Runs after success and failure alike, to pair with enter_nesting; the helpers return a
    // status here instead of leaving this function.
    r.leave_nesting();
    // The closing bracket is read even after a failure, so that a failure
    // without a position of its own points past it.
    auto end = c == '{' ? r.end_map() : r.end_seq();
    if (!ret) return std::unexpected(r.fix_position(ret.error()));
    if (!end) return end;
    out = std::move(result);
    return {};
  }

  static void write(Writer& w, const R& v) {
    w.begin_object();
    // Every field is written, an absent optional as null, so the set of keys is the same for all
    // values of a record.
    for (const Field<R>& f : R::json_table().fields) {
      w.key(f.key);
      f.write(w, v);
    }
    w.end_object();
  }

  static Value to_value(const R& v) {
    Object members;
    // Uses the main key and never the alias.
    for (const Field<R>& f : R::json_table().fields) members.insert_or_assign(std::string(f.key), f.to_value(v));
    return Value(std::move(members));
  }

 private:
  static JsonStatus object_from_text(TextReader& r, R& result) {
    const RecordTable<R>& table = R::json_table();
    std::bitset<32> seen;
    bool first = true;
    // Declared outside the loop because `key` is a view that may point into it; the key must be
    // used before the next one is read.
    std::string decoded;
    std::string_view key;
    std::size_t likely = 0;
    for (;;) {
      if (!TRY(r.next_key_view(first, &decoded, key))) break;
      const int id = table.field_id(key, likely);
      // After field 2 the guess is field 3. After an unknown key id is -1 and the guess returns to
      // field 0; after the last field it equals the field count, which field_id rejects.
      likely = static_cast<std::size_t>(id + 1);
      if (id >= 0) {
        if (seen[static_cast<std::size_t>(id)]) return json_fail(duplicate_field(table.fields[id].key));
        seen[static_cast<std::size_t>(id)] = true;
      }
      TRY(r.parse_object_colon());
      // The value of an unknown key must still be consumed, or the next key would be sought in the
      // middle of it.
      TRY(id >= 0 ? table.fields[id].from_text(r, result) : r.skip_value());
    }
    return detail::check_missing(table, seen);
  }

  static JsonStatus array_from_text(TextReader& r, R& result) {
    const RecordTable<R>& table = R::json_table();
    bool first = true;
    // Once the array has ended the reader is not asked again; the remaining fields only pass the
    // Presence check. Elements beyond the last field are left to end_seq, which from_text calls
    // next.
    bool ended = false;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
      if (!ended) {
        if (TRY(r.next_element(first))) {
          TRY(table.fields[i].from_text(r, result));
          continue;
        }
        ended = true;
      }
      if (table.fields[i].presence != Presence::Defaulted) {
        return json_fail(invalid_length(i, detail::array_expectation(table)));
      }
    }
    return {};
  }
};

// ---------------------------------------------------------------- the five operations

namespace detail {
// Looks at the outermost type alone: lists, optionals and scalars offer all operations, and the
// json_ops of records inside them are not consulted.
template <class T>
constexpr bool offers(unsigned op) {
  if constexpr (Record<T>) {
    return (T::json_ops & op) != 0;
  } else {
    return true;
  }
}
}  // namespace detail

// 1. Read from an untyped value. A defaulted field that the value does not
// give takes its value in `defaults` (nested records too).
template <class T>
  requires(detail::offers<T>(kFromValue))
JsonResult<T> from_value(const Value& v, T defaults = T{}) {
  // `defaults` is the function's own copy and serves as the output too, so fields that the input
  // lacks are already filled in.
  TRY(Kind<T>::from_value(v, defaults));
  return defaults;
}

// 2. Read from the whole text of a file, with defaults as in from_value.
template <class T>
  requires(detail::offers<T>(kFromText))
JsonResult<T> from_text(std::string_view text, T defaults = T{}) {
  TextReader reader(text);
  TRY(Kind<T>::from_text(reader, defaults));
  // Reading stops after the first complete value; this checks what follows it in the text.
  TRY(reader.end());
  return defaults;
}

// 3. Write compact (command results, event payloads), appended to `out`.
template <class T>
  requires(detail::offers<T>(kWriteCompact))
void append_compact(std::string& out, const T& v) {
  // The flag selects the layout: false for compact, true for the pretty form below. Text already
  // in `out` stays in front.
  Writer w(out, false);
  Kind<T>::write(w, v);
}

template <class T>
  requires(detail::offers<T>(kWriteCompact))
std::string to_compact_text(const T& v) {
  std::string out;
  append_compact(out, v);
  return out;
}

// 4. Write pretty (files).
template <class T>
  requires(detail::offers<T>(kWritePretty))
std::string to_pretty_text(const T& v) {
  std::string out;
  Writer w(out, true);
  Kind<T>::write(w, v);
  return out;
}

// 5. Convert to an untyped value (members then stand in byte order of their keys).
template <class T>
  requires(detail::offers<T>(kToValue))
Value to_value(const T& v) {
  return Kind<T>::to_value(v);
}

}  // namespace tessary::model::json
