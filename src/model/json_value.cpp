/*
 * Stores JSON values compactly: an array or object owns at most one heap block, a small head
 * followed by its items, while a value holds scalars, short strings and the container handle in
 * its own bytes and points to longer text. Arrays move elements as raw bytes; objects move members
 * one by one and keep them sorted by unique key, so lookups are binary searches. Bulk building
 * appends members in any order and must end with settle() before a lookup, whereas operator[]
 * inserts straight into the sorted place. Value::release() frees what a value owns and limits its
 * recursion with a per-thread depth counter.
 */
#include "model/json_value.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>

namespace tessary::model::json {

namespace {

bool key_less(const Object::Member& a, const Object::Member& b) {
  // Most keys differ in their first byte: decided without a call.
  if (!a.first.empty() && !b.first.empty() && a.first[0] != b.first[0]) {
    // Compared as unsigned bytes because std::string orders its characters that way. A signed
    // compare would put a key starting with 0xC3 before "a", and the binary search in
    // lower_bound_key, which uses the string order, would then miss members.
    return static_cast<unsigned char>(a.first[0]) < static_cast<unsigned char>(b.first[0]);
  }
  // Reached when a key is empty or both start with the same byte.
  return a.first < b.first;
}

// Objects up to this many members are sorted in place by insertion.
constexpr std::size_t kInsertionSortMost = 16;

// Empty containers do not count, since freeing them leads to no deeper level. The same test
// decides in take_nested what goes on the work list.
bool has_nested_containers(const Array& items) {
  return std::any_of(items.begin(), items.end(), [](const Value& v) {
    const Array* a = v.array_if();
    const Object* o = v.object_if();
    return (a != nullptr && !a->empty()) || (o != nullptr && !o->empty());
  });
}

bool has_nested_containers(const Object& members) {
  return std::any_of(members.begin(), members.end(), [](const Object::Member& m) {
    const Array* a = m.second.array_if();
    const Object* o = m.second.object_if();
    return (a != nullptr && !a->empty()) || (o != nullptr && !o->empty());
  });
}

}  // namespace

// The members follow the block's head in the same allocation. The head's
// counts take 32 bits each: an object of more members than they count could
// not be held anyway.
struct Object::Block {
  // Number of members constructed so far, from the front. The slots from here up to capacity are
  // raw memory, so a member must be constructed there, never assigned, and destroy() must not
  // touch them.
  std::uint32_t size;
  std::uint32_t capacity;
  Member* members() { return reinterpret_cast<Member*>(this + 1); }

