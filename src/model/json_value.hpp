#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/shared_blocks.hpp"

namespace tessary::model::json {

class Value;

// A JSON array: its elements in order, with the growing, reading and erasing
// forms of std::vector. It is one pointer to one block that holds its size,
// its room and its elements; an empty array that was never given room holds
// no block.
class Array {
 public:
  using value_type = Value;
  using size_type = std::size_t;
  using iterator = Value*;
  using const_iterator = const Value*;
  using reference = Value&;
  using const_reference = const Value&;

  Array() noexcept = default;
  Array(std::initializer_list<Value> items);
  explicit Array(const std::vector<Value>& items);
  explicit Array(std::vector<Value>&& items);
  Array(const Array& other);
  Array(Array&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Array& operator=(const Array& other);
  Array& operator=(Array&& other) noexcept;
  ~Array();

  std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  std::size_t capacity() const { return block_ == nullptr ? 0 : block_->capacity; }
  bool empty() const { return size() == 0; }
  void reserve(std::size_t capacity);
  // Drops the elements past `count`, or adds nulls up to it.
  void resize(std::size_t count);
  void clear() noexcept;

  iterator begin() { return block_ == nullptr ? nullptr : items(); }
  iterator end();
  const_iterator begin() const { return block_ == nullptr ? nullptr : items(); }
  const_iterator end() const;
  Value* data() { return begin(); }
  const Value* data() const { return begin(); }
  Value& operator[](std::size_t i);
  const Value& operator[](std::size_t i) const;
  // Throws std::out_of_range past the end, as std::vector::at does.
  Value& at(std::size_t i);
  const Value& at(std::size_t i) const;
  Value& front();
  const Value& front() const;
  Value& back();
  const Value& back() const;

  void push_back(const Value& item);
  inline void push_back(Value&& item);
  template <class... Args>
  Value& emplace_back(Args&&... args);
  void pop_back() noexcept;
  iterator insert(const_iterator at, Value item);
  iterator erase(const_iterator at);
  iterator erase(const_iterator first, const_iterator last);

  // The elements moved out into a vector; the array is left empty.
  std::vector<Value> take_all() &&;

  friend bool operator==(const Array& a, const Array& b);

 private:
  // The head of the block; the elements follow it.
  struct Block {
    std::size_t size;
    std::size_t capacity;
  };
  Value* items() const { return reinterpret_cast<Value*>(block_ + 1); }
  static Block* create_block(std::size_t capacity);
  static void destroy_block(Block* block) noexcept;
  // Room for one more element at the end.
  void grow();

  Block* block_ = nullptr;
};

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
  void append_unsorted(std::string_view key, Value&& value);
  // Sorts the members by key and keeps the last of each repeated key.
  void settle();
  Member* insert_at(std::size_t index, Member member);

  Block* block_ = nullptr;
};

// The long strings of one parse, made one after another in shared blocks of
// up to 64 KiB rather than each in a block of the heap's: a block goes when
// the last string in it goes, so a document let go value by value hands its
// blocks back in order. Strings made any other way have blocks of their own.
class StringBlocks {
 private:
  friend class Value;
  base::SharedBlocks blocks_{512, 64 << 10, alignof(std::uint32_t)};
};

// An untyped JSON value. Numbers keep their class: a non-negative integer is an
// unsigned 64-bit value, a negative one a signed 64-bit value, anything else a
// finite double.
//
// A value is 16 bytes: its kind and either the scalar itself, a string of up
// to kShortString bytes, a pointer to a longer string's head and bytes (in a
// block of their own, or in a block a parse's strings share), or its array or
// object (each itself one pointer), which it owns. So a parse costs no more than the common C++ readers' values on the
// same document (see scripts/bench), and every kind moves as its bytes.
class Value {
 public:
  enum class Type : std::uint8_t { kNull, kBool, kUInt, kInt, kDouble, kString, kArray, kObject };

