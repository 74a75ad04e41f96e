#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessary::model::json {

class Value;
using Array = std::vector<Value>;

// A JSON object: each key once, members kept in byte order of their keys.
class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using const_iterator = std::vector<Member>::const_iterator;
  using iterator = std::vector<Member>::iterator;

  Object() = default;
  Object(std::initializer_list<Member> members);

  // Builds an object from members in any order; a repeated key keeps its last value.
  static Object from_members(std::vector<Member> members);

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Inserts the key with a null value when it is missing.
  Value& operator[](std::string_view key);
  void insert_or_assign(std::string key, Value value);
  bool erase(std::string_view key);

  std::size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;
  iterator begin();
  iterator end();

  friend bool operator==(const Object& a, const Object& b);

 private:
  std::vector<Member> members_;
};

// An untyped JSON value. Numbers keep their class: a non-negative integer is an
// unsigned 64-bit value, a negative one a signed 64-bit value, anything else a
// finite double.
class Value {
 public:
  enum class Type : std::uint8_t { kNull, kBool, kUInt, kInt, kDouble, kString, kArray, kObject };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::uint64_t u) : data_(u) {}
  // A non-negative signed number is held as unsigned, as the reader holds it.
  Value(std::int64_t i) {
    if (i < 0) {
      data_.emplace<std::int64_t>(i);
    } else {
      data_.emplace<std::uint64_t>(static_cast<std::uint64_t>(i));
    }
  }
  Value(unsigned u) : data_(static_cast<std::uint64_t>(u)) {}
  Value(int i) : Value(static_cast<std::int64_t>(i)) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Deeply nested values are taken apart without deep recursion.
  ~Value();

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::kNull; }
  bool is_bool() const { return type() == Type::kBool; }
  bool is_number() const { return type() == Type::kUInt || type() == Type::kInt || type() == Type::kDouble; }
  bool is_integer() const { return type() == Type::kUInt || type() == Type::kInt; }
  bool is_string() const { return type() == Type::kString; }
  bool is_array() const { return type() == Type::kArray; }
  bool is_object() const { return type() == Type::kObject; }

  const bool* bool_if() const { return std::get_if<bool>(&data_); }
  const std::uint64_t* uint_if() const { return std::get_if<std::uint64_t>(&data_); }
  const std::int64_t* int_if() const { return std::get_if<std::int64_t>(&data_); }
  const double* double_if() const { return std::get_if<double>(&data_); }
  const std::string* string_if() const { return std::get_if<std::string>(&data_); }
  std::string* string_if() { return std::get_if<std::string>(&data_); }
  const Array* array_if() const { return std::get_if<Array>(&data_); }
  Array* array_if() { return std::get_if<Array>(&data_); }
  const Object* object_if() const { return std::get_if<Object>(&data_); }
  Object* object_if() { return std::get_if<Object>(&data_); }

  // Integer views: present only for an integer that fits the asked type.
  std::optional<std::uint64_t> as_u64() const;
  std::optional<std::int64_t> as_i64() const;
  // Any number as a double.
  std::optional<double> as_f64() const;

  // Member lookup on an object; null for other kinds or a missing key.
  const Value* get(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

// Defined here, where Value is complete.
inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }
inline Object::iterator Object::begin() { return members_.begin(); }
inline Object::iterator Object::end() { return members_.end(); }

}  // namespace tessary::model::json

// The JSON vocabulary is used by every layer above the model as `json::`.
namespace tessary {
namespace json = model::json;
}  // namespace tessary
