#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::model::json {

class Value;
using Array = std::vector<Value>;

// A JSON object: each key once, members kept in byte order of their keys.
// It is one pointer to one block that holds its members; an empty object
// holds no block.
class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using const_iterator = const Member*;
  using iterator = Member*;

  Object() noexcept = default;
  Object(std::initializer_list<Member> members);
  Object(const Object& other);
  Object(Object&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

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
  bool empty() const { return size() == 0; }
  const_iterator begin() const;
  const_iterator end() const;
  iterator begin();
  iterator end();

  friend bool operator==(const Object& a, const Object& b);

 private:
  friend class TextReader;
  struct Block;

  // Room for `capacity` members; the members stay where they are.
  void reserve(std::size_t capacity);
  // Adds a member at the end, whatever its key; settle() restores the order.
  void append_unsorted(std::string key, Value value);
  // Sorts the members by key and keeps the last of each repeated key.
  void settle();
  Member* insert_at(std::size_t index, Member member);

  Block* block_ = nullptr;
};

// An untyped JSON value. Numbers keep their class: a non-negative integer is an
// unsigned 64-bit value, a negative one a signed 64-bit value, anything else a
// finite double.
//
// A value is 16 bytes: its kind and either the scalar itself, a pointer to
// its string or array, or its object (itself one pointer), which it owns. A parse therefore costs no more
// than the common C++ readers' values on the same document (see scripts/bench).
class Value {
 public:
  enum class Type : std::uint8_t { kNull, kBool, kUInt, kInt, kDouble, kString, kArray, kObject };

  Value() noexcept : u_(0), type_(Type::kNull) {}
  Value(std::nullptr_t) noexcept : Value() {}
  Value(bool b) noexcept : b_(b), type_(Type::kBool) {}
  Value(std::uint64_t u) noexcept : u_(u), type_(Type::kUInt) {}
  // A non-negative signed number is held as unsigned, as the reader holds it.
  Value(std::int64_t i) noexcept {
    if (i < 0) {
      i_ = i;
      type_ = Type::kInt;
    } else {
      u_ = static_cast<std::uint64_t>(i);
      type_ = Type::kUInt;
    }
  }
  Value(unsigned u) noexcept : Value(static_cast<std::uint64_t>(u)) {}
  Value(int i) noexcept : Value(static_cast<std::int64_t>(i)) {}
  Value(double d) noexcept : d_(d), type_(Type::kDouble) {}
  Value(std::string s) : s_(new std::string(std::move(s))), type_(Type::kString) {}
  Value(std::string_view s) : s_(new std::string(s)), type_(Type::kString) {}
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(Array a);
  Value(Object o);

  Value(const Value& other);
  // An object is one pointer, so every kind moves as its bits.
  Value(Value&& other) noexcept : u_(other.u_), type_(other.type_) { other.type_ = Type::kNull; }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  // Deeply nested values are taken apart without deep recursion.
  ~Value() {
    if (type_ >= Type::kString) release();
  }

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }
  bool is_bool() const { return type_ == Type::kBool; }
  bool is_number() const { return type_ == Type::kUInt || type_ == Type::kInt || type_ == Type::kDouble; }
  bool is_integer() const { return type_ == Type::kUInt || type_ == Type::kInt; }
  bool is_string() const { return type_ == Type::kString; }
  bool is_array() const { return type_ == Type::kArray; }
  bool is_object() const { return type_ == Type::kObject; }

  const bool* bool_if() const { return type_ == Type::kBool ? &b_ : nullptr; }
  const std::uint64_t* uint_if() const { return type_ == Type::kUInt ? &u_ : nullptr; }
  const std::int64_t* int_if() const { return type_ == Type::kInt ? &i_ : nullptr; }
  const double* double_if() const { return type_ == Type::kDouble ? &d_ : nullptr; }
  const std::string* string_if() const { return type_ == Type::kString ? s_ : nullptr; }
  std::string* string_if() { return type_ == Type::kString ? s_ : nullptr; }
  const Array* array_if() const { return type_ == Type::kArray ? a_ : nullptr; }
  Array* array_if() { return type_ == Type::kArray ? a_ : nullptr; }
  const Object* object_if() const { return type_ == Type::kObject ? &o_ : nullptr; }
  Object* object_if() { return type_ == Type::kObject ? &o_ : nullptr; }

  // Integer views: present only for an integer that fits the asked type.
  std::optional<std::uint64_t> as_u64() const;
  std::optional<std::int64_t> as_i64() const;
  // Any number as a double.
  std::optional<double> as_f64() const;

  // Member lookup on an object; null for other kinds or a missing key.
  const Value* get(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  // Frees the string, array or object (the tree below it without recursion).
  void release() noexcept;
  friend void take_nested(Value& value, std::vector<Value>& pending) noexcept;

  union {
    bool b_;
    std::uint64_t u_;
    std::int64_t i_;
    double d_;
    std::string* s_;
    Array* a_;
    Object o_;
  };
  Type type_;
};

static_assert(sizeof(Value) == 16, "a JSON value is its kind and one word");

static_assert(sizeof(Object) == sizeof(void*), "an object is one pointer");

// Defined here, where Value is complete.
inline Object::const_iterator Object::end() const { return begin() + size(); }
inline Object::iterator Object::end() { return begin() + size(); }

}  // namespace tessary::model::json

// The JSON vocabulary is used by every layer above the model as `json::`.
namespace tessary {
namespace json = model::json;
}  // namespace tessary