  // The longest string held inside the value itself.
  static constexpr std::size_t kShortString = 14;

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
  Value(std::string_view s) { set_string(s); }
  // The same, a long string made in `blocks`.
  Value(StringBlocks& blocks, std::string_view s);
  Value(const std::string& s) : Value(std::string_view(s)) {}
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(Array a) : a_(std::move(a)), type_(Type::kArray) {}
  Value(Object o) : o_(std::move(o)), type_(Type::kObject) {}

  Value(const Value& other);
  Value(Value&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    other.type_ = Type::kNull;
  }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // What this value held is freed last: `other` may lie inside it.
    Value old;
    std::memcpy(static_cast<void*>(&old), this, sizeof(Value));
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    other.type_ = Type::kNull;
    return *this;
  }
  // Deeply nested values are taken apart without deep recursion.
  ~Value() {
    if (owns_block()) release();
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
  // The text of a string; none for other kinds. The view lasts as long as the
  // value is neither changed nor moved.
  std::optional<std::string_view> string_if() const {
    if (type_ != Type::kString) return std::nullopt;
    return string_view_unchecked();
  }
  const Array* array_if() const { return type_ == Type::kArray ? &a_ : nullptr; }
  Array* array_if() { return type_ == Type::kArray ? &a_ : nullptr; }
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
  // A longer string's head: its length (32 bits; a string past them is
  // refused as one past std::string's largest) and, for a string in a shared
  // block, how far behind it the block begins (0: a block of its own); then
  // its bytes.
  struct LongString {
    std::uint32_t size;
    std::uint32_t back;
    char* chars() { return reinterpret_cast<char*>(this + 1); }
  };
  static constexpr std::uint8_t kLongString = 0xFF;

  bool owns_block() const { return type_ >= Type::kArray || (type_ == Type::kString && short_size_ == kLongString); }
  std::string_view string_view_unchecked() const {
    if (short_size_ != kLongString) return std::string_view(reinterpret_cast<const char*>(this), short_size_);
    return std::string_view(long_->chars(), long_->size);
  }
  void set_string(std::string_view s);
  // Frees the string, array or object (the tree below it without recursion).
  void release() noexcept;
  friend void take_nested(Value& value, std::vector<Value>& pending) noexcept;

  // A short string's bytes are the value's first bytes, through `tail_`.
  union {
    bool b_;
    std::uint64_t u_;
    std::int64_t i_;
    double d_;
    LongString* long_;
    Array a_;
    Object o_;
  };
  // Past the word above: the rest of a short string's bytes, its length
  // (kLongString for a string in a block of its own), and the kind.
  char tail_[kShortString - sizeof(std::uint64_t)];
  std::uint8_t short_size_;
  Type type_;
};

static_assert(sizeof(Value) == 16, "a JSON value is its kind and one word");

static_assert(sizeof(Object) == sizeof(void*), "an object is one pointer");
static_assert(sizeof(Array) == sizeof(void*), "an array is one pointer");

inline Array::iterator Array::end() { return block_ == nullptr ? nullptr : items() + block_->size; }
inline Array::const_iterator Array::end() const { return block_ == nullptr ? nullptr : items() + block_->size; }

inline void Array::push_back(Value&& item) {
  if (block_ == nullptr || block_->size == block_->capacity) grow();
  new (items() + block_->size) Value(std::move(item));
  ++block_->size;
}

inline Value& Array::operator[](std::size_t i) { return begin()[i]; }
inline const Value& Array::operator[](std::size_t i) const { return begin()[i]; }
inline Value& Array::front() { return *begin(); }
inline const Value& Array::front() const { return *begin(); }
inline Value& Array::back() { return end()[-1]; }
inline const Value& Array::back() const { return end()[-1]; }

template <class... Args>
Value& Array::emplace_back(Args&&... args) {
  Value item(std::forward<Args>(args)...);
  push_back(std::move(item));
  return back();
}

// Defined here, where Value is complete.
inline Object::const_iterator Object::end() const { return begin() + size(); }
inline Object::iterator Object::end() { return begin() + size(); }

}  // namespace tessary::model::json

// The JSON vocabulary is used by every layer above the model as `json::`.
namespace tessary {
namespace json = model::json;
}  // namespace tessary