  // Constructs only the head: the block starts with size 0, and callers raise size as they
  // construct members.
  static Block* create(std::size_t capacity) {
    if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("json object too large");
    void* memory = ::operator new(sizeof(Block) + capacity * sizeof(Member));
    return new (memory) Block{0, static_cast<std::uint32_t>(capacity)};
  }
  static void destroy(Block* block) noexcept {
    if (block == nullptr) return;
    std::destroy_n(block->members(), block->size);
    ::operator delete(block);
  }
};

// members() starts right behind the two 32-bit counts, so those 8 bytes must be a multiple of the
// member's alignment. A new field in the head has to keep this true.
static_assert(alignof(Object::Member) <= alignof(std::max_align_t) &&
              sizeof(std::uint32_t) * 2 % alignof(Object::Member) == 0);

// The elements follow the block's head in the same allocation. A value moves
// as its bytes, so a block grows by copying them.
Array::Block* Array::create_block(std::size_t capacity) {
  // As with objects, the slots behind the head stay raw until an element is constructed in them
  // and size is raised.
  void* memory = ::operator new(sizeof(Block) + capacity * sizeof(Value));
  return new (memory) Block{0, capacity};
}

void Array::destroy_block(Block* block) noexcept {
  if (block == nullptr) return;
  std::destroy_n(reinterpret_cast<Value*>(block + 1), block->size);
  ::operator delete(block);
}

static_assert(alignof(Value) <= alignof(std::max_align_t) && sizeof(std::size_t) * 2 % alignof(Value) == 0);

Array::Array(std::initializer_list<Value> items) {
  reserve(items.size());
  for (const Value& item : items) push_back(item);
}

Array::Array(const std::vector<Value>& items) {
  reserve(items.size());
  for (const Value& item : items) push_back(item);
}

// Moves the elements out one at a time; the vector keeps its own buffer and is left with
// moved-from values.
Array::Array(std::vector<Value>&& items) {
  reserve(items.size());
  for (Value& item : items) push_back(std::move(item));
}

// The copy's capacity is exactly the source's size, so the next push_back reallocates.
Array::Array(const Array& other) {
  if (other.empty()) return;
  block_ = create_block(other.size());
  for (const Value& item : other) {
    new (items() + block_->size) Value(item);
    ++block_->size;
  }
}

// The copy is completed before the old elements are given up, so a copy that throws leaves this
// array as it was.
Array& Array::operator=(const Array& other) {
  if (this != &other) *this = Array(other);
  return *this;
}

Array& Array::operator=(Array&& other) noexcept {
  if (this != &other) {
    // Detached before the old block is destroyed, because `other` may be an array nested inside
    // this one. Destroying first would free the very block being taken.
    Block* taken = std::exchange(other.block_, nullptr);
    destroy_block(std::exchange(block_, taken));
  }
  return *this;
}

Array::~Array() { destroy_block(block_); }

// Never shrinks. Pointers and iterators into the array become invalid whenever the block is
// replaced.
void Array::reserve(std::size_t capacity) {
  if (capacity <= this->capacity()) return;
  Block* grown = create_block(capacity);
  if (block_ != nullptr) {
    // The elements now live in the new block, so the old one is released without running their
    // destructors; destroying them as well would free their strings and containers twice.
    std::memcpy(static_cast<void*>(reinterpret_cast<Value*>(grown + 1)), items(), block_->size * sizeof(Value));
    grown->size = block_->size;
    ::operator delete(block_);
  }
  block_ = grown;
}

// Capacity goes 0, 4, 8, 16 and so on, which keeps repeated appends at constant average cost.
void Array::grow() { reserve(std::max<std::size_t>(4, size() * 2)); }

// Shrinking keeps the capacity; growing reserves exactly `count` and fills up with default values.
void Array::resize(std::size_t count) {
  if (count < size()) {
    erase(begin() + count, end());
    return;
  }
  reserve(count);
  while (size() < count) push_back(Value());
}

// Keeps the block, so refilling up to the old capacity allocates nothing.
void Array::clear() noexcept {
  if (block_ == nullptr) return;
  std::destroy_n(items(), block_->size);
  block_->size = 0;
}

Value& Array::at(std::size_t i) {
  if (i >= size()) throw std::out_of_range("json::Array::at");
  return begin()[i];
}

const Value& Array::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("json::Array::at");
  return begin()[i];
}

// The copy is made first, so `item` may be an element of this same array even when growing frees
// the block it stands in.
void Array::push_back(const Value& item) { push_back(Value(item)); }

// The array must not be empty: neither the block nor the size is checked.
void Array::pop_back() noexcept {
  std::destroy_at(end() - 1);
  --block_->size;
}

Array::iterator Array::insert(const_iterator at, Value item) {
  // Turned into an index before grow(), which may replace the block and leave `at` dangling.
  const auto index = static_cast<std::size_t>(at - begin());
  if (size() == capacity()) grow();
  Value* slot = items() + index;
  // Opens a gap by shifting bytes: inserting at index 1 of 3 moves the last two elements up one
  // slot. What remains in the gap is a stale copy of a value that now lives one slot higher, so
  // the new element is constructed over it and not assigned, which would release the moved value's
  // memory.
  std::memmove(static_cast<void*>(slot + 1), slot, (block_->size - index) * sizeof(Value));
  new (slot) Value(std::move(item));
  ++block_->size;
  return slot;
}

Array::iterator Array::erase(const_iterator at) { return erase(at, at + 1); }

