#include "model/json_value.hpp"

#include <algorithm>

namespace tessary::model::json {

namespace {

bool key_less(const Object::Member& a, const Object::Member& b) { return a.first < b.first; }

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

Object::Object(std::initializer_list<Member> members) : Object(from_members(std::vector<Member>(members))) {}

Object Object::from_members(std::vector<Member> members) {
  Object out;
  if (!std::is_sorted(members.begin(), members.end(), key_less)) {
    std::stable_sort(members.begin(), members.end(), key_less);
  }
  // Equal keys now stand together in their original order: keep the last of each run.
  std::size_t write = 0;
  for (std::size_t read = 0; read < members.size(); ++read) {
    if (read + 1 < members.size() && members[read + 1].first == members[read].first) continue;
    if (write != read) members[write] = std::move(members[read]);
    ++write;
  }
  members.resize(write);
  out.members_ = std::move(members);
  return out;
}

const Value* Object::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  if (it == members_.end() || it->first != key) return nullptr;
  return &it->second;
}

Value* Object::find(std::string_view key) { return const_cast<Value*>(static_cast<const Object*>(this)->find(key)); }

Value& Object::operator[](std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  if (it != members_.end() && it->first == key) return it->second;
  return members_.insert(it, Member(std::string(key), Value()))->second;
}

void Object::insert_or_assign(std::string key, Value value) { (*this)[key] = std::move(value); }

bool Object::erase(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  if (it == members_.end() || it->first != key) return false;
  members_.erase(it);
  return true;
}

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

Value::Value(Array a) : a_(new Array(std::move(a))), type_(Type::kArray) {}
Value::Value(Object o) : o_(new Object(std::move(o))), type_(Type::kObject) {}

Value::Value(const Value& other) : u_(other.u_), type_(other.type_) {
  switch (type_) {
    case Type::kString:
      s_ = new std::string(*other.s_);
      break;
    case Type::kArray:
      a_ = new Array(*other.a_);
      break;
    case Type::kObject:
      o_ = new Object(*other.o_);
      break;
    default:
      break;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  // Taken out first: `other` may lie inside what this value owns.
  Value taken(std::move(other));
  std::swap(u_, taken.u_);
  std::swap(type_, taken.type_);
  return *this;
}

// Moves the non-empty containers directly below `value` onto the work list.
void take_nested(Value& value, std::vector<Value>& pending) noexcept {
  auto take = [&pending](Value& child) {
    if ((child.is_array() && !child.a_->empty()) || (child.is_object() && !child.o_->empty())) {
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

void Value::release() noexcept {
  if (type_ == Type::kString) {
    delete s_;
    type_ = Type::kNull;
    return;
  }
  if (release_depth >= kMaxReleaseDepth) {
    const bool nested = type_ == Type::kArray ? has_nested_containers(*a_) : has_nested_containers(*o_);
    if (nested) {
      // Flatten the tree onto a work list so that each container is freed
      // with only leaves below it, however deep the tree is.
      std::vector<Value> pending;
      take_nested(*this, pending);
      while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        take_nested(v, pending);
      }
    }
  }
  ++release_depth;
  if (type_ == Type::kArray) {
    delete a_;
  } else {
    delete o_;
  }
  --release_depth;
  type_ = Type::kNull;
}

bool operator==(const Value& a, const Value& b) {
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
      return a.d_ == b.d_;
    case Value::Type::kString:
      return *a.s_ == *b.s_;
    case Value::Type::kArray:
      return *a.a_ == *b.a_;
    case Value::Type::kObject:
      return *a.o_ == *b.o_;
  }
  return false;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* u = uint_if()) return *u;
  if (const auto* i = int_if(); i != nullptr && *i >= 0) return static_cast<std::uint64_t>(*i);
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (const auto* i = int_if()) return *i;
  if (const auto* u = uint_if(); u != nullptr && *u <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

std::optional<double> Value::as_f64() const {
  if (const auto* d = double_if()) return *d;
  if (const auto* u = uint_if()) return static_cast<double>(*u);
  if (const auto* i = int_if()) return static_cast<double>(*i);
  return std::nullopt;
}

const Value* Value::get(std::string_view key) const {
  const Object* o = object_if();
  return o == nullptr ? nullptr : o->find(key);
}

}  // namespace tessary::model::json
