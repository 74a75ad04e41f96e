#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/pooled_text.hpp"

namespace tessary::sync {

// The folder a synced file belongs to: the assembly's data folder or its game
// folder, in this order.
enum class SyncScope { Assembly, Game };

// "assembly" or "game".
std::string_view sync_scope_text(SyncScope scope);
// The scope a text names exactly ("assembly" or "game"), or none.
std::optional<SyncScope> sync_scope_named(std::string_view text);

// A scope and a normalized relative path: the key of a planned file and of a
// tracked one. Equal when both parts are equal, the path byte for byte. The
// keys of a previous state's many records keep their paths side by side
// (base/pooled_text.hpp).
struct TrackedFileKey {
  SyncScope scope = SyncScope::Assembly;
  base::PooledText path;

  friend bool operator==(const TrackedFileKey&, const TrackedFileKey&) = default;
};

// A key that refers to its path where it is kept elsewhere (the plan's
// entries), hashed as TrackedFileKey is.
struct TrackedKeyView {
  SyncScope scope = SyncScope::Assembly;
  std::string_view path;

  friend bool operator==(const TrackedKeyView&, const TrackedKeyView&) = default;
};

struct TrackedKeyViewHash {
  std::size_t operator()(const TrackedKeyView& key) const {
    return std::hash<std::string_view>{}(key.path) * 31 + static_cast<std::size_t>(key.scope);
  }
};

// A map or set of TrackedFileKey is also looked up by a TrackedKeyView,
// without a key made for the look.
struct TrackedFileKeyHash {
  using is_transparent = void;
  std::size_t operator()(const TrackedFileKey& key) const { return TrackedKeyViewHash{}({key.scope, key.path}); }
  std::size_t operator()(const TrackedKeyView& key) const { return TrackedKeyViewHash{}(key); }
};

struct TrackedFileKeyEqual {
  using is_transparent = void;
  static TrackedKeyView view(const TrackedFileKey& key) { return {key.scope, key.path}; }
  static TrackedKeyView view(const TrackedKeyView& key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a) == view(b);
  }
};

}  // namespace tessary::sync