Array::iterator Array::erase(const_iterator first, const_iterator last) {
  Value* const from = begin() + (first - begin());
  const auto count = static_cast<std::size_t>(last - first);
  // Also covers an array without a block, whose size field could not be reached below.
  if (count == 0) return from;
  // Only the erased elements are destroyed; the tail is then moved down as bytes. Erasing indices
  // 1 and 2 of [a, b, c, d, e] destroys b and c, moves d and e to 1 and 2 and sets the size to 3.
  // The stale bytes at 3 and 4 must not be destroyed.
  std::destroy_n(from, count);
  std::memmove(static_cast<void*>(from), from + count,
               static_cast<std::size_t>(end() - (from + count)) * sizeof(Value));
  block_->size -= count;
  return from;
}

std::vector<Value> Array::take_all() && {
  std::vector<Value> out;
  out.reserve(size());
  for (Value& item : *this) out.push_back(std::move(item));
  *this = Array();
  return out;
}

bool operator==(const Array& a, const Array& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

Object::Object(std::initializer_list<Member> members) : Object(from_members(std::vector<Member>(members))) {}

// The source's members are copied in their order, so a settled object gives a settled copy without
// sorting again.
Object::Object(const Object& other) {
  if (other.empty()) return;
  block_ = Block::create(other.size());
  for (const Member& m : other) {
    new (block_->members() + block_->size) Member(m);
    ++block_->size;
  }
}

Object& Object::operator=(const Object& other) {
  if (this != &other) *this = Object(other);
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    // As in Array, `other` may be nested inside this object, so its block is detached before the
    // old one is destroyed.
    Block* taken = std::exchange(other.block_, nullptr);
    Block::destroy(std::exchange(block_, taken));
  }
  return *this;
}

Object::~Object() { Block::destroy(block_); }

std::size_t Object::size() const { return block_ == nullptr ? 0 : block_->size; }
Object::const_iterator Object::begin() const { return block_ == nullptr ? nullptr : block_->members(); }
Object::iterator Object::begin() { return block_ == nullptr ? nullptr : block_->members(); }

void Object::reserve(std::size_t capacity) {
  if (capacity <= (block_ == nullptr ? 0 : block_->capacity)) return;
  Block* grown = Block::create(capacity);
  if (block_ != nullptr) {
    // Members are moved one by one, not as bytes as in Array, because a std::string may point into
    // itself. The moved-from members still need their destructors, which Block::destroy runs.
    std::uninitialized_move_n(block_->members(), block_->size, grown->members());
    grown->size = block_->size;
    Block::destroy(block_);
  }
  block_ = grown;
}

// Leaves the members out of order and possibly with repeated keys. find, operator[] and erase rely
// on sorted unique keys, so settle() must run before them.
void Object::append_unsorted(std::string key, Value value) {
  const std::size_t n = size();
  if (block_ == nullptr || n == block_->capacity) reserve(std::max<std::size_t>(4, n * 2));
  new (block_->members() + n) Member(std::move(key), std::move(value));
  ++block_->size;
}

// Builds the key string directly in its slot from the view, with no temporary string to move.
void Object::append_unsorted(std::string_view key, Value&& value) {
  const std::size_t n = size();
  if (block_ == nullptr || n == block_->capacity) reserve(std::max<std::size_t>(4, n * 2));
  new (block_->members() + n)
      Member(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::move(value)));
  ++block_->size;
}

// Sorts by key and keeps the last of equal keys. For b:1, a:2, b:3 the index sort gives order =
// [1, 0, 2], the members become a:2, b:1, b:3, and the final pass drops b:1, leaving a:2, b:3.
void Object::settle() {
  if (block_ == nullptr) return;
  Member* first = block_->members();
  Member* last = first + block_->size;
  if (block_->size <= kInsertionSortMost) {
    // The common small object: a stable insertion sort of the members'
    // indices (compares only), then each member moved once to its place.
    // Unlike std::stable_sort it takes no buffer of its own.
    const auto n = static_cast<std::uint8_t>(block_->size);
    std::uint8_t order[kInsertionSortMost];
    bool sorted = true;
    for (std::uint8_t next = 0; next < n; ++next) {
      std::uint8_t hole = next;
      // The strict compare stops at an equal key, so duplicates keep their arrival order; "last
      // one wins" depends on that.
      while (hole > 0 && key_less(first[next], first[order[hole - 1]])) {
        order[hole] = order[hole - 1];
        --hole;
      }
      order[hole] = next;
      sorted &= hole == next;
    }
    if (!sorted) {
      // order[k] is the member that belongs at k: follow each cycle once.
      for (std::uint8_t start = 0; start < n; ++start) {
        // A member already in place, or placed by an earlier cycle: the code below sets order[at]
        // = at for each slot it fills.
        if (order[start] == start) continue;
        // Lifting this member out frees its slot. Each step fills the free slot from the one whose
        // member belongs there, until the cycle comes back to `start` and the lifted member goes
        // into the last free slot.
        Member moving = std::move(first[start]);
        std::uint8_t at = start;
        while (order[at] != start) {
          const std::uint8_t from = order[at];
          first[at] = std::move(first[from]);
          order[at] = at;
          at = from;
        }
        first[at] = std::move(moving);
        order[at] = at;
      }
    }
  } else if (!std::is_sorted(first, last, key_less)) {
    std::stable_sort(first, last, key_less);
  }
  // Equal keys now stand together in their original order: keep the last of each run.
  std::size_t write = 0;
  const std::size_t n = block_->size;
  for (std::size_t read = 0; read < n; ++read) {
    // An equal key follows, so this member is superseded. Runs of any length collapse to their
    // last member this way.
    if (read + 1 < n && first[read + 1].first == first[read].first) continue;
    if (write != read) first[write] = std::move(first[read]);
    ++write;
  }
  // Past `write` there are only moved-from or superseded members. They are destroyed before the
  // size drops, since Block::destroy would no longer reach them.
  std::destroy(first + write, last);
  block_->size = write;
}

Object Object::from_members(std::vector<Member> members) {
  Object out;
  out.reserve(members.size());
  for (Member& m : members) out.append_unsorted(std::move(m.first), std::move(m.second));
  out.settle();
  return out;
}

namespace {

template <class Iterator>
Iterator lower_bound_key(Iterator first, Iterator last, std::string_view key) {
  // Compares through views, so a lookup builds no std::string. The result is the first key not
  // less than `key`, or the end, so callers must still check for equality.
  return std::lower_bound(first, last, key,
                          [](const Object::Member& m, std::string_view k) { return std::string_view(m.first) < k; });
}

}  // namespace

// The pointer is valid until the object is next changed or destroyed.
const Value* Object::find(std::string_view key) const {
  auto it = lower_bound_key(begin(), end(), key);
  if (it == end() || it->first != key) return nullptr;
  return &it->second;
}

Value* Object::find(std::string_view key) { return const_cast<Value*>(static_cast<const Object*>(this)->find(key)); }

// `index` must be the key's sorted position and the key must not be present yet; neither is
// checked here.
Object::Member* Object::insert_at(std::size_t index, Member member) {
  const std::size_t n = size();
  if (block_ == nullptr || n == block_->capacity) {
    Block* grown = Block::create(std::max<std::size_t>(4, n * 2));
    if (block_ != nullptr) {
      std::uninitialized_move_n(block_->members(), index, grown->members());
      // The members from `index` on land one slot further, leaving the gap for the new one, so
      // growing and inserting move each old member only once.
      std::uninitialized_move_n(block_->members() + index, n - index, grown->members() + index + 1);
    }
    new (grown->members() + index) Member(std::move(member));
    grown->size = n + 1;
    Block::destroy(block_);
    block_ = grown;
    return grown->members() + index;
  }
  Member* m = block_->members();
  if (index == n) {
    new (m + n) Member(std::move(member));
  } else {
    // Slot n is raw memory, so the last member is constructed there, while the others are assigned
    // over existing ones. With n = 4 and index 1, m[3] goes to m[4], then m[2] to m[3] and m[1] to
    // m[2], and m[1] takes the new member.
    new (m + n) Member(std::move(m[n - 1]));
    std::move_backward(m + index, m + n - 1, m + n);
    m[index] = std::move(member);
  }
  ++block_->size;
  return m + index;
}

// A missing key is added with a default value. The reference becomes invalid at the next insertion
// or erasure, which may move the members.
Value& Object::operator[](std::string_view key) {
  auto it = lower_bound_key(begin(), end(), key);
  if (it != end() && it->first == key) return it->second;
  return insert_at(static_cast<std::size_t>(it - begin()), Member(std::string(key), Value()))->second;
}

void Object::insert_or_assign(std::string key, Value value) { (*this)[key] = std::move(value); }

bool Object::erase(std::string_view key) {
  auto it = lower_bound_key(begin(), end(), key);
  if (it == end() || it->first != key) return false;
  // Shifts the later members down by one, which keeps the order; the last slot is then a
  // moved-from member and is destroyed.
  std::move(it + 1, end(), it);
  std::destroy_at(end() - 1);
  --block_->size;
  return true;
}

// With both sides sorted and free of duplicates, comparing pairwise ignores the order in which
// members were added.
bool operator==(const Object& a, const Object& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// Overwrites the value without releasing it, so it must own nothing when this is called.
void Value::set_string(std::string_view s) {
  type_ = Type::kString;
  // Short text sits in the value's own first bytes with its length in short_size_. Longer text is
  // marked by kLongString there and lives behind a LongString head.
  if (s.size() <= kShortString) {
    u_ = 0;
    std::memcpy(reinterpret_cast<char*>(this), s.data(), s.size());
    short_size_ = static_cast<std::uint8_t>(s.size());
    return;
  }
  if (s.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("json string too long");
  void* memory = ::operator new(sizeof(LongString) + s.size());
  // A `back` of 0 records that the string has an allocation of its own, which release() deletes
  // directly.
  long_ = new (memory) LongString{static_cast<std::uint32_t>(s.size()), 0};
  std::memcpy(long_->chars(), s.data(), s.size());
  short_size_ = kLongString;
}

Value::Value(StringBlocks& blocks, std::string_view s) {
  if (s.size() <= kShortString) {
    set_string(s);
    return;
  }
  // Long text is placed in a block shared with other strings, sparing an allocation per string. If
  // no piece is given, the string gets its own allocation.
  const base::SharedBlocks::Piece piece = blocks.blocks_.take(sizeof(LongString) + s.size());
  if (piece.block == nullptr) {
    set_string(s);
    return;
  }
  type_ = Type::kString;
  // `back` is the distance from the block's start to this string, from which release() finds the
  // block again. It must not be 0, as that marks a string with its own allocation.
  long_ = new (piece.at)
      LongString{static_cast<std::uint32_t>(s.size()), static_cast<std::uint32_t>(piece.at - piece.block)};
  std::memcpy(long_->chars(), s.data(), s.size());
  short_size_ = kLongString;
}

Value::Value(const Value& other) {
  switch (other.type_) {
    case Type::kString:
      // A long string is copied into its own allocation even when the source lies in a shared
      // block, so the copy does not keep that block alive.
      if (other.short_size_ == kLongString) {
        set_string(other.string_view_unchecked());
        return;
      }
      break;
    case Type::kArray:
      new (&a_) Array(other.a_);
      type_ = Type::kArray;
      return;
    case Type::kObject:
      new (&o_) Object(other.o_);
      type_ = Type::kObject;
      return;
    default:
      break;
  }
  // Scalars and short strings own nothing outside the value, so their bytes are the whole copy.
  std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

// Moves the non-empty containers directly below `value` onto the work list.
void take_nested(Value& value, std::vector<Value>& pending) noexcept {
  // Moving a child out leaves its parent with nothing deep to free. The function is noexcept, so a
  // failed allocation of the work list ends the program.
  auto take = [&pending](Value& child) {
    if ((child.is_array() && !child.a_.empty()) || (child.is_object() && !child.o_.empty())) {
      pending.push_back(std::move(child));
    }
  };
  if (Array* a = value.array_if()) {
    for (Value& child : *a) take(child);
  } else if (Object* o = value.object_if()) {
    for (Object::Member& m : *o) take(m.second);
  }
}

namespace {
// How deep the releases on this thread are nested: containers are freed by
// plain recursion up to kMaxReleaseDepth, below which a tree is flattened.
thread_local int release_depth = 0;
constexpr int kMaxReleaseDepth = 64;
}  // namespace

// Expects a value that owns memory: a string here is taken to be a long one, and anything else
// that is not an array is treated as an object. The type ends as null, so nothing is freed twice.
void Value::release() noexcept {
  if (type_ == Type::kString) {
    if (long_->back == 0) {
      ::operator delete(long_);
    } else {
      // Steps back to the start of the shared block and gives up this string's share of it.
      base::SharedBlocks::release(reinterpret_cast<char*>(long_) - long_->back);
    }
    type_ = Type::kNull;
    return;
  }
  // With arrays nested 100 deep, the outer 64 are freed by recursion, and the 65th finds the depth
  // at 64 and flattens what lies below it.
  if (release_depth >= kMaxReleaseDepth) {
    const bool nested = type_ == Type::kArray ? has_nested_containers(a_) : has_nested_containers(o_);
    if (nested) {
      // Flatten the tree onto a work list so that each container is freed
      // with only leaves below it, however deep the tree is.
      std::vector<Value> pending;
      take_nested(*this, pending);
      while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        // Once its non-empty children are on the list, `v` can be destroyed at the end of the pass
        // without descending further, so the stack stays bounded while the list grows on the heap.
        take_nested(v, pending);
      }
    }
  }
  // Raised around the destructor so that releases of the contained values see how deep they are.
  ++release_depth;
  if (type_ == Type::kArray) {
    a_.~Array();
  } else {
    o_.~Object();
  }
  --release_depth;
  type_ = Type::kNull;
}

bool operator==(const Value& a, const Value& b) {
  // Numbers of different kinds are unequal even when their values agree: an unsigned 5 does not
  // equal a double 5.0.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case Value::Type::kNull:
      return true;
    case Value::Type::kBool:
      return a.b_ == b.b_;
    case Value::Type::kUInt:
      return a.u_ == b.u_;
    case Value::Type::kInt:
      return a.i_ == b.i_;
    case Value::Type::kDouble:
      // Follows floating-point rules: NaN differs from itself, and 0.0 equals -0.0.
      return a.d_ == b.d_;
    case Value::Type::kString:
      return a.string_view_unchecked() == b.string_view_unchecked();
    case Value::Type::kArray:
      return a.a_ == b.a_;
    case Value::Type::kObject:
      return a.o_ == b.o_;
  }
  return false;
}

// Converts only when the value is kept exactly: a negative integer gives nothing, and so does any
// double, even 3.0.
std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* u = uint_if()) return *u;
  if (const auto* i = int_if(); i != nullptr && *i >= 0) return static_cast<std::uint64_t>(*i);
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (const auto* i = int_if()) return *i;
  // The largest unsigned value accepted is 9223372036854775807; one more would not fit the signed
  // type.
  if (const auto* u = uint_if(); u != nullptr && *u <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

// Accepts every number kind, but integers beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.
std::optional<double> Value::as_f64() const {
  if (const auto* d = double_if()) return *d;
  if (const auto* u = uint_if()) return static_cast<double>(*u);
  if (const auto* i = int_if()) return static_cast<double>(*i);
  return std::nullopt;
}

// Null means either that this is not an object or that the key is absent. A member holding a JSON
// null still gives a valid pointer.
const Value* Value::get(std::string_view key) const {
  const Object* o = object_if();
  return o == nullptr ? nullptr : o->find(key);
}

}  // namespace tessary::model::json
